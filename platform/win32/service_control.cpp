// platform/service_control.h on the service control dispatcher (advapi32).
#include <windows.h>
#include "platform/service_control.h"


namespace platform::win32 {

// The dispatcher blocks in run_dispatcher. ServiceMain then runs the stored entry, which registers
// its controller and reports state through set_status using the returned handle.
class Win32ServiceControl : public ServiceControl {
 public:
  core::Status run_dispatcher(const std::vector<std::wstring>& service_names, ServiceEntryProc entry) override;
  core::Result<ServiceStatusHandle> register_control_handler(const std::wstring& service_name,
                                               ServiceController controller) override;
  core::Status set_status(ServiceStatusHandle handle, const ServiceStatus& status) override;
};

// The seam's own names for the control manager's codes must carry its values.
static_assert(kControlStop == SERVICE_CONTROL_STOP && kControlPause == SERVICE_CONTROL_PAUSE &&
              kControlContinue == SERVICE_CONTROL_CONTINUE && kControlInterrogate == SERVICE_CONTROL_INTERROGATE &&
              kControlShutdown == SERVICE_CONTROL_SHUTDOWN);
static_assert(kAcceptStop == SERVICE_ACCEPT_STOP && kAcceptPauseContinue == SERVICE_ACCEPT_PAUSE_CONTINUE &&
              kAcceptShutdown == SERVICE_ACCEPT_SHUTDOWN);
// Because these values match, set_status can hand ServiceRunState to the manager with a plain
// cast, with no translation table.
static_assert(static_cast<DWORD>(ServiceRunState::Stopped) == SERVICE_STOPPED &&
              static_cast<DWORD>(ServiceRunState::StartPending) == SERVICE_START_PENDING &&
              static_cast<DWORD>(ServiceRunState::StopPending) == SERVICE_STOP_PENDING &&
              static_cast<DWORD>(ServiceRunState::Running) == SERVICE_RUNNING &&
              static_cast<DWORD>(ServiceRunState::ContinuePending) == SERVICE_CONTINUE_PENDING &&
              static_cast<DWORD>(ServiceRunState::PausePending) == SERVICE_PAUSE_PENDING &&
              static_cast<DWORD>(ServiceRunState::Paused) == SERVICE_PAUSED);
// ServiceStatus.service_type is copied to the manager untouched, so these names must carry the
// manager's own values.
static_assert(kKernelDriver == SERVICE_KERNEL_DRIVER && kFileSystemDriver == SERVICE_FILE_SYSTEM_DRIVER &&
              kWin32OwnProcess == SERVICE_WIN32_OWN_PROCESS && kWin32ShareProcess == SERVICE_WIN32_SHARE_PROCESS &&
              kInteractiveProcess == SERVICE_INTERACTIVE_PROCESS);

namespace {

// The dispatcher has one entry for all services; the platform gives its
// service procedure no context, so the entry waits here.
ServiceEntryProc dispatched_entry;

// Every row of the dispatch table points here, so this runs for each service the manager starts,
// on a thread the manager provides. It copies argv into strings before calling the stored entry.
// If no entry is stored, it returns at once.
void WINAPI ServiceMain(DWORD argc, LPWSTR* argv) {
  std::vector<std::wstring> arguments;
  for (DWORD i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
  if (dispatched_entry) dispatched_entry(arguments);
}

// The context is the controller value given at registration, cast back and called with the control
// code. The event type and event data are ignored. Every control is answered with NO_ERROR, so the
// manager sees each one as handled.
DWORD WINAPI ControlHandler(DWORD control, DWORD, void*, void* context) {
  reinterpret_cast<ServiceController>(context)(control);
  return NO_ERROR;
}

}  // namespace

core::Status Win32ServiceControl::run_dispatcher(const std::vector<std::wstring>& service_names,
                                                ServiceEntryProc entry) {
  // The entry must be stored before the dispatcher starts, because the manager may call
  // ServiceMain as soon as the dispatcher connects.
  dispatched_entry = std::move(entry);
  std::vector<SERVICE_TABLE_ENTRYW> table;
  // Each row points into a string of service_names. The const_cast exists only because the row's
  // field is non-const. StartServiceCtrlDispatcherW does not return until the services stop, so
  // those strings stay alive for as long as the rows are in use.
  for (const auto& name : service_names)
    table.push_back({const_cast<wchar_t*>(name.c_str()), &ServiceMain});
  // The all-null row marks the end of the table.
  table.push_back({nullptr, nullptr});
  // Returns only after every service in the table has stopped, or fails at once, for example when
  // the process was not started by the manager.
  if (!StartServiceCtrlDispatcherW(table.data())) return core::Status::SystemError(GetLastError());
  return core::Status::Ok();
}

// The extended registration carries the entry point as its context, so one
// platform handler serves every service.
core::Result<ServiceStatusHandle> Win32ServiceControl::register_control_handler(const std::wstring& service_name,
                                                                  ServiceController controller) {
  SERVICE_STATUS_HANDLE handle =
      RegisterServiceCtrlHandlerExW(service_name.c_str(), &ControlHandler, reinterpret_cast<void*>(controller));
  if (!handle) return core::Status::SystemError(GetLastError());
  // The status handle leaves as an opaque ServiceStatusHandle, and set_status casts it back.
  return reinterpret_cast<ServiceStatusHandle>(handle);
}

core::Status Win32ServiceControl::set_status(ServiceStatusHandle handle, const ServiceStatus& status) {
  // Every field is assigned below, so the struct needs no zero initialisation.
  SERVICE_STATUS s;
  s.dwServiceType = status.service_type;
  s.dwCurrentState = static_cast<DWORD>(status.current_state);
  s.dwControlsAccepted = status.controls_accepted;
  s.dwWin32ExitCode = status.win32_exit_code;
  s.dwServiceSpecificExitCode = status.service_specific_exit_code;
  s.dwCheckPoint = status.check_point;
  s.dwWaitHint = status.wait_hint;
  if (SetServiceStatus(reinterpret_cast<SERVICE_STATUS_HANDLE>(handle), &s)) return core::Status::Ok();
  return core::Status::SystemError(GetLastError());
}

ServiceControl& service_control() {
  static Win32ServiceControl instance;
  return instance;
}

}  // namespace platform::win32
