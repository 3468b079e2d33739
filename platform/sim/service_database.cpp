// platform/service_database.h as a stand-in service database, in memory.
#include "platform/sim/service_database.h"

#include <algorithm>

#include "core/text.h"

namespace platform::sim {

namespace {

// The account names of a list that a token of each kind carries.
std::vector<std::wstring> TokenGroups(SimulatedServiceDatabase::Caller caller) {
  switch (caller) {
    case SimulatedServiceDatabase::Caller::Administrator: return {L"BA", L"IU", L"AU", L"WD", L"BU"};
    case SimulatedServiceDatabase::Caller::System: return {L"SY", L"BA", L"AU", L"WD"};
    case SimulatedServiceDatabase::Caller::OrdinaryUser: return {L"IU", L"AU", L"WD", L"BU"};
  }
  // A caller value outside the three gets no groups, so no entry matches and Grants denies.
  return {};
}

// One entry of a list: "(A;;CCLC...;;;BA)" as its kind, rights and account.
struct Ace {
  std::wstring kind, rights, account;
};

std::vector<Ace> EntriesOf(const std::wstring& sddl) {
  std::vector<Ace> entries;
  for (size_t open = sddl.find(L'('); open != std::wstring::npos; open = sddl.find(L'(', open + 1)) {
    const size_t close = sddl.find(L')', open);
    // A '(' without a closing ')' ends the scan.
    if (close == std::wstring::npos) break;
    // Starts with one field so each ';' opens the next: "(A;;CCLC;;;BA)" splits into A, "", CCLC,
    // "", "", BA.
    std::vector<std::wstring> fields(1);
    for (wchar_t c : sddl.substr(open + 1, close - open - 1)) {
      if (c == L';') fields.emplace_back();
      else fields.back() += c;
    }
    // An entry needs exactly six fields, else it is skipped; kind, rights and account are fields
    // 0, 2 and 5.
    if (fields.size() == 6) entries.push_back({fields[0], fields[2], fields[5]});
  }
  return entries;
}

bool HasRight(const std::wstring& rights, const std::wstring& right) {
  // Rights are two-letter codes at even offsets: "CCLC" holds "CC" and "LC" but not "CL"; an odd
  // last letter is ignored.
  for (size_t i = 0; i + 1 < rights.size(); i += 2)
    if (rights.compare(i, 2, right) == 0) return true;
  return false;
}

}  // namespace

void SimulatedServiceDatabase::set_next_tag(uint32_t tag) {
  std::lock_guard lock(mutex_);
  next_tag_ = tag;
}

void SimulatedServiceDatabase::set_state(const std::wstring& name, ServiceRunState state) {
  std::lock_guard lock(mutex_);
  // Unknown or deleted names are ignored.
  if (Service* found = FindService(name)) found->current_state = state;
}

void SimulatedServiceDatabase::set_stop_delay(const std::wstring& name, std::optional<uint32_t> queries) {
  std::lock_guard lock(mutex_);
  if (Service* found = FindService(name)) found->stop_delay = queries;
}

std::vector<SimulatedServiceDatabase::Service> SimulatedServiceDatabase::services() const {
  std::lock_guard lock(mutex_);
  std::vector<Service> live;
  std::copy_if(services_.begin(), services_.end(), std::back_inserter(live),
               [](const Service& s) { return !s.marked_for_deletion; });
  return live;
}

std::map<std::wstring, std::wstring> SimulatedServiceDatabase::event_sources() const {
  std::lock_guard lock(mutex_);
  return sources_;
}

size_t SimulatedServiceDatabase::open_handles() const {
  std::lock_guard lock(mutex_);
  return handles_.size();
}

std::vector<std::string> SimulatedServiceDatabase::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

core::Status SimulatedServiceDatabase::Enter(const std::string& operation) {
  // Recorded before the fault is drawn, so a failed call still shows in calls(); callers hold
  // mutex_.
  calls_.push_back(operation);
  return faults.Next(operation);
}

SimulatedServiceDatabase::Service* SimulatedServiceDatabase::FindService(const std::wstring& name) {
  for (auto& s : services_)
    if (!s.marked_for_deletion && core::SameTextIgnoringCase(s.registration.name, name)) return &s;
  return nullptr;
}

SimulatedServiceDatabase::Service* SimulatedServiceDatabase::ServiceOf(ScHandle handle) {
  auto it = handles_.find(handle);
  // A manager handle (empty name), an unknown handle or one whose service was deleted maps to no
  // service.
  return it == handles_.end() || it->second.empty() ? nullptr : FindService(it->second);
}

ScHandle SimulatedServiceDatabase::NewHandle(std::wstring service_name, uint32_t access) {
  // Manager and service handles share one counter from 1 and are never reused.
  const ScHandle handle = next_handle_++;
  handles_[handle] = std::move(service_name);
  // Access is 0 unless given, so handles from open_manager and create_service can neither send
  // controls nor read the list.
  access_[handle] = access;
  return handle;
}

// A denying entry wins over any allowing one, as the entries Windows orders first.
bool SimulatedServiceDatabase::Grants(const Service& service, const std::wstring& right) const {
  // A service with no list is checked against the default one.
  const std::vector<Ace> entries = EntriesOf(service.access_list.empty() ? kDefaultAccessList : service.access_list);
  const std::vector<std::wstring> groups = TokenGroups(caller);
  bool allowed = false;
  for (const Ace& e : entries) {
    // Example: OrdinaryUser carries IU, and the default list's IU entry holds CR at an even
    // offset, so it is granted.
    if (std::find(groups.begin(), groups.end(), e.account) == groups.end() || !HasRight(e.rights, right)) continue;
    // A matching deny entry returns at once, wherever it sits among the entries.
    if (e.kind == L"D") return false;
    if (e.kind == L"A") allowed = true;
  }
  return allowed;
}

core::Result<ScHandle> SimulatedServiceDatabase::open_manager(uint32_t) {
  std::lock_guard lock(mutex_);
  if (core::Status s = Enter("open_manager"); !s.ok()) return s;
  return NewHandle(L"");
}

core::Result<ScHandle> SimulatedServiceDatabase::create_service(ScHandle manager, ServiceRegistration& r) {
  std::lock_guard lock(mutex_);
  if (core::Status s = Enter("create_service"); !s.ok()) return s;
  if (!handles_.count(manager)) return core::Status::SystemError(kErrorInvalidHandle);
  // Names clash without regard to case, among services not deleted.
  if (FindService(r.name)) return core::Status::SystemError(kErrorServiceExists);
  // A nonzero tag asks for one and is overwritten through the reference: after set_next_tag(5),
  // two tagged creates get 5 and 6.
  if (r.tag) r.tag = next_tag_++;
  // A new service is stopped, with no description and an empty list, which means the default.
  services_.push_back({r, L"", {}, false, ServiceRunState::Stopped});
  return NewHandle(r.name);
}

core::Result<ScHandle> SimulatedServiceDatabase::open_service(ScHandle manager, const std::wstring& name,
                                                              uint32_t access) {
  std::lock_guard lock(mutex_);
  if (core::Status s = Enter("open_service"); !s.ok()) return s;
  if (!handles_.count(manager)) return core::Status::SystemError(kErrorInvalidHandle);
  const Service* found = FindService(name);
  if (!found) return core::Status::SystemError(kErrorServiceDoesNotExist);
  // As Windows does, the access asked for is checked when the handle is made.
  if ((access & kServiceUserDefinedControl) && !Grants(*found, L"CR"))
    return core::Status::SystemError(kErrorAccessDenied);
  return NewHandle(name, access);
}

core::Status SimulatedServiceDatabase::delete_service(ScHandle service) {
  std::lock_guard lock(mutex_);
  if (core::Status s = Enter("delete_service"); !s.ok()) return s;
  Service* found = ServiceOf(service);
  // An open handle that maps to no service, such as one to a deleted service or a manager handle,
  // reports marked for delete.
  if (!found) return core::Status::SystemError(handles_.count(service) ? kErrorServiceMarkedForDelete : kErrorInvalidHandle);
  // The record stays in services_ but is hidden from lookups, so every handle to it now fails.
  found->marked_for_deletion = true;
  return core::Status::Ok();
}

void SimulatedServiceDatabase::close_handle(ScHandle handle) {
  std::lock_guard lock(mutex_);
  calls_.push_back("close_handle");
  // Draws no fault; erasing an unknown handle does nothing.
  handles_.erase(handle);
  access_.erase(handle);
}

core::Status SimulatedServiceDatabase::set_description(ScHandle service, const std::wstring& description) {
  std::lock_guard lock(mutex_);
  if (core::Status s = Enter("set_description"); !s.ok()) return s;
  Service* found = ServiceOf(service);
  if (!found) return core::Status::SystemError(kErrorInvalidHandle);
  found->description = description;
  return core::Status::Ok();
}

core::Status SimulatedServiceDatabase::set_failure_actions(ScHandle service, const FailureActions& actions) {
  std::lock_guard lock(mutex_);
  if (core::Status s = Enter("set_failure_actions"); !s.ok()) return s;
  Service* found = ServiceOf(service);
  if (!found) return core::Status::SystemError(kErrorInvalidHandle);
  found->failure_actions = actions;
  return core::Status::Ok();
}

core::Result<FailureActions> SimulatedServiceDatabase::query_failure_actions(ScHandle service) {
  std::lock_guard lock(mutex_);
  if (core::Status s = Enter("query_failure_actions"); !s.ok()) return s;
  const Service* found = ServiceOf(service);
  if (!found) return core::Status::SystemError(kErrorInvalidHandle);
  return found->failure_actions;
}

core::Result<ServiceState> SimulatedServiceDatabase::query_service(ScHandle service) {
  std::lock_guard lock(mutex_);
  if (core::Status s = Enter("query_service"); !s.ok()) return s;
  Service* found = ServiceOf(service);
  if (!found) return core::Status::SystemError(kErrorInvalidHandle);
  // With delay 2, the first query after a stop answers stop pending and the second stopped; at 0
  // the next query stops it, and none keeps it pending. The count is not restored, so a later stop
  // ends at the first query.
  if (found->current_state == ServiceRunState::StopPending && found->stop_delay &&
      (*found->stop_delay == 0 || --*found->stop_delay == 0))
    found->current_state = ServiceRunState::Stopped;
  return ServiceState{found->current_state, found->registration.start_type, found->registration.binary_path};
}

core::Status SimulatedServiceDatabase::stop_service(ScHandle service) {
  std::lock_guard lock(mutex_);
  if (core::Status s = Enter("stop_service"); !s.ok()) return s;
  Service* found = ServiceOf(service);
  if (!found) return core::Status::SystemError(kErrorInvalidHandle);
  // A second stop while pending keeps it pending and succeeds.
  if (found->current_state == ServiceRunState::Stopped) return core::Status::SystemError(kErrorServiceNotActive);
  // The state moves on only through query_service.
  found->current_state = ServiceRunState::StopPending;
  return core::Status::Ok();
}

core::Status SimulatedServiceDatabase::register_event_source(const std::wstring& source,
                                                             const std::wstring& message_file) {
  std::lock_guard lock(mutex_);
  if (core::Status s = Enter("register_event_source"); !s.ok()) return s;
  sources_[source] = message_file;
  return core::Status::Ok();
}

core::Status SimulatedServiceDatabase::remove_event_source(const std::wstring& source) {
  std::lock_guard lock(mutex_);
  if (core::Status s = Enter("remove_event_source"); !s.ok()) return s;
  sources_.erase(source);
  return core::Status::Ok();
}

core::Status SimulatedServiceDatabase::send_control(ScHandle service, uint32_t code) {
  std::wstring name;
  {
    std::lock_guard lock(mutex_);
    if (core::Status s = Enter("send_control"); !s.ok()) return s;
    const Service* found = ServiceOf(service);
    if (!found) return core::Status::SystemError(kErrorInvalidHandle);
    // Checks the rights recorded when the handle was opened, not the current list.
    if (!(access_[service] & kServiceUserDefinedControl)) return core::Status::SystemError(kErrorAccessDenied);
    // Only codes from kFirstUserControl up to 255 are accepted.
    if (code < kFirstUserControl || code > 255) return core::Status::SystemError(kErrorInvalidParameter);
    name = found->registration.name;
  }
  // Outside the lock: the control manager's stand-in may call back in.
  const uint32_t delivered = deliver_control ? deliver_control(name, code) : 0;
  // A nonzero result, such as 1062 for a service that is not running, becomes the call's error.
  return delivered ? core::Status::SystemError(delivered) : core::Status::Ok();
}

core::Status SimulatedServiceDatabase::set_access_list(ScHandle service, const std::wstring& sddl) {
  std::lock_guard lock(mutex_);
  if (core::Status s = Enter("set_access_list"); !s.ok()) return s;
  Service* found = ServiceOf(service);
  if (!found) return core::Status::SystemError(kErrorInvalidHandle);
  // A list with no parsable entry is rejected, so a stored list is empty only when none was set,
  // meaning the default.
  if (EntriesOf(sddl).empty()) return core::Status::SystemError(kErrorInvalidAcl);
  found->access_list = sddl;
  return core::Status::Ok();
}

// What was set, or the list a service is created with.
core::Result<std::wstring> SimulatedServiceDatabase::query_access_list(ScHandle service) {
  std::lock_guard lock(mutex_);
  if (core::Status s = Enter("query_access_list"); !s.ok()) return s;
  const Service* found = ServiceOf(service);
  if (!found) return core::Status::SystemError(kErrorInvalidHandle);
  // Needs read control from the open, which open_service records without checking the list.
  if (!(access_[service] & kReadControl)) return core::Status::SystemError(kErrorAccessDenied);
  return found->access_list.empty() ? std::wstring(kDefaultAccessList) : found->access_list;
}

}  // namespace platform::sim
