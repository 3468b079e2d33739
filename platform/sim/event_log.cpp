// platform/event_log.h as a stand-in that records every entry.
#include "platform/sim/event_log.h"

#include "platform/system_errors.h"

namespace platform::sim {

namespace {
}  // namespace

// A planned failure returns before the lock and does not advance next_. Handles start at 1 and are
// never reused, so a deregistered handle stays invalid.
core::Result<EventSourceHandle> RecordedEventLog::register_source(const std::wstring& source_name) {
  if (core::Status planned = faults.Next("register_source"); !planned.ok()) return planned;
  std::lock_guard lock(mutex_);
  sources_[next_] = source_name;
  return next_++;
}

void RecordedEventLog::deregister_source(EventSourceHandle source) {
  std::lock_guard lock(mutex_);
  // An unknown handle is ignored.
  sources_.erase(source);
}

core::Status RecordedEventLog::report(EventSourceHandle source, uint16_t type, uint16_t category, uint32_t event_id,
                              const std::wstring& message) {
  // The plan is asked before the handle is checked, so a planned failure wins over an invalid
  // handle. The entry keeps the source's name, not its handle.
  if (core::Status planned = faults.Next("report"); !planned.ok()) return planned;
  std::lock_guard lock(mutex_);
  auto it = sources_.find(source);
  if (it == sources_.end()) return core::Status::SystemError(kErrorInvalidHandle);
  entries_.push_back({it->second, type, category, event_id, message});
  return core::Status::Ok();
}

core::Status RecordedEventLog::report_strings(EventSourceHandle source, uint16_t type, uint16_t category,
                                             uint32_t event_id, const std::vector<std::wstring>& strings) {
  if (core::Status planned = faults.Next("report"); !planned.ok()) return planned;
  std::lock_guard lock(mutex_);
  auto it = sources_.find(source);
  if (it == sources_.end()) return core::Status::SystemError(kErrorInvalidHandle);
  // The text stays empty; only the strings are kept.
  entries_.push_back({it->second, type, category, event_id, L"", strings});
  return core::Status::Ok();
}

std::vector<EventLogEntry> RecordedEventLog::entries() const {
  std::lock_guard lock(mutex_);
  // A copy, taken under the lock, so the caller may read it while other threads report.
  return entries_;
}

size_t RecordedEventLog::open_sources() const {
  std::lock_guard lock(mutex_);
  return sources_.size();
}

}  // namespace platform::sim
