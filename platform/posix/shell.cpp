// platform/shell.h on posix_spawn.
// Starts a program with posix_spawn; a detached reaper collects its status
// so finished programs leave no zombies behind.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <thread>
#include <vector>

#include "core/utf.h"
#include "platform/shell.h"
#include "platform/posix/system_errors.h"

extern char** environ;

namespace platform::posix {

class PosixShell : public Shell {
 public:
  core::Status start_hidden(const std::wstring& file, const std::wstring& parameters,
                    const std::wstring& directory) override;
  // The handle is the process id; the exit code that of the program.
  core::Result<StartedProgram> start_hidden_watched(const std::wstring& file, const std::wstring& parameters,
                                                    const std::wstring& directory) override;
  core::Result<std::optional<uint32_t>> program_exit_code(ProgramHandle program) override;
  void release_program(ProgramHandle program) override;
};
namespace {

std::vector<std::string> SplitParameters(const std::string& parameters) {
  std::vector<std::string> words;
  std::istringstream stream(parameters);
  std::string word;
  while (stream >> word) words.push_back(word);
  return words;
}

// Collects the program's status once it ends, so it leaves no zombie.
void ReapWhenItEnds(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

core::Result<pid_t> Spawn(const std::wstring& file, const std::wstring& parameters, const std::wstring& directory) {
  const std::string program = core::ToUtf8(file);
  std::vector<std::string> words = SplitParameters(core::ToUtf8(parameters));
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string dir = core::ToUtf8(directory);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return core::Status::SystemError(errno_to_win32(rc));
  return pid;
}

}  // namespace

core::Status PosixShell::start_hidden(const std::wstring& file, const std::wstring& parameters,
                              const std::wstring& directory) {
  const core::Result<pid_t> started = Spawn(file, parameters, directory);
  if (!started.ok()) return started.status();
  ReapWhenItEnds(started.value());
  return core::Status::Ok();
}

core::Result<StartedProgram> PosixShell::start_hidden_watched(const std::wstring& file,
                                                              const std::wstring& parameters,
                                                              const std::wstring& directory) {
  const core::Result<pid_t> started = Spawn(file, parameters, directory);
  if (!started.ok()) return started.status();
  const auto pid = static_cast<uint32_t>(started.value());
  return StartedProgram{pid, pid};
}

core::Result<std::optional<uint32_t>> PosixShell::program_exit_code(ProgramHandle program) {
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(static_cast<pid_t>(program), &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (ended < 0) return core::Status::SystemError(errno_to_win32(errno));
  if (ended == 0) return std::optional<uint32_t>{};
  // A program ended by a signal reports it as Windows reports a crash: a code of its own.
  return std::optional<uint32_t>{WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status))
                                                   : 0xC0000000u | static_cast<uint32_t>(WTERMSIG(status))};
}

// A program that already ended and was looked at has no status left to
// collect; one that runs on is collected when it ends.
void PosixShell::release_program(ProgramHandle program) {
  int status = 0;
  if (waitpid(static_cast<pid_t>(program), &status, WNOHANG) == 0) ReapWhenItEnds(static_cast<pid_t>(program));
}

Shell& shell() {
  static PosixShell instance;
  return instance;
}

}  // namespace platform::posix
