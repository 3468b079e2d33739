/*
 * Parses by recursive descent over a borrowed string. Parse reads one value, skips trailing blanks
 * and demands the end of the input. Value dispatches on the first non-blank character, and String,
 * Escape and Utf8 check each character as they consume it. Every failure reports the byte offset
 * where the reader stood at that moment. Objects keep their members in source order, duplicates
 * included, and operator[] returns the first match.
 */
#pragma once
// A strict JSON reader for tests: it takes only what RFC 8259 allows (valid
// UTF-8, no raw control characters in strings, no trailing text) and throws
// std::runtime_error on anything else, saying where.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

// A tagged value: only the fields that match kind are filled, and the rest keep their defaults.
struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;  // UTF-8
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  bool is_null() const { return kind == Kind::Null; }
  // The member `name`; throws when there is none.
  const JsonValue& operator[](const std::string& name) const {
    for (const auto& [key, value] : members)
      if (key == name) return value;
    throw std::runtime_error("no member \"" + name + "\"");
  }
};

class JsonReader {
 public:
  // Example: for "1 2" the reader reads 1, skips the blank and stops at offset 2 of 3, so parsing
  // fails with "text after the value at byte 2".
  static JsonValue Parse(const std::string& text) {
    JsonReader r(text);
    JsonValue v = r.Value();
    r.Blank();
    if (r.at_ != text.size()) r.Fail("text after the value");
    return v;
  }

 private:
  // Keeps only a reference to the text, so the reader must not outlive it; Parse keeps both in one
  // scope.
  explicit JsonReader(const std::string& text) : s_(text) {}

