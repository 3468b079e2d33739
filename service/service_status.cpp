/*
 * Turns a service's status into the report for the control manager. BuildServiceStatus joins the
 * fields with the last report held in a CheckPointMemory, and ProcessCheckPointMemory gives one
 * memory for the whole process.
 */
#include "service/service_status.h"

namespace service {

platform::ServiceRunState StateCode(TCurrentStatus status) {
  using platform::ServiceRunState;
  switch (status) {
    case TCurrentStatus::csStopped: return ServiceRunState::Stopped;
    case TCurrentStatus::csStartPending: return ServiceRunState::StartPending;
    case TCurrentStatus::csStopPending: return ServiceRunState::StopPending;
    case TCurrentStatus::csRunning: return ServiceRunState::Running;
    case TCurrentStatus::csContinuePending: return ServiceRunState::ContinuePending;
    case TCurrentStatus::csPausePending: return ServiceRunState::PausePending;
    case TCurrentStatus::csPaused: return ServiceRunState::Paused;
  }
  // A value outside the enum reports Stopped.
  return ServiceRunState::Stopped;
}

bool IsPending(TCurrentStatus status) {
  return status == TCurrentStatus::csStartPending || status == TCurrentStatus::csStopPending ||
         status == TCurrentStatus::csContinuePending || status == TCurrentStatus::csPausePending;
}

platform::ServiceStatus BuildServiceStatus(const ServiceStatusFields& facts, CheckPointMemory& memory) {
  platform::ServiceStatus s;
  s.service_type = facts.service_type_code;
  s.current_state = StateCode(facts.status);
  // A service still starting accepts no controls.
  s.controls_accepted = facts.status == TCurrentStatus::csStartPending ? 0 : facts.controls_accepted;
  // A service-specific code wins, and the system code then only says one is present.
  s.win32_exit_code = facts.err_code != 0 ? platform::kErrorServiceSpecific : facts.win32_err_code;
  s.service_specific_exit_code = facts.err_code;
  // Repeat reports of the same pending state count up. Example: StartPending, StartPending,
  // Running gives 1 for the second report and 0 for Running; the first gives 0 unless the last
  // report was also StartPending.
  s.check_point =
      IsPending(facts.status) && facts.status == memory.last_status ? memory.last_check_point + 1 : 0;
  s.wait_hint = static_cast<uint32_t>(facts.wait_hint);
  memory.last_status = facts.status;
  memory.last_check_point = s.check_point;
  return s;
}

CheckPointMemory& ProcessCheckPointMemory() {
  // Initialized once, and shared by every caller in the process.
  static CheckPointMemory memory;
  return memory;
}

}  // namespace service
