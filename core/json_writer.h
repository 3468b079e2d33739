#pragma once
// A JSON text written value by value. Strings may come from the registry or
// a server, so every one is escaped: quotation marks, backslashes and
// control characters always, and a code unit that is no character (an
// unpaired surrogate, or beyond U+10FFFF) becomes U+FFFD, so the text stays
// valid JSON and valid UTF once converted.
#include <cstdint>
#include <string>
#include <vector>

namespace core {

class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The name of the next member of the open object.
  void Key(const std::wstring& name);
  void String(const std::wstring& value);
  void Number(int64_t value);
  void Bool(bool value);
  void Null();

  // The member `name` with its value.
  template <class T>
  void Member(const std::wstring& name, const T& value) {
    Key(name);
    Value(value);
  }
  void NullMember(const std::wstring& name) {
    Key(name);
    Null();
  }

  // The text so far; whole once every object and array is ended.
  const std::wstring& Text() const { return text_; }

 private:
  void Value(const std::wstring& v) { String(v); }
  void Value(const wchar_t* v) { String(v); }
  void Value(bool v) { Bool(v); }
  void Value(int v) { Number(v); }
  void Value(uint32_t v) { Number(v); }
  void Value(int64_t v) { Number(v); }
  void Value(const std::vector<std::wstring>& v);
  // A comma before every value but the first of its container.
  void BeforeValue();

  std::wstring text_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
  bool after_key_ = false;
};

// `text` as a JSON string, quotation marks included.
std::wstring JsonQuoted(const std::wstring& text);

}  // namespace core
