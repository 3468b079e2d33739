/*
 * Hosts the service modules for the whole process. RunServiceProcess builds the application
 * objects and lets the caller create the modules. Run then reads the command line's switches and
 * does one of three things: installs or removes the services, runs a command handler, or runs the
 * services. To run the services, a TServiceStartThread runs the platform's dispatcher while the
 * main thread pumps messages, and the start thread posts the quit message once the dispatcher
 * returns. Failures are written to the event log under a mutex.
 */
#include "service/service_application.h"

#include <exception>

#include "base/os_errors.h"
#include "base/paths.h"
#include "core/text.h"
#include "platform/dialogs.h"
#include "platform/host.h"
#include "platform/process_info.h"
#include "platform/service_control.h"
#include "service/administrator_message.h"
#include "service/installation.h"
#include "event_loop/message_queue.h"

namespace service {

namespace {

// Inside a catch block: the class name the unhandled-exception box shows.
std::wstring CurrentExceptionClassName() {
  // Rethrows the exception being handled so the clauses below can sort it by type; outside a catch
  // block this would call std::terminate.
  try {
    throw;
  } catch (const core::Exception& e) {
    return e.ClassName();
  } catch (const std::exception&) {
    return L"Exception";
  } catch (...) {
    return L"(unknown)";
  }
}

// Inside a catch block. C++ exceptions carry no raising address; the
// module is the executable, the only module of ours.
// Without a visible window station (a service) nobody could close the box
// and the process would never end: the text goes to the event log instead.
void ShowUnhandledException() {
  const std::wstring text = event_loop::UnhandledExceptionText(CurrentExceptionClassName(), base::ExecutableFileName(), 0,
                                                           CurrentExceptionMessage());
  TellAdministrator(L"Application Error", text, platform::DialogIcon::Error);
}

}  // namespace

std::vector<std::wstring> CommandLineArguments(const std::wstring& command_line) {
  std::vector<std::wstring> arguments;
  size_t i = 0;
  const size_t n = command_line.size();
  // Each pass skips white space (every character up to the space), then gathers one argument. A
  // quote toggles quoting and is dropped, and quoted white space stays in the argument. Example:
  // prog "/CHECK A=1 B" x gives prog, /CHECK A=1 B and x, while a lone "" gives one empty
  // argument.
  for (;;) {
    while (i < n && command_line[i] <= L' ') ++i;
    if (i >= n) return arguments;
    std::wstring argument;
    bool quoted = false;
    for (; i < n && (quoted || command_line[i] > L' '); ++i) {
      if (command_line[i] == L'"') quoted = !quoted;
      else argument += command_line[i];
    }
    arguments.push_back(std::move(argument));
  }
}

TServiceStartThread::TServiceStartThread(std::vector<TService*> services, event_loop::WindowHandle quit_window)
    : TThread(false), FServices(std::move(services)), FQuitWindow(quit_window) {
  // The names are copied before Start, so the thread reads a finished table.
  for (TService* s : FServices) FServiceStartTable.push_back(s->Name());
  // Started last, once every member Execute reads is set.
  Start();
}

void TServiceStartThread::Execute() {
  NameThreadForDebugging("service start");
  // The main loop ends with the dispatcher, however the dispatcher ends.
  struct QuitWhenDone {
    event_loop::WindowHandle window;
    // Runs on every exit from Execute, an exception from run_dispatcher included.
    ~QuitWhenDone() { event_loop::PostToWindow(window, event_loop::kQuitMessage, 0, 0); }
  } quit{FQuitWindow};
  const core::Status dispatched = platform::host().service_control->run_dispatcher(
      FServiceStartTable, [this](const std::vector<std::wstring>& arguments) { ServiceEntry(FServices, arguments); });
  // Atomic, since the main thread reads it after WaitFor.
  FReturnValue = dispatched.code();
}

TServiceApplication::TServiceApplication(event_loop::TApplication& application)
    : FApplication(application),
      FCommandLine(platform::host().process->command_line()),
      FEventLogger(base::ExecutableFileName()) {
  // A user's logging off must not end the services' process.
  FApplication.HookMainWindow([](const event_loop::TMessage& m) { return m.message == event_loop::kEndSessionMessage; });
}

TServiceApplication::~TServiceApplication() { ReleaseAtExit(); }

void TServiceApplication::Initialize() {
  // A second call does nothing, so both RunServiceProcess and a delayed caller may call it.
  if (FInitialized) return;
  FInitialized = true;
  FApplication.ShowMainForm = false;
}

std::vector<TService*> TServiceApplication::Services() const {
  std::vector<TService*> services;
  for (const auto& c : FComponents)
    if (auto* s = dynamic_cast<TService*>(c.get())) services.push_back(s);
  return services;
}

bool TServiceApplication::HasSwitch(const std::wstring& Name) const {
  const std::vector<std::wstring> arguments = CommandLineArguments(FCommandLine);
  // Starts at 1 to skip the program name.
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& a = arguments[i];
    if (!a.empty() && (a[0] == L'-' || a[0] == L'/') && core::SameTextIgnoringCase(a.substr(1), Name)) return true;
  }
  return false;
}

