// platform/files.h on stat(2) and std::filesystem.
#include <sys/stat.h>

#include "core/utf.h"
#include "platform/files.h"

namespace platform::posix {

class PosixFiles : public Files {
 public:
  bool is_file(const std::wstring& path) override;
};

bool PosixFiles::is_file(const std::wstring& path) {
  struct stat info {};
  return stat(core::ToUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Files& files() {
  static PosixFiles instance;
  return instance;
}

}  // namespace platform::posix
