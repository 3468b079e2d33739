/*
 * Runs a service for the control manager: ServiceEntry picks the service named by the first
 * argument, EnterService registers its control handler, and RunService starts a TServiceThread and
 * blocks until it ends. Control requests are posted to that thread's queue by PostControlRequest,
 * and the Handle methods report pending and final states through SetStatus, which sends each
 * status change straight to the control manager. Failures are written to the event log through a
 * logger created on first use.
 */
#include "service/service.h"

#include <exception>

#include "base/os_errors.h"
#include "core/format.h"
#include "core/text.h"
#include "platform/host.h"
#include "platform/system_errors.h"
#include "service/service_thread.h"
#include "service/service_status.h"
#include "event_loop/message_queue.h"

namespace service {

// Only meaningful inside a catch block, since it rethrows the exception in flight; the handlers
// are tried in order, and an EOSError with code 0 gets kErrorFunctionFailed like every other kind.
CurrentException ClassifyCurrentException() {
  try {
    throw;
  } catch (const core::EOSError& e) {
    return {e.ClassName(), core::ExceptionMessage(e), e.ErrorCode() ? e.ErrorCode() : platform::kErrorFunctionFailed};
  } catch (const core::Exception& e) {
    return {e.ClassName(), core::ExceptionMessage(e), platform::kErrorFunctionFailed};
  } catch (const std::exception& e) {
    return {L"Exception", core::ExceptionMessage(e), platform::kErrorFunctionFailed};
  } catch (...) {
    return {L"(unknown)", L"Unknown exception", platform::kErrorFunctionFailed};
  }
}

std::wstring CurrentExceptionMessage() { return ClassifyCurrentException().message; }

TService::TService(std::wstring name, IServiceApplication* application) : FApplication(application) {
  SetName(std::move(name));
}

TService::~TService() = default;

void TService::SetOnStop(TStopEvent h) {
  FOnStop = std::move(h);
  FAllowStop = true;
}

void TService::SetOnPause(TPauseEvent h) {
  FOnPause = std::move(h);
  FAllowPause = true;
}

// Pause and continue share one accepted-control flag, so either handler enables both; no setter
// clears the flags.
void TService::SetOnContinue(TContinueEvent h) {
  FOnContinue = std::move(h);
  FAllowPause = true;
}

// False before the service thread exists and after RunService has cleared it.
bool TService::Terminated() const { return FServiceThread ? FServiceThread->Terminated() : false; }

void TService::SetStatus(TCurrentStatus value) {
  FStatus = value;
  ReportStatus();
}

uint32_t TService::ServiceTypeCode() const {
  switch (FServiceType) {
    case TServiceType::stDevice: return platform::kKernelDriver;
    case TServiceType::stFileSystem: return platform::kFileSystemDriver;
    case TServiceType::stWin32: break;
  }
  // A Win32 service shares its process when the application runs more than one service: two
  // services give kWin32ShareProcess.
  const bool shared = FApplication && FApplication->ServiceCount() > 1;
  uint32_t code = shared ? platform::kWin32ShareProcess : platform::kWin32OwnProcess;
  if (FInteractive) code |= platform::kInteractiveProcess;
  return code;
}

uint32_t TService::ControlsAccepted() const {
  uint32_t accepted = platform::kAcceptShutdown;
  if (FAllowStop) accepted |= platform::kAcceptStop;
  if (FAllowPause) accepted |= platform::kAcceptPauseContinue;
  return accepted;
}

void TService::ReportStatus() {
  const platform::ServiceStatus status = BuildServiceStatus(
      {FStatus, ServiceTypeCode(), ControlsAccepted(), FErrCode, FWin32ErrorCode, FWaitHint}, ProcessCheckPointMemory());
  const core::Status reported = platform::host().service_control->set_status(FStatusHandle, status);
  // A failed report is logged, not raised.
  if (!reported.ok()) LogMessage(base::SysErrorMessage(reported.code()));
}

void TService::LogMessage(const std::wstring& Message, uint16_t EventType, uint16_t Category, uint32_t ID) {
  // The logger is created at the first message, under the service's name.
  if (!FEventLogger) FEventLogger = std::make_unique<TEventLogger>(Name());
  FEventLogger->LogMessage(Message, EventType, Category, ID);
}

void TService::LogEntry(uint16_t EventType, uint32_t ID, const std::vector<std::wstring>& Strings) {
  if (!FEventLogger) FEventLogger = std::make_unique<TEventLogger>(Name());
  FEventLogger->LogEntry(EventType, ID, Strings);
}

void TService::EnterService(const std::vector<std::wstring>& arguments) {
  FParams.insert(FParams.end(), arguments.begin(), arguments.end());
  const auto registered = platform::host().service_control->register_control_handler(Name(), GetServiceController());
  // On a failed registration nothing runs and no status is reported, since there is no handle to
  // report to.
  if (!registered.ok()) {
    LogMessage(base::SysErrorMessage(registered.status().code()));
    return;
  }
  FStatusHandle = registered.value();
  RunService();
}

void TService::RunService() {
  try {
    SetStatus(TCurrentStatus::csStartPending);
    auto thread = std::make_unique<TServiceThread>(this);
    // Pointer and id are published before Start so control requests and handlers can reach the
    // thread; the object itself is destroyed when this try block ends.
    FServiceThread = thread.get();
    FServiceThreadId = thread->ThreadID();
    thread->Start();
    // Blocks the entry thread until the service thread has finished.
    thread->WaitFor();
  } catch (...) {
    LogFailure(L"execute");
  }
  // Cleared so later requests are dropped rather than posted to a finished thread.
  FServiceThreadId = 0;
  FServiceThread = nullptr;
  // Stopped is reported however the start or the run ended, and last: the
  // dispatcher may return at this report and the process end under us.
  try {
    SetStatus(TCurrentStatus::csStopped);
  } catch (...) {
    // Nothing is left to tell it to: the entry thread must not raise.
  }
}

void TService::LogFailure(const std::wstring& operation) {
  LogMessage(core::Format(L"Service failed on %s: %s", {operation, CurrentExceptionMessage()}));
}

// A request that finds no service thread (before it exists or after it has
// ended) is dropped, as is a failed post. Posting is the wake-up for a
// paused service thread: it waits on its queue for the next request.
void TService::PostControlRequest(uint32_t CtrlCode) {
  if (const uint32_t thread = FServiceThreadId) {
    event_loop::PostToThread(thread, CM_SERVICE_CONTROL_CODE, CtrlCode, 0);
  }
}

bool TService::HandleStop() {
  SetStatus(TCurrentStatus::csStopPending);
  // The handler can veto the stop by clearing stopped; the thread is then left running.
  bool stopped = true;
  if (FOnStop) FOnStop(this, stopped);
  if (stopped && FServiceThread) FServiceThread->Terminate();
  return stopped;
}

bool TService::HandlePause() {
  SetStatus(TCurrentStatus::csPausePending);
  bool paused = true;
  if (FOnPause) FOnPause(this, paused);
  if (paused) {
    // Paused is reported before the thread parks.
    SetStatus(TCurrentStatus::csPaused);
    // Only the service thread parks itself; nothing else may be held here.
    // A pause taken in the final drain after a stop must not park: nothing
    // would ever wake the thread, and stopped would never be reported.
    if (FServiceThread && !FServiceThread->Terminated() && FServiceThread->ThreadID() == event_loop::CurrentThreadId())
      FServiceThread->Park();
  }
  return paused;
}

bool TService::HandleContinue() {
  SetStatus(TCurrentStatus::csContinuePending);
  bool continued = true;
  if (FOnContinue) FOnContinue(this, continued);
  // Running is reported only when the handler accepts the continue.
  if (continued) SetStatus(TCurrentStatus::csRunning);
  return continued;
}

void TService::HandleInterrogate() { ReportStatus(); }

void TService::HandleShutdown() {
  SetStatus(TCurrentStatus::csStopPending);
  // The thread is told to terminate whether the hook returns or raises; a raised exception still
  // propagates.
  try {
    if (FOnShutdown) FOnShutdown(this);
  } catch (...) {
    if (FServiceThread) FServiceThread->Terminate();
    throw;
  }
  if (FServiceThread) FServiceThread->Terminate();
}

// Accepts every custom code by default.
bool TService::HandleCustomControl(uint32_t) { return true; }

// Re-parks the service thread under the same conditions as HandlePause, for as long as the status
// is still paused.
void TService::StayPaused() {
  if (FStatus == TCurrentStatus::csPaused && FServiceThread && !FServiceThread->Terminated() &&
      FServiceThread->ThreadID() == event_loop::CurrentThreadId())
    FServiceThread->Park();
}

void ServiceEntry(const std::vector<TService*>& services, const std::vector<std::wstring>& arguments) {
  // The first argument names the service; it is matched ignoring case, the first match is entered,
  // and an unmatched name or no arguments leaves without doing anything.
  if (arguments.empty()) return;
  for (TService* s : services) {
    if (core::SameTextIgnoringCase(s->Name(), arguments[0])) {
      s->EnterService(arguments);
      return;
    }
  }
}

}  // namespace service