std::wstring TServiceApplication::SwitchArgument(const std::wstring& Name) const {
  const std::vector<std::wstring> arguments = CommandLineArguments(FCommandLine);
  // The bound leaves room for a following argument, so a switch in last place yields ""; the first
  // match wins.
  for (size_t i = 1; i + 1 < arguments.size(); ++i) {
    const std::wstring& a = arguments[i];
    if (!a.empty() && (a[0] == L'-' || a[0] == L'/') && core::SameTextIgnoringCase(a.substr(1), Name))
      return arguments[i + 1];
  }
  return L"";
}

void TServiceApplication::Run() {
  // Checked in this order, so /INSTALL wins over every other switch; an unset handler lets its
  // switch fall through to running the services.
  if (HasSwitch(L"INSTALL")) {
    FExitCode = static_cast<int>(RegisterAll(Services(), true, HasSwitch(L"SILENT")));
    // Warnings are told only after a successful install.
    if (FExitCode == 0) TellInstallWarnings();
  } else if (HasSwitch(L"UNINSTALL")) {
    FExitCode = static_cast<int>(RegisterAll(Services(), false, HasSwitch(L"SILENT")));
  } else if (OnStatus && HasSwitch(L"STATUS")) {
    FExitCode = OnStatus();
  } else if (OnRun && HasSwitch(L"RUN")) {
    FExitCode = OnRun();
  } else if (OnHelp && (HasSwitch(L"HELP") || HasSwitch(L"?"))) {
    FExitCode = OnHelp();
  } else if (OnCheck && HasSwitch(L"CHECK")) {
    FExitCode = OnCheck(SwitchArgument(L"CHECK"));
  } else {
    RunServices();
  }
}

// Told even to a silent install, on standard error then: they concern the
// safety of what was just installed. They do not fail the install.
void TServiceApplication::TellInstallWarnings() {
  if (!InstallWarnings) return;
  std::wstring text;
  for (const std::wstring& warning : InstallWarnings()) text += L"Warning: " + warning + L".\n";
  // An empty list of warnings tells nothing.
  if (text.empty()) return;
  if (HasSwitch(L"SILENT")) platform::host().dialogs->write_error(L"Warning", text);
  else TellAdministrator(L"Warning", text, platform::DialogIcon::Information);
}

void TServiceApplication::RunServices() {
  FApplication.OnException = [this](core::TComponent*, const std::exception& e) {
    LogUnhandledException(core::ExceptionMessage(e));
  };
  // Created before the pump starts, with the window that its quit message goes to.
  auto start_thread = std::make_unique<TServiceStartThread>(Services(), FApplication.Handle());
  while (!FApplication.Terminated()) {
    try {
      FApplication.HandleMessage();
    } catch (...) {
      LogUnhandledException(CurrentExceptionMessage());
    }
  }
  FApplication.Terminate();
  // Waits for the dispatcher to return before its code is read.
  start_thread->WaitFor();
  // A nonzero code is logged as the system's message for it.
  if (const uint32_t code = start_thread->ReturnValue()) LogUnhandledException(base::SysErrorMessage(code));
}

void TServiceApplication::LogUnhandledException(const std::wstring& message) {
  // The start thread's handlers and the main thread may log at once.
  std::lock_guard lock(FLogMutex);
  FEventLogger.LogMessage(message, platform::kEventLogErrorType, 0, 0);
}

void TServiceApplication::ReleaseAtExit() {
  while (!FComponents.empty()) FComponents.pop_back();
}

int RunServiceProcess(const std::function<void(TServiceApplication&)>& create_forms) {
  try {
    event_loop::TApplication application;
    TServiceApplication service_application(application);
    int exit_code = 0;
    try {
      // An install or uninstall run always initializes at once, even when initialization is
      // delayed.
      if (!service_application.DelayInitialize() || service_application.Installing()) service_application.Initialize();
      create_forms(service_application);
      service_application.Run();
      exit_code = service_application.ExitCode();
    } catch (...) {
      ShowUnhandledException();
      exit_code = 1;
    }
    // Reached after a failure too, so the modules go before the application objects leave scope.
    service_application.ReleaseAtExit();
    return exit_code;
  } catch (...) {
    // Also catches failures while constructing the application objects.
    ShowUnhandledException();
    return 1;
  }
}

}  // namespace service
