// platform/locale.h on the NLS functions (GetLocaleInfoW).
#include <windows.h>
#include "platform/locale.h"


namespace platform::win32 {

class Win32Locale : public Locale {
 public:
  std::wstring short_day_name(int weekday) override;
  wchar_t date_separator() override;
  wchar_t time_separator() override;
  wchar_t decimal_separator() override;
};
namespace {

// Reads one item of the user's default locale into a 128-character buffer. The count
// GetLocaleInfoW returns includes the terminating null, so n - 1 drops it. A failed call returns 0
// and gives an empty string.
std::wstring Info(LCTYPE type) {
  wchar_t buffer[128] = {};
  int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 128);
  return n > 0 ? std::wstring(buffer, n - 1) : std::wstring();
}

// A separator longer than one character is cut to its first character. An empty or unreadable item
// yields the fallback.
wchar_t FirstOf(LCTYPE type, wchar_t fallback) {
  std::wstring text = Info(type);
  return text.empty() ? fallback : text[0];
}

}  // namespace

std::wstring Win32Locale::short_day_name(int weekday) {
  // Days outside 1 to 7 give an empty name. The formula adds an offset to the first
  // abbreviated-name constant: 1 (Sunday) gives (1 + 5) % 7 = 6, the seventh name, and 2 (Monday)
  // gives 0, the first.
  if (weekday < 1 || weekday > 7) return L"";
  // The locale's list starts on Monday; weekday 1 is Sunday.
  return Info(LOCALE_SABBREVDAYNAME1 + (weekday + 5) % 7);
}

wchar_t Win32Locale::date_separator() { return FirstOf(LOCALE_SDATE, L'/'); }
wchar_t Win32Locale::time_separator() { return FirstOf(LOCALE_STIME, L':'); }
wchar_t Win32Locale::decimal_separator() { return FirstOf(LOCALE_SDECIMAL, L'.'); }

Locale& locale() {
  static Win32Locale instance;
  return instance;
}

}  // namespace platform::win32
