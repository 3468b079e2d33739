/*
 * Builds JSON text one token at a time. JsonQuoted escapes each string through AppendCharacter,
 * and JsonWriter appends to text_, calling BeforeValue before every key, value or container so
 * that commas fall between siblings. first_ holds one flag per open container and after_key_ marks
 * that the next value completes a member, so Begin and End calls must pair up and nest in order.
 */
#include "core/json_writer.h"

namespace core {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendEscape(std::wstring& out, char32_t c) {
  static const wchar_t kHex[] = L"0123456789abcdef";
  out += L"\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
}

// One character as JSON wants it; `text[i]` may start a surrogate pair.
size_t AppendCharacter(std::wstring& out, const std::wstring& text, size_t i) {
  const char32_t c = static_cast<char32_t>(text[i]);
  switch (c) {
    case U'"': out += L"\\\""; return 1;
    case U'\\': out += L"\\\\"; return 1;
    case U'\n': out += L"\\n"; return 1;
    case U'\r': out += L"\\r"; return 1;
    case U'\t': out += L"\\t"; return 1;
    default: break;
  }
  if (c < 0x20 || c == 0x7F) {
    AppendEscape(out, c);
    return 1;
  }
  // A high surrogate followed by a low one is copied unchanged, and both units are consumed.
  if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(static_cast<char32_t>(text[i + 1]))) {
    out += text.substr(i, 2);
    return 2;
  }
  // Reached by a lone surrogate or, where wchar_t is wider, by a value past U+10FFFF.
  if (IsHighSurrogate(c) || IsLowSurrogate(c) || c > 0x10FFFF) {
    out += static_cast<wchar_t>(kReplacement);
    return 1;
  }
  out += text[i];
  return 1;
}

}  // namespace

std::wstring JsonQuoted(const std::wstring& text) {
  std::wstring out = L"\"";
  for (size_t i = 0; i < text.size();) i += AppendCharacter(out, text, i);
  return out + L"\"";
}

// A value right after a key takes no comma and leaves the flag alone, because Key has already
// cleared it; in {"a":1,"b":2} the second Key finds the flag false and writes the comma.
void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) text_ += L',';
    first_.back() = false;
  }
}

void JsonWriter::BeginObject() {
  BeforeValue();
  text_ += L'{';
  first_.push_back(true);
}

void JsonWriter::EndObject() {
  text_ += L'}';
  first_.pop_back();
}

void JsonWriter::BeginArray() {
  BeforeValue();
  text_ += L'[';
  first_.push_back(true);
}

void JsonWriter::EndArray() {
  text_ += L']';
  first_.pop_back();
}

void JsonWriter::Key(const std::wstring& name) {
  BeforeValue();
  text_ += JsonQuoted(name) + L':';
  after_key_ = true;
}

void JsonWriter::String(const std::wstring& value) {
  BeforeValue();
  text_ += JsonQuoted(value);
}

void JsonWriter::Number(int64_t value) {
  BeforeValue();
  text_ += std::to_wstring(value);
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  text_ += value ? L"true" : L"false";
}

void JsonWriter::Null() {
  BeforeValue();
  text_ += L"null";
}

void JsonWriter::Value(const std::vector<std::wstring>& values) {
  BeginArray();
  for (const std::wstring& v : values) String(v);
  EndArray();
}

}  // namespace core
