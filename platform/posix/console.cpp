// platform/console.h on stdout and stderr.
#include <cerrno>
#include <cstdio>

#include "core/utf.h"
#include "platform/console.h"
#include "platform/posix/system_errors.h"

namespace platform::posix {

class StdoutConsole : public Console {
 public:
  core::Status write_text(const std::wstring& text) override;
};

// Converts the text to UTF-8 and flushes on each call, so a write error shows up here and not
// later.
core::Status StdoutConsole::write_text(const std::wstring& text) {
  const std::string bytes = core::ToUtf8(text);
  // A short write or a failed flush is reported as errno mapped to the platform's error code.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
    return core::Status::SystemError(errno_to_win32(errno));
  return core::Status::Ok();
}

Console& console() {
  static StdoutConsole instance;
  return instance;
}

}  // namespace platform::posix
