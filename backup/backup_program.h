#pragma once
#include <string>

#include "platform/shell.h"

namespace backup {

// What a worker's start of the backup program came to.
struct LaunchOutcome {
  enum class Kind { NotRun, Started, Missing, Failed };
  Kind kind = Kind::NotRun;
  std::wstring program;             // the backup program's path
  platform::StartedProgram started; // a handle only when watched
  uint64_t started_ms = 0;          // monotonic time of the start
  std::wstring failure;             // the system's message when it could not start
};

// Starts the backup program hidden with the given parameters when it exists
// as a file; returns false when it is missing. Start failures raise. With
// `watch`, the new process's handle is kept in `outcome` for its caller to
// release; `outcome` says what happened in every case.
bool StartBackupProgram(const std::wstring& parameters, bool watch, LaunchOutcome& outcome);

}  // namespace backup
