// platform/files.h on the Win32 file functions (kernel32).
#include <windows.h>
#include "platform/files.h"


namespace platform::win32 {

class Win32Files : public Files {
 public:
  bool is_file(const std::wstring& path) override;
};

bool Win32Files::is_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Files& files() {
  static Win32Files instance;
  return instance;
}

}  // namespace platform::win32
