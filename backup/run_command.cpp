/*
 * Turns "/RUN" into one control sent to the installed service. SendRunNow opens the service
 * manager, then the service, reads its state, and sends kRunNowControl only to a running service.
 * Each step that fails returns its own system error code at once. RunNowCommand shows the
 * administrator the sentence Outcome picks for that code and returns the same code as its exit
 * code, so the text and the exit code agree.
 */
#include "backup/run_command.h"

#include <string>

#include "backup/USrvBackup.h"
#include "backup/status_command.h"
#include "base/os_errors.h"
#include "platform/host.h"
#include "platform/service_database.h"
#include "platform/system_errors.h"

namespace backup {

namespace {

using platform::ServiceRunState;
constexpr uint32_t kAccessDenied = platform::kErrorAccessDenied;
constexpr uint32_t kNotInstalled = platform::kErrorServiceDoesNotExist;
constexpr uint32_t kCannotAcceptControl = platform::kErrorServiceCannotAcceptControl;
constexpr uint32_t kNotRunning = platform::kErrorServiceNotActive;

// A code with no sentence of its own falls to the default, which shows the system's message for
// that code.
std::wstring Outcome(uint32_t code) {
  switch (code) {
    case 0: return L"Run requested: the service starts one backup run now.";
    case kNotInstalled: return L"No run: the service is not installed.";
    case kNotRunning: return L"No run: the service is not running.";
    case kCannotAcceptControl: return L"No run: the service is paused, and a paused service runs nothing.";
    case kAccessDenied: return L"No run: access denied. Only administrators may ask the service for a run.";
    default: return L"No run: " + base::SysErrorMessage(code);
  }
}

// The state is looked at first: the code would wake a paused service only
// for it to be ignored, and a stopped one would only say it is not running.
uint32_t SendRunNow() {
  platform::ServiceDatabase& database = *platform::host().service_database;
  const core::Result<platform::ScHandle> manager = database.open_manager(platform::kScManagerConnect);
  if (!manager.ok()) return manager.status().code();
  const platform::ScopedScHandle manager_handle(database, manager.value());
  const core::Result<platform::ScHandle> service =
      database.open_service(manager.value(), kServiceName,
                            platform::kServiceQueryConfigAndStatus | platform::kServiceUserDefinedControl);
  if (!service.ok()) return service.status().code();
  const platform::ScopedScHandle service_handle(database, service.value());
  const core::Result<platform::ServiceState> state = database.query_service(service.value());
  if (!state.ok()) return state.status().code();
  const ServiceRunState current = state.value().current_state;
  // A pause in progress counts as paused. ContinuePending is accepted together with Running, and
  // every other state gives kNotRunning without sending anything.
  if (current == ServiceRunState::Paused || current == ServiceRunState::PausePending) return kCannotAcceptControl;
  if (current != ServiceRunState::Running && current != ServiceRunState::ContinuePending) return kNotRunning;
  // The send's own status code becomes the result; 0 is the "Run requested" case.
  return database.send_control(service.value(), kRunNowControl).code();
}

}  // namespace

int RunNowCommand() {
  const uint32_t code = SendRunNow();
  ShowToAdministrator(Outcome(code) + L"\n");
  // The exit code is the system error code itself, so a script can test the same values the
  // sentences name.
  return static_cast<int>(code);
}

}  // namespace backup