  // In Hex4 and Escape the offset has already moved one past the byte that failed.
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(what + " at byte " + std::to_string(at_));
  }
  void Blank() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
  }
  // The end of the text reads as '\0', which no branch accepts, so running out of input fails
  // instead of reading past the end.
  char Peek() const { return at_ < s_.size() ? s_[at_] : '\0'; }
  void Expect(char c) {
    if (Peek() != c) Fail(std::string("expected '") + c + "'");
    ++at_;
  }
  void Word(const char* word) {
    for (const char* p = word; *p; ++p) Expect(*p);
  }

  // Leading blanks are skipped here and trailing ones by the callers. Anything unrecognised is
  // tried as a number, so empty input or a stray character fails with "not a value".
  JsonValue Value() {
    Blank();
    JsonValue v;
    switch (Peek()) {
      case '{': Object(v); break;
      case '[': Array(v); break;
      case '"': v.kind = JsonValue::Kind::String; v.text = String(); break;
      // Word checks the whole literal, so "tru" fails at the first byte that is missing or wrong.
      case 't': Word("true"); v.kind = JsonValue::Kind::Bool; v.boolean = true; break;
      case 'f': Word("false"); v.kind = JsonValue::Kind::Bool; break;
      case 'n': Word("null"); break;
      default: Number(v);
    }
    return v;
  }

  void Object(JsonValue& v) {
    v.kind = JsonValue::Kind::Object;
    Expect('{');
    Blank();
    // An empty object is accepted only here; after a comma a '}' fails inside String, so trailing
    // commas are rejected.
    if (Peek() == '}') return void(++at_);
    for (;;) {
      Blank();
      std::string key = String();
      Blank();
      Expect(':');
      v.members.emplace_back(std::move(key), Value());
      Blank();
      if (Peek() == '}') return void(++at_);
      Expect(',');
    }
  }

  void Array(JsonValue& v) {
    v.kind = JsonValue::Kind::Array;
    Expect('[');
    Blank();
    if (Peek() == ']') return void(++at_);
    for (;;) {
      v.items.push_back(Value());
      Blank();
      if (Peek() == ']') return void(++at_);
      Expect(',');
    }
  }

  // Accepts an optional minus, then either a single '0' or a run of digits, then an optional
  // fraction. For "01" only "0" is read, and the leftover "1" fails in the caller.
  void Number(JsonValue& v) {
    const size_t begin = at_;
    if (Peek() == '-') ++at_;
    if (!isdigit(static_cast<unsigned char>(Peek()))) Fail("not a value");
    if (Peek() == '0') ++at_;
    else while (isdigit(static_cast<unsigned char>(Peek()))) ++at_;
    if (Peek() == '.') {
      ++at_;
      if (!isdigit(static_cast<unsigned char>(Peek()))) Fail("no digits after the point");
      while (isdigit(static_cast<unsigned char>(Peek()))) ++at_;
    }
    v.kind = JsonValue::Kind::Number;
    // stod reads only the checked slice: "-0.50" gives -0.5.
    v.number = std::stod(s_.substr(begin, at_ - begin));
  }

  // Reads exactly four hex digits in either case: "00e9" gives 233.
  unsigned Hex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = Peek();
      ++at_;
      if (c >= '0' && c <= '9') value = value * 16 + (c - '0');
      else if (c >= 'a' && c <= 'f') value = value * 16 + (c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value = value * 16 + (c - 'A' + 10);
      else Fail("bad \\u escape");
    }
    return value;
  }

  // Example: 0xE9 becomes the bytes C3 A9. Callers never pass more than 0x10FFFF, the largest
  // value a surrogate pair can produce.
  static void AppendUtf8(std::string& out, unsigned c) {
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) out += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
    else if (c < 0x10000)
      out += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    else
      out += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
              static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
  }

  void Escape(std::string& out) {
    const char c = Peek();
    ++at_;
    switch (c) {
      case '"': case '\\': case '/': out += c; return;
      case 'b': out += '\b'; return;
      case 'f': out += '\f'; return;
      case 'n': out += '\n'; return;
      case 'r': out += '\r'; return;
      case 't': out += '\t'; return;
      case 'u': break;
      default: Fail("bad escape");
    }
    unsigned code = Hex4();
    if (code >= 0xDC00 && code <= 0xDFFF) Fail("a lone low surrogate");
    if (code >= 0xD800 && code <= 0xDBFF) {
      Expect('\\');
      Expect('u');
      const unsigned low = Hex4();
      if (low < 0xDC00 || low > 0xDFFF) Fail("a high surrogate without its low one");
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(out, code);
  }

  // One UTF-8 sequence, checked: no overlong form, no surrogate, none beyond U+10FFFF.
  void Utf8(std::string& out) {
    const unsigned char lead = static_cast<unsigned char>(Peek());
    // Continuation bytes and the overlong leads C0 and C1 get length 0. Leads F5 to FF pass the
    // three-byte test, so the next line rejects them by their value.
    const int length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || lead > 0xF4) Fail("invalid UTF-8");
    // 0x7F >> length keeps the lead byte's payload bits: the mask is 0x1F for two bytes, 0x0F for
    // three and 0x07 for four.
    unsigned code = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
      // Bytes past the end read as 0 and fail the continuation test, so a truncated sequence is
      // reported rather than read out of range.
      const unsigned char c = at_ + i < s_.size() ? static_cast<unsigned char>(s_[at_ + i]) : 0;
      if ((c & 0xC0) != 0x80) Fail("invalid UTF-8");
      code = code << 6 | (c & 0x3F);
    }
    // Two-byte overlong forms are already excluded by rejecting C0 and C1. Here E0 80 80 decodes
    // to 0 and fails, as does any encoded surrogate.
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
      Fail("invalid UTF-8");
    out += s_.substr(at_, length);
    at_ += length;
  }

  std::string String() {
    Expect('"');
    std::string out;
    for (;;) {
      if (at_ >= s_.size()) Fail("unterminated string");
      const unsigned char c = static_cast<unsigned char>(s_[at_]);
      if (c == '"') break;
      // This check comes before escapes are handled, so a tab must be written as \t.
      if (c < 0x20) Fail("a raw control character in a string");
      if (c == '\\') {
        ++at_;
        Escape(out);
      } else if (c >= 0x80) {
        Utf8(out);
      } else {
        out += static_cast<char>(c);
        ++at_;
      }
    }
    ++at_;
    return out;
  }

  const std::string& s_;
  size_t at_ = 0;
};

}  // namespace testing_support
