/*
 * Converts between wide strings and UTF-8 or UTF-16, whatever the width of wchar_t. Decoding goes
 * through NextFromUtf16 or NextFromWide to whole code points, and encoding goes through AppendUtf8
 * or AppendWide. Both encoders turn surrogates and values beyond U+10FFFF into U+FFFD, so
 * malformed input yields replacement characters instead of failing.
 */
#include "core/utf.h"

#include <cstdint>

namespace core {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || IsSurrogate(c)) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Two bytes cover U+0080 to U+07FF: U+00E9 becomes 0xC3 0xA9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendWide(std::wstring& out, char32_t c) {
  if (c > 0x10FFFF || IsSurrogate(c)) c = kReplacement;
  // A code point above U+FFFF is split into a pair only where wchar_t holds 16 bits: U+1F600
  // becomes 0xD83D 0xDE00.
  if constexpr (sizeof(wchar_t) == 2) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(c);
}

// Reads one code point from UTF-16 units at i, advancing i.
template <class Unit>
char32_t NextFromUtf16(const Unit* units, size_t size, size_t& i) {
  char32_t c = static_cast<char32_t>(static_cast<uint16_t>(units[i++]));
  // A high surrogate at the end of the units, or one not followed by a low surrogate, falls
  // through and becomes U+FFFD; the unit after it is left for the next call.
  if (c >= 0xD800 && c <= 0xDBFF && i < size) {
    char32_t low = static_cast<uint16_t>(units[i]);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++i;
      return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  return IsSurrogate(c) ? kReplacement : c;
}

char32_t NextFromWide(const std::wstring& text, size_t& i) {
  if constexpr (sizeof(wchar_t) == 2) return NextFromUtf16(text.data(), text.size(), i);
  return static_cast<char32_t>(text[i++]);
}

}  // namespace

std::string ToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // Runs of ASCII, most of any text here, are copied unit for byte.
    size_t ascii = i;
    while (ascii < text.size() && static_cast<uint32_t>(text[ascii]) < 0x80) ++ascii;
    if (ascii > i) {
      // The run is sized with one append and then filled byte by byte from the wide units.
      out.append(ascii - i, '\0');
      char* to = out.data() + out.size() - (ascii - i);
      for (; i < ascii; ++i) *to++ = static_cast<char>(text[i]);
      continue;
    }
    AppendUtf8(out, NextFromWide(text, i));
  }
  return out;
}

std::wstring FromUtf8(const std::string& bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    // The lead byte gives the number of continuation bytes: 0 for 0x00 to 0x7F, 1 for 110xxxxx, 2
    // for 1110xxxx, 3 for 11110xxx; a stray continuation byte or any lead from 0xF8 up gives -1.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    // A sequence that runs past the end is replaced, and only its lead byte is skipped.
    if (extra < 0 || i + extra >= bytes.size()) {
      AppendWide(out, kReplacement);
      ++i;
      continue;
    }
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      const auto cont = static_cast<uint8_t>(bytes[i + k]);
      if ((cont & 0xC0) != 0x80) { valid = false; break; }
      c = (c << 6) | (cont & 0x3F);
    }
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // Overlong forms fail here: 0xC0 0x80 decodes to 0, which is below 0x80, and only one byte is
    // consumed per replacement. A decoded surrogate or a value past U+10FFFF passes this check;
    // AppendWide then replaces it, and the whole sequence is consumed.
    if (!valid || c < kMinimum[extra]) {
      AppendWide(out, kReplacement);
      ++i;
      continue;
    }
    AppendWide(out, c);
    i += extra + 1;
  }
  return out;
}

std::u16string ToUtf16(const std::wstring& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = NextFromWide(text, i);
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::wstring FromUtf16(const std::u16string& units) {
  std::wstring out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size();) AppendWide(out, NextFromUtf16(units.data(), units.size(), i));
  return out;
}

std::wstring FromUtf16Bytes(std::string_view bytes, ByteOrder order) {
  auto byte = [&](size_t i) { return static_cast<char16_t>(static_cast<unsigned char>(bytes[i])); };
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // An odd last byte has no partner and is dropped; in little-endian order, 0x41 0x00 gives
  // U+0041.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units += order == ByteOrder::LittleEndian ? static_cast<char16_t>(byte(i) | byte(i + 1) << 8)
                                              : static_cast<char16_t>(byte(i) << 8 | byte(i + 1));
  return FromUtf16(units);
}

}  // namespace core
