// platform/service_control.h as a stand-in control manager, in process.
#include "platform/sim/service_control.h"

#include <algorithm>

#include "core/text.h"

namespace platform::sim {

bool SimulatedServiceControl::Service::reported_stopped() const {
  // Only the latest report counts, so a service that reported stopped and then running again is
  // not stopped.
  return !reports.empty() && reports.back().current_state == ServiceRunState::Stopped;
}

SimulatedServiceControl::~SimulatedServiceControl() {
  // Released first so a thread held inside a stopped report in set_status can return; joining
  // before this would wait on it forever.
  release_stopped_reports();
  for (auto& t : entries_)
    if (t.joinable()) t.join();
}

void SimulatedServiceControl::release_stopped_reports() {
  {
    std::lock_guard lock(mutex_);
    stopped_reports_released_ = true;
  }
  changed_.notify_all();
}

SimulatedServiceControl::Service* SimulatedServiceControl::Find(const std::wstring& name) {
  // Pointers into services_ stay valid while services are added, since a deque keeps its elements
  // in place on emplace_back and none is erased.
  for (auto& s : services_)
    if (core::SameTextIgnoringCase(s.name, name)) return &s;
  return nullptr;
}

const SimulatedServiceControl::Service* SimulatedServiceControl::Find(const std::wstring& name) const {
  return const_cast<SimulatedServiceControl*>(this)->Find(name);
}

void SimulatedServiceControl::start_service(const std::wstring& name, std::vector<std::wstring> extra_arguments) {
  // The name becomes the first argument: start_service(L"Svc", {L"-x"}) queues {L"Svc", L"-x"}.
  extra_arguments.insert(extra_arguments.begin(), name);
  {
    std::lock_guard lock(mutex_);
    pending_starts_.push_back(std::move(extra_arguments));
  }
  changed_.notify_all();
}

uint32_t SimulatedServiceControl::send_control(const std::wstring& name, uint32_t code) {
  std::unique_lock lock(mutex_);
  Service* service = Find(name);
  // Not active when no dispatcher runs, or the service is unknown, has no handler yet, or last
  // reported stopped.
  const bool stopped = !service || !service->controller || service->reported_stopped();
  if (!dispatching_ || stopped) return kErrorServiceNotActive;
  // The control lives on this frame; the dispatcher sets delivered under the mutex and this call
  // waits for that before returning.
  Control control{name, code};
  controls_.push_back(&control);
  changed_.notify_all();
  changed_.wait(lock, [&] { return control.delivered; });
  return 0;
}

std::vector<ServiceStatus> SimulatedServiceControl::reports(const std::wstring& name) const {
  std::lock_guard lock(mutex_);
  const Service* service = Find(name);
  return service ? service->reports : std::vector<ServiceStatus>{};
}

bool SimulatedServiceControl::wait_for_state(const std::wstring& name, ServiceRunState state,
                                             std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // Any report of the state counts, not just the latest: a service that ran and stopped still
  // satisfies Running. False once limit passes.
  return changed_.wait_for(lock, limit, [&] {
    const Service* s = Find(name);
    return s && std::any_of(s->reports.begin(), s->reports.end(),
                            [&](const ServiceStatus& r) { return r.current_state == state; });
  });
}

// A service is done once its entry has returned and it either never took
// control requests or has reported stopped.
bool SimulatedServiceControl::AllStopped() const {
  return pending_starts_.empty() && std::all_of(services_.begin(), services_.end(), [](const Service& s) {
           return !s.entry_running && (!s.controller || s.reported_stopped());
         });
}

bool SimulatedServiceControl::AllReportedStopped() const {
  // A service with a handler counts once it reported stopped, even while its entry still runs.
  return pending_starts_.empty() && std::all_of(services_.begin(), services_.end(), [](const Service& s) {
           return s.controller ? s.reported_stopped() : !s.entry_running;
         });
}

core::Status SimulatedServiceControl::run_dispatcher(const std::vector<std::wstring>& service_names,
                                                     ServiceEntryProc entry) {
  std::unique_lock lock(mutex_);
  // Refuses a second concurrent dispatcher and a call with no start queued.
  if (dispatching_ || pending_starts_.empty()) return core::Status::SystemError(kErrorServiceNotConnected);
  dispatching_ = true;
  for (;;) {
    while (!pending_starts_.empty()) {
      std::vector<std::wstring> arguments = std::move(pending_starts_.front());
      pending_starts_.pop_front();
      const bool known = std::any_of(service_names.begin(), service_names.end(),
                                     [&](const std::wstring& n) { return core::SameTextIgnoringCase(n, arguments[0]); });
      // A start for a name not in service_names is dropped.
      if (!known) continue;
      Service* service = Find(arguments[0]);
      if (!service) {
        service = &services_.emplace_back();
        service->name = arguments[0];
      }
      // Cleared so the new run must register again before it gets controls or can report.
      service->controller = nullptr;
      service->handle = 0;
      service->entry_running = true;
      // Each entry runs on its own thread with its own copy of the arguments; the lock is taken
      // only after the entry returns.
      entries_.emplace_back([this, service, entry, arguments] {
        entry(arguments);
        std::lock_guard inner(mutex_);
        service->entry_running = false;
        changed_.notify_all();
      });
    }
    while (!controls_.empty()) {
      Control* control = controls_.front();
      controls_.pop_front();
      Service* service = Find(control->name);
      ServiceController controller = service ? service->controller : nullptr;
      // Unlocked while the handler runs, so a handler that calls set_status or
      // register_control_handler doesn't deadlock on the mutex.
      lock.unlock();
      if (controller) controller(control->code);
      lock.lock();
      control->delivered = true;
      changed_.notify_all();
    }
    // Checked after both queues are drained, so nothing queued is left behind when the loop ends.
    if (return_at_stopped_report ? AllReportedStopped() : AllStopped()) break;
    changed_.wait(lock);
  }
  std::vector<std::thread> ended;
  // Entries left running are joined when the stand-in goes.
  if (!return_at_stopped_report) ended.swap(entries_);
  dispatching_ = false;
  changed_.notify_all();
  lock.unlock();
  // Joined without the lock, which each entry thread takes as it ends.
  for (auto& t : ended) t.join();
  return core::Status::Ok();
}

core::Result<ServiceStatusHandle> SimulatedServiceControl::register_control_handler(const std::wstring& service_name,
                                                                      ServiceController controller) {
  std::unique_lock lock(mutex_);
  Service* service = Find(service_name);
  // The fault is drawn before the existence check, so it is used up even for an unknown name.
  if (core::Status planned = faults.Next("register_control_handler"); !planned.ok()) return planned;
  if (!service || !service->entry_running) return core::Status::SystemError(kErrorServiceDoesNotExist);
  service->controller = controller;
  // Handles count from 1 and aren't reused; 0 stays the unregistered value that set_status never
  // matches.
  service->handle = next_handle_++;
  return service->handle;
}

core::Status SimulatedServiceControl::set_status(ServiceStatusHandle handle, const ServiceStatus& status) {
  std::unique_lock lock(mutex_);
  auto it = std::find_if(services_.begin(), services_.end(),
                         [&](const Service& s) { return handle != 0 && s.handle == handle; });
  if (core::Status planned = faults.Next("set_status"); !planned.ok()) return planned;
  if (it == services_.end()) return core::Status::SystemError(kErrorInvalidHandle);
  it->reports.push_back(status);
  changed_.notify_all();
  // With return_at_stopped_report, the last stopped report blocks here until
  // release_stopped_reports(); the notify above first lets the dispatcher see AllReportedStopped
  // and return.
  if (return_at_stopped_report && status.current_state == ServiceRunState::Stopped && AllReportedStopped())
    changed_.wait(lock, [&] { return stopped_reports_released_; });
  return core::Status::Ok();
}

}  // namespace platform::sim
