// platform/files.h on the Win32 file functions (kernel32).
#include <windows.h>
#include "platform/files.h"


namespace platform::win32 {

class Win32Files : public Files {
 public:
  bool is_file(const std::wstring& path) override;
  core::Result<std::string> read_file(const std::wstring& path, size_t max_bytes) override;
};

bool Win32Files::is_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES stands for a missing or unreadable path, so that case answers false,
  // as a directory does.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

core::Result<std::string> Win32Files::read_file(const std::wstring& path, size_t max_bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return core::Status::SystemError(GetLastError());
  std::string bytes;
  char piece[16384];
  DWORD read = 0;
  // Reads in 16 KiB pieces until max_bytes is reached, a read fails, or a read of 0 marks the end.
  // The last piece can overshoot: with max_bytes 20000 on a large file, two pieces give 32768
  // bytes, which the resize below cuts back to 20000.
  while (bytes.size() < max_bytes && ReadFile(file, piece, sizeof piece, &read, nullptr) && read > 0)
    bytes.append(piece, read);
  CloseHandle(file);
  if (bytes.size() > max_bytes) bytes.resize(max_bytes);
  return bytes;
}

Files& files() {
  static Win32Files instance;
  return instance;
}

}  // namespace platform::win32
