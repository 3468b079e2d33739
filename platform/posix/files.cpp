// platform/files.h on stat(2) and std::filesystem.
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "core/utf.h"
#include "platform/files.h"
#include "platform/posix/system_errors.h"

namespace platform::posix {

class PosixFiles : public Files {
 public:
  bool is_file(const std::wstring& path) override;
  core::Result<std::string> read_file(const std::wstring& path, size_t max_bytes) override;
};

// True only when stat succeeds and the path names a regular file; a directory, a missing path or a
// failing stat all give false.
bool PosixFiles::is_file(const std::wstring& path) {
  struct stat info {};
  return stat(core::ToUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

core::Result<std::string> PosixFiles::read_file(const std::wstring& path, size_t max_bytes) {
  std::ifstream in(core::ToUtf8(path), std::ios::binary);
  // When the failed open left errno at zero, the failure is reported as ENOENT, so the caller
  // still gets a file-not-found code.
  if (!in) return core::Status::SystemError(errno_to_win32(errno ? errno : ENOENT));
  std::string bytes;
  char piece[16384];
  // Reading goes in 16 KiB pieces until the cap is reached, and the gcount test keeps a short last
  // piece whose read set failbit. The last piece can overshoot the cap: with a cap of 20000 the
  // loop stops at 32768 bytes, and the next line trims that to 20000.
  while (bytes.size() < max_bytes && (in.read(piece, sizeof piece) || in.gcount() > 0))
    bytes.append(piece, static_cast<size_t>(in.gcount()));
  if (bytes.size() > max_bytes) bytes.resize(max_bytes);
  return bytes;
}

Files& files() {
  static PosixFiles instance;
  return instance;
}

}  // namespace platform::posix
