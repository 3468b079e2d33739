/*
 * Small helpers over wide strings: trimming, dropping line ends, flattening to one line, comparing
 * with ASCII or C runtime case folding, and joining.
 */
#include "core/text.h"

#include <cwctype>
#include <utility>

namespace core {

// first moves right and last moves left past units with a code of 32 or less; an all-blank text
// ends with first equal to last and yields an empty string.
std::wstring Trim(const std::wstring& text) {
  size_t first = 0, last = text.size();
  while (first < last && static_cast<uint32_t>(text[first]) <= 32) ++first;
  while (last > first && static_cast<uint32_t>(text[last - 1]) <= 32) --last;
  return text.substr(first, last - first);
}

namespace {

template <class Text>
Text DropTrailingLineBreaks(Text text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

}  // namespace

std::wstring WithoutTrailingLineBreaks(std::wstring text) { return DropTrailingLineBreaks(std::move(text)); }

std::string WithoutTrailingLineBreaks(std::string text) { return DropTrailingLineBreaks(std::move(text)); }

std::wstring OnOneLine(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    // A CR right before an LF is skipped, so CR LF gives one blank, just as a lone CR or LF does.
    if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;  // the LF makes the blank
    out += static_cast<uint32_t>(c) < 32 ? L' ' : c;
  }
  return out;
}

std::wstring UpperCaseAscii(const std::wstring& text) {
  std::wstring out = text;
  for (wchar_t& c : out)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return out;
}

bool SameTextAscii(const std::wstring& a, const std::wstring& b) {
  return UpperCaseAscii(a) == UpperCaseAscii(b);
}

bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b) {
  // towupper maps one unit to one unit, so texts of different lengths are never equal here.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i]))) return false;
  return true;
}

std::wstring Joined(const std::vector<std::wstring>& items, const std::wstring& separator) {
  std::wstring text;
  // For the items a and b with the separator ", " this builds "a, b"; an empty list gives an empty
  // string.
  for (size_t i = 0; i < items.size(); ++i) text += (i == 0 ? L"" : separator) + items[i];
  return text;
}

}  // namespace core
