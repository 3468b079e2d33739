// platform/system_errors.h on FormatMessageW.
#include <windows.h>
#include "platform/system_errors.h"


namespace platform::win32 {

class Win32SystemErrors : public SystemErrors {
 public:
  std::wstring text(uint32_t code) override;
};

// Every number of the seam's table is the platform's own.
#define TAV_SYSTEM_ERROR_CHECK(name, number, platform_name, text) \
  static_assert(name == platform_name, #name " is not " #platform_name);
TAV_SYSTEM_ERROR_MAP(TAV_SYSTEM_ERROR_CHECK)
#undef TAV_SYSTEM_ERROR_CHECK

std::wstring Win32SystemErrors::text(uint32_t code) {
  // At most 256 characters; a longer text counts as none.
  wchar_t buffer[256];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                           nullptr, code, 0, buffer, 256, nullptr);
  // Trailing line breaks and full stops are trimmed by the caller.
  return n == 0 ? std::wstring() : std::wstring(buffer, buffer + n);
}

SystemErrors& system_errors() {
  static Win32SystemErrors instance;
  return instance;
}

}  // namespace platform::win32
