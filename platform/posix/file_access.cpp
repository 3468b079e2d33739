// platform/file_access.h on stat(2).
// Owner and mode bits stand in for an access list: root is the system.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/utf.h"
#include "platform/file_access.h"

namespace platform::posix {

class PosixFileAccess : public FileAccess {
 public:
  core::Result<std::vector<std::wstring>> untrusted_writers(const std::wstring& path) override;
};

// Lists who besides root may write the file: the owner if it is not root, the group if the file is
// group-writable and the group is not root's, and everyone if it is world-writable. An empty list
// means only root may write it.
core::Result<std::vector<std::wstring>> PosixFileAccess::untrusted_writers(const std::wstring& path) {
  struct stat info {};
  // A missing path reports code 2; any other stat failure reports 5.
  if (stat(core::ToUtf8(path).c_str(), &info) != 0) return core::Status::SystemError(errno == ENOENT ? 2 : 5);
  std::vector<std::wstring> writers;
  if (info.st_uid != 0) {
    const passwd* user = getpwuid(info.st_uid);
    // An owner with no passwd entry is named by number, as in "uid 1001".
    writers.push_back(user ? core::FromUtf8(user->pw_name) : L"uid " + std::to_wstring(info.st_uid));
  }
  if ((info.st_mode & S_IWGRP) && info.st_gid != 0) {
    const group* g = getgrgid(info.st_gid);
    // A group with no entry is likewise named by its gid.
    writers.push_back(L"group " + (g ? core::FromUtf8(g->gr_name) : std::to_wstring(info.st_gid)));
  }
  if (info.st_mode & S_IWOTH) writers.push_back(L"everyone");
  return writers;
}

FileAccess& file_access() {
  static PosixFileAccess instance;
  return instance;
}

}  // namespace platform::posix
