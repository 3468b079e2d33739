// platform/event_log.h on the event log API (advapi32 ReportEventW).
#include <windows.h>
#include "platform/event_log.h"

#include <vector>

namespace platform::win32 {

// The type arguments go to ReportEventW unchanged, so the portable constants must equal the Win32
// ones; the build stops if any pair differs.
static_assert(kEventLogErrorType == EVENTLOG_ERROR_TYPE && kEventLogWarningType == EVENTLOG_WARNING_TYPE &&
              kEventLogInformationType == EVENTLOG_INFORMATION_TYPE);

class Win32EventLog : public EventLog {
 public:
  core::Result<EventSourceHandle> register_source(const std::wstring& source_name) override;
  void deregister_source(EventSourceHandle source) override;
  core::Status report(EventSourceHandle source, uint16_t type, uint16_t category, uint32_t event_id,
              const std::wstring& message) override;
  core::Status report_strings(EventSourceHandle source, uint16_t type, uint16_t category, uint32_t event_id,
                              const std::vector<std::wstring>& strings) override;
};

core::Result<EventSourceHandle> Win32EventLog::register_source(const std::wstring& source_name) {
  HANDLE source = RegisterEventSourceW(nullptr, source_name.c_str());
  if (!source) return core::Status::SystemError(GetLastError());
  // The Win32 HANDLE travels as an opaque EventSourceHandle and is cast back on each call. The
  // caller hands it to deregister_source when done.
  return reinterpret_cast<EventSourceHandle>(source);
}

void Win32EventLog::deregister_source(EventSourceHandle source) {
  DeregisterEventSource(reinterpret_cast<HANDLE>(source));
}

core::Status Win32EventLog::report(EventSourceHandle source, uint16_t type, uint16_t category, uint32_t event_id,
                           const std::wstring& message) {
  // The message is the event's single insertion string. Its c_str stays valid because message
  // outlives the call.
  const wchar_t* strings[1] = {message.c_str()};
  if (ReportEventW(reinterpret_cast<HANDLE>(source), type, category, event_id, nullptr, 1, 0, strings, nullptr))
    return core::Status::Ok();
  return core::Status::SystemError(GetLastError());
}

core::Status Win32EventLog::report_strings(EventSourceHandle source, uint16_t type, uint16_t category,
                                          uint32_t event_id, const std::vector<std::wstring>& strings) {
  std::vector<const wchar_t*> pointers;
  for (const std::wstring& s : strings) pointers.push_back(s.c_str());
  // An empty list passes a null array with a count of 0, which ReportEventW reads as no insertion
  // strings. Each pointer stays valid because strings is held by the caller for the whole call.
  if (ReportEventW(reinterpret_cast<HANDLE>(source), type, category, event_id, nullptr,
                   static_cast<WORD>(pointers.size()), 0, pointers.empty() ? nullptr : pointers.data(), nullptr))
    return core::Status::Ok();
  return core::Status::SystemError(GetLastError());
}

EventLog& event_log() {
  static Win32EventLog instance;
  return instance;
}

}  // namespace platform::win32
