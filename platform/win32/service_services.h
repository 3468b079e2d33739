/*
 * Declares the Win32 classes behind five platform interfaces of the service host: service control,
 * event log, service database, console and dialogs. Each class overrides its interface member for
 * member and adds no state. The Win32ServiceControl and Win32ServiceDatabase declarations match,
 * member for member, the ones in service_control.cpp and service_database.cpp, where their methods
 * are defined. Opaque handle types carry the system handles between calls, so callers never see a
 * Win32 type.
 */
#pragma once
// Win32 implementations of the service host's platform services.
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/event_log.h"
#include "platform/service_control.h"
#include "platform/service_database.h"

namespace platform::win32 {

// run_dispatcher blocks until the services end. The handle from register_control_handler is the
// one set_status needs.
class Win32ServiceControl : public ServiceControl {
 public:
  core::Status run_dispatcher(const std::vector<std::wstring>& service_names, ServiceEntryProc entry) override;
  core::Result<ServiceStatusHandle> register_control_handler(const std::wstring& service_name,
                                               ServiceController controller) override;
  core::Status set_status(ServiceStatusHandle handle, const ServiceStatus& status) override;
};

// register_source yields the EventSourceHandle that the other three members take. report passes
// one message, while report_strings passes a list of strings.
class Win32EventLog : public EventLog {
 public:
  core::Result<EventSourceHandle> register_source(const std::wstring& source_name) override;
  void deregister_source(EventSourceHandle source) override;
  core::Status report(EventSourceHandle source, uint16_t type, uint16_t category, uint32_t event_id,
              const std::wstring& message) override;
  core::Status report_strings(EventSourceHandle source, uint16_t type, uint16_t category, uint32_t event_id,
                              const std::vector<std::wstring>& strings) override;
};

// Each ScHandle returned here must go back through close_handle. create_service takes its
// registration by reference because it can write an assigned tag back into it.
class Win32ServiceDatabase : public ServiceDatabase {
 public:
  core::Result<ScHandle> open_manager(uint32_t access) override;
  core::Result<ScHandle> create_service(ScHandle manager, ServiceRegistration& registration) override;
  core::Result<ScHandle> open_service(ScHandle manager, const std::wstring& name, uint32_t access) override;
  core::Status delete_service(ScHandle service) override;
  void close_handle(ScHandle handle) override;
  core::Status set_description(ScHandle service, const std::wstring& description) override;
  core::Status set_failure_actions(ScHandle service, const FailureActions& actions) override;
  core::Result<FailureActions> query_failure_actions(ScHandle service) override;
  core::Result<ServiceState> query_service(ScHandle service) override;
  core::Status send_control(ScHandle service, uint32_t code) override;
  core::Status set_access_list(ScHandle service, const std::wstring& sddl) override;
  core::Result<std::wstring> query_access_list(ScHandle service) override;
  core::Status stop_service(ScHandle service) override;
  core::Status register_event_source(const std::wstring& source, const std::wstring& message_file) override;
  core::Status remove_event_source(const std::wstring& source) override;
};

class Win32Console : public Console {
 public:
  core::Status write_text(const std::wstring& text) override;
};

// visible_window_station answers yes or no, and neither show_message nor write_error reports a
// result.
class Win32Dialogs : public Dialogs {
 public:
  void show_message(const std::wstring& caption, const std::wstring& text, DialogIcon icon) override;
  bool visible_window_station() override;
  void write_error(const std::wstring& caption, const std::wstring& text) override;
};

}  // namespace platform::win32
