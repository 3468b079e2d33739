#include "backup/backup_program.h"

#include "backup/backup_paths.h"
#include "base/os_errors.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/host.h"

namespace backup {

bool StartBackupProgram(const std::wstring& parameters, bool watch, LaunchOutcome& outcome) {
  outcome.program = BackupProgramPath();
  if (!platform::host().files->is_file(outcome.program)) {
    outcome.kind = LaunchOutcome::Kind::Missing;
    return false;
  }
  // The path goes as the file to start, never inside the parameters, so
  // blanks in it need no quoting. Unwatched, the start stays the plain one.
  platform::Shell& shell = *platform::host().shell;
  core::Status status = core::Status::Ok();
  if (watch) {
    const core::Result<platform::StartedProgram> started = shell.start_hidden_watched(outcome.program, parameters, L"");
    if (started.ok()) outcome.started = started.value();
    status = started.status();
  } else {
    status = shell.start_hidden(outcome.program, parameters, L"");
  }
  outcome.started_ms = platform::host().clock->monotonic_ms();
  if (!status.ok()) {
    outcome.kind = LaunchOutcome::Kind::Failed;
    outcome.failure = base::SysErrorMessage(status.code());
  }
  base::RaiseOnFailure(status);
  outcome.kind = LaunchOutcome::Kind::Started;
  return true;
}

}  // namespace backup
