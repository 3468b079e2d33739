#pragma once
// What installation changes in the system's configuration: the control
// manager's database of services, and the registration of event sources
// that lets an event viewer render the entries of a source.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/status.h"
#include "platform/service_control.h"

namespace platform {

// 0 is no handle.
using ScHandle = uintptr_t;

inline constexpr uint32_t kScManagerAllAccess = 0xF003F;
inline constexpr uint32_t kServiceAllAccess = 0xF01FF;
// Enough to look, not to change: any user may ask.
inline constexpr uint32_t kScManagerConnect = 0x0001;
inline constexpr uint32_t kServiceQueryConfigAndStatus = 0x0005;
// The right to send a service the control codes it defines (128 to 255).
inline constexpr uint32_t kServiceUserDefinedControl = 0x0100;
// The right to read an object's access list.
inline constexpr uint32_t kReadControl = 0x00020000;
// The first control code a service defines for itself.
inline constexpr uint32_t kFirstUserControl = 128;

// When the control manager starts a service, as it numbers them.
enum class ServiceStartType : uint32_t { Boot, System, Automatic, OnDemand, Disabled };

// "automatic", "disabled", ...; a number the manager does not define is
// named with its value.
inline std::wstring ServiceStartTypeName(ServiceStartType type) {
  static const wchar_t* const kNames[] = {L"boot", L"system", L"automatic", L"on demand", L"disabled"};
  const auto number = static_cast<uint32_t>(type);
  return number < 5 ? kNames[number] : L"unknown (" + std::to_wstring(number) + L")";
}

// What the system does when the service fails to start at boot.
enum class ServiceErrorControl : uint32_t { Ignore, Normal, Severe, Critical };

// What the control manager holds about an installed service, read back.
struct ServiceState {
  ServiceRunState current_state{};
  ServiceStartType start_type{};
  std::wstring binary_path;    // as registered, quotation marks included
};

// The arguments of a service's creation, as the control manager takes them.
struct ServiceRegistration {
  std::wstring name;
  std::wstring display_name;
  uint32_t access = kServiceAllAccess;
  uint32_t service_type = 0;
  ServiceStartType start_type{};
  ServiceErrorControl error_control{};
  std::wstring binary_path;
  std::wstring load_group;             // passed as a string, even when empty
  std::optional<uint32_t> tag;         // no value: no tag asked for
  std::wstring dependencies;           // NUL-separated list with a final NUL, or empty
  std::optional<std::wstring> account; // no value: the local system account
  std::wstring password;               // passed as a string, even when empty
};

// What the control manager does when the service ends without being asked
// to: restart it after each delay in turn (the last one for any further
// failure), counting failures again after the reset period.
struct FailureActions {
  uint32_t reset_period_seconds = 0;
  std::vector<uint32_t> restart_delays_ms;
  bool operator==(const FailureActions&) const = default;
};

class ServiceDatabase {
 public:
  virtual ~ServiceDatabase() = default;
  virtual core::Result<ScHandle> open_manager(uint32_t access) = 0;
  // On return `registration.tag` holds the tag the manager gave, if one was asked for.
  virtual core::Result<ScHandle> create_service(ScHandle manager, ServiceRegistration& registration) = 0;
  virtual core::Result<ScHandle> open_service(ScHandle manager, const std::wstring& name, uint32_t access) = 0;
  // Marks the service for deletion, also while it runs.
  virtual core::Status delete_service(ScHandle service) = 0;
  virtual void close_handle(ScHandle handle) = 0;
  // The text the services console shows for the service.
  virtual core::Status set_description(ScHandle service, const std::wstring& description) = 0;
  virtual core::Status set_failure_actions(ScHandle service, const FailureActions& actions) = 0;
  virtual core::Result<FailureActions> query_failure_actions(ScHandle service) = 0;
  // Needs a handle opened with kServiceQueryConfigAndStatus.
  virtual core::Result<ServiceState> query_service(ScHandle service) = 0;
  // Sends a control code the service defines (128 to 255); needs a handle
  // opened with kServiceUserDefinedControl.
  virtual core::Status send_control(ScHandle service, uint32_t code) = 0;
  // Replaces who may do what to the service: a discretionary access list
  // in the security descriptor string format ("D:(A;;...;;;BA)...").
  virtual core::Status set_access_list(ScHandle service, const std::wstring& sddl) = 0;
  // The service's discretionary access list in that format; needs a handle
  // opened with kReadControl.
  virtual core::Result<std::wstring> query_access_list(ScHandle service) = 0;
  // Asks the service to stop and returns at once; kErrorServiceNotActive when it
  // does not run.
  virtual core::Status stop_service(ScHandle service) = 0;

  // Names `message_file` as the message table of `source` in the Application log.
  virtual core::Status register_event_source(const std::wstring& source, const std::wstring& message_file) = 0;
  // Removes that registration; a source that was never registered is no failure.
  virtual core::Status remove_event_source(const std::wstring& source) = 0;
};

// Closes a control manager handle however the scope is left.
class ScopedScHandle {
 public:
  ScopedScHandle(ServiceDatabase& database, ScHandle handle) : database_(database), handle_(handle) {}
  ~ScopedScHandle() {
    if (handle_) database_.close_handle(handle_);
  }
  ScopedScHandle(const ScopedScHandle&) = delete;
  ScopedScHandle& operator=(const ScopedScHandle&) = delete;
  ScHandle get() const { return handle_; }

 private:
  ServiceDatabase& database_;
  ScHandle handle_;
};

}  // namespace platform
