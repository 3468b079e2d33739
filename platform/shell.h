#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/status.h"

namespace platform {

// A started program the caller may look at later; 0 is no handle.
using ProgramHandle = uintptr_t;
struct StartedProgram {
  ProgramHandle handle = 0;  // 0 when the system gave none to keep
  uint32_t process_id = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Starts `file` with `parameters`, hidden, without waiting for it. An empty
  // directory leaves the current directory to the new process.
  // The system's code when the program cannot be started.
  virtual core::Status start_hidden(const std::wstring& file, const std::wstring& parameters,
                            const std::wstring& directory) = 0;
  // The same start, keeping a handle on the new process for the calls
  // below. Without a backend of its own: the plain start, with no handle.
  virtual core::Result<StartedProgram> start_hidden_watched(const std::wstring& file, const std::wstring& parameters,
                                                            const std::wstring& directory) {
    core::Status started = start_hidden(file, parameters, directory);
    if (!started.ok()) return started;
    return StartedProgram{};
  }
  // Never waits: no value while the program runs, else its exit code.
  virtual core::Result<std::optional<uint32_t>> program_exit_code(ProgramHandle) {
    return core::Status::SystemError(6);  // the handle is invalid
  }
  // Lets the handle go; the program runs on regardless.
  virtual void release_program(ProgramHandle) {}
};

}  // namespace platform
