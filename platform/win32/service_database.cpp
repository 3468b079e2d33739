// platform/service_database.h on the service control manager's database (advapi32).
#include <windows.h>
#include <sddl.h>

#include <vector>
#include "platform/service_database.h"


namespace platform::win32 {

// Each SC_HANDLE leaves as an opaque ScHandle. A manager handle from open_manager feeds
// create_service and open_service, whose service handles feed the other calls. Each handle goes
// back through close_handle. The two event-source members work on the registry instead.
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

// The seam's own names for the manager's numbers must carry its values.
static_assert(static_cast<DWORD>(ServiceStartType::Boot) == SERVICE_BOOT_START &&
              static_cast<DWORD>(ServiceStartType::System) == SERVICE_SYSTEM_START &&
              static_cast<DWORD>(ServiceStartType::Automatic) == SERVICE_AUTO_START &&
              static_cast<DWORD>(ServiceStartType::OnDemand) == SERVICE_DEMAND_START &&
              static_cast<DWORD>(ServiceStartType::Disabled) == SERVICE_DISABLED);
// These values let create_service pass the start type and error control to CreateServiceW with
// plain casts.
static_assert(static_cast<DWORD>(ServiceErrorControl::Ignore) == SERVICE_ERROR_IGNORE &&
              static_cast<DWORD>(ServiceErrorControl::Normal) == SERVICE_ERROR_NORMAL &&
              static_cast<DWORD>(ServiceErrorControl::Severe) == SERVICE_ERROR_SEVERE &&
              static_cast<DWORD>(ServiceErrorControl::Critical) == SERVICE_ERROR_CRITICAL);
// The access masks arrive as plain uint32_t and reach the manager untranslated, so the seam's
// constants must equal the manager's.
static_assert(kScManagerAllAccess == SC_MANAGER_ALL_ACCESS && kScManagerConnect == SC_MANAGER_CONNECT &&
              kServiceAllAccess == SERVICE_ALL_ACCESS &&
              kServiceQueryConfigAndStatus == (SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS) &&
              kServiceUserDefinedControl == SERVICE_USER_DEFINED_CONTROL && kReadControl == READ_CONTROL);

namespace {

// The trailing backslash lets a source name be appended directly: source "X" becomes the
// Application log key plus "X".
const wchar_t kApplicationLog[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
// Written as TypesSupported for each registered source.
constexpr DWORD kAllEntryTypes = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;

SC_HANDLE AsSc(ScHandle handle) { return reinterpret_cast<SC_HANDLE>(handle); }

// A null handle means failure, and the last error is read at once, before any other call can
// overwrite it.
core::Result<ScHandle> HandleOrLastError(SC_HANDLE handle) {
  if (!handle) return core::Status::SystemError(GetLastError());
  return reinterpret_cast<ScHandle>(handle);
}

core::Status LastErrorUnless(BOOL ok) { return ok ? core::Status::Ok() : core::Status::SystemError(GetLastError()); }

// Registry functions return their status rather than setting the last error, so the code itself is
// what gets wrapped.
core::Status FromRegistry(LSTATUS code) {
  return code == ERROR_SUCCESS ? core::Status::Ok() : core::Status::SystemError(static_cast<uint32_t>(code));
}

}  // namespace

core::Result<ScHandle> Win32ServiceDatabase::open_manager(uint32_t access) {
  // The two null arguments select the local machine and its active service database.
  return HandleOrLastError(OpenSCManagerW(nullptr, nullptr, access));
}

core::Result<ScHandle> Win32ServiceDatabase::create_service(ScHandle manager, ServiceRegistration& r) {
  // When r.tag holds a value, the manager is asked for a tag, and the one it assigns is written
  // back into r.tag. The value_or(0) only gives the output variable a defined start.
  DWORD tag = r.tag.value_or(0);
  // An absent account passes null, which the manager treats as LocalSystem. An empty display name,
  // group, dependency list or password is passed as an empty string.
  SC_HANDLE service = CreateServiceW(AsSc(manager), r.name.c_str(), r.display_name.c_str(), r.access,
                                     r.service_type, static_cast<DWORD>(r.start_type),
                                     static_cast<DWORD>(r.error_control), r.binary_path.c_str(),
                                     r.load_group.c_str(), r.tag ? &tag : nullptr, r.dependencies.c_str(),
                                     r.account ? r.account->c_str() : nullptr, r.password.c_str());
  // The error is captured at once, before r.tag is touched, so the failure reported is the one
  // from CreateServiceW.
  const DWORD error = GetLastError();
  if (r.tag) r.tag = tag;
  if (!service) return core::Status::SystemError(error);
  return reinterpret_cast<ScHandle>(service);
}

core::Result<ScHandle> Win32ServiceDatabase::open_service(ScHandle manager, const std::wstring& name,
                                                          uint32_t access) {
  return HandleOrLastError(OpenServiceW(AsSc(manager), name.c_str(), access));
}

core::Status Win32ServiceDatabase::delete_service(ScHandle service) {
  return LastErrorUnless(DeleteService(AsSc(service)));
}

void Win32ServiceDatabase::close_handle(ScHandle handle) { CloseServiceHandle(AsSc(handle)); }

core::Status Win32ServiceDatabase::set_description(ScHandle service, const std::wstring& description) {
  // A local copy exists because SERVICE_DESCRIPTIONW takes a non-const pointer.
  std::wstring text = description;
  SERVICE_DESCRIPTIONW info{text.data()};
  return LastErrorUnless(ChangeServiceConfig2W(AsSc(service), SERVICE_CONFIG_DESCRIPTION, &info));
}

core::Status Win32ServiceDatabase::set_failure_actions(ScHandle service, const FailureActions& actions) {
  std::vector<SC_ACTION> steps;
  // Each delay becomes one restart action, in order. For example, {60000, 120000} restarts after
  // one minute on the first failure and two minutes on the second.
  for (uint32_t delay : actions.restart_delays_ms) steps.push_back({SC_ACTION_RESTART, delay});
  // A null reboot message and command leave those settings as they were.
  SERVICE_FAILURE_ACTIONSW info{};
  info.dwResetPeriod = actions.reset_period_seconds;
  info.cActions = static_cast<DWORD>(steps.size());
  // An empty delay list passes no action array at all.
  info.lpsaActions = steps.empty() ? nullptr : steps.data();
  return LastErrorUnless(ChangeServiceConfig2W(AsSc(service), SERVICE_CONFIG_FAILURE_ACTIONS, &info));
}

core::Result<FailureActions> Win32ServiceDatabase::query_failure_actions(ScHandle service) {
  DWORD needed = 0;
  // First asks for the size. On the expected path this call fails with ERROR_INSUFFICIENT_BUFFER
  // and fills needed. Any other failure is returned.
  if (!QueryServiceConfig2W(AsSc(service), SERVICE_CONFIG_FAILURE_ACTIONS, nullptr, 0, &needed) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return core::Status::SystemError(GetLastError());
  std::vector<BYTE> buffer(needed);
  // The manager places the action array inside the same buffer, so lpsaActions is valid only while
  // buffer lives.
  auto* info = reinterpret_cast<SERVICE_FAILURE_ACTIONSW*>(buffer.data());
  if (!QueryServiceConfig2W(AsSc(service), SERVICE_CONFIG_FAILURE_ACTIONS, buffer.data(), needed, &needed))
    return core::Status::SystemError(GetLastError());
  FailureActions actions;
  actions.reset_period_seconds = info->dwResetPeriod;
  for (DWORD i = 0; i < info->cActions; ++i) {
    // Only restarts are ever set here; anything else is not ours to describe.
    if (info->lpsaActions[i].Type != SC_ACTION_RESTART) return core::Status::SystemError(ERROR_INVALID_DATA);
    actions.restart_delays_ms.push_back(info->lpsaActions[i].Delay);
  }
  return actions;
}

// The run state comes from the status, and the start type and binary path come from the
// configuration. These are two separate queries, so they need not reflect the same instant.
core::Result<ServiceState> Win32ServiceDatabase::query_service(ScHandle service) {
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(AsSc(service), &status)) return core::Status::SystemError(GetLastError());
  DWORD needed = 0;
  // Same two-call pattern: the sizing call must fail with ERROR_INSUFFICIENT_BUFFER, and then the
  // configuration and its strings are read into one buffer.
  if (!QueryServiceConfigW(AsSc(service), nullptr, 0, &needed) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return core::Status::SystemError(GetLastError());
  std::vector<BYTE> buffer(needed);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  if (!QueryServiceConfigW(AsSc(service), config, needed, &needed)) return core::Status::SystemError(GetLastError());
  return ServiceState{static_cast<ServiceRunState>(status.dwCurrentState),
                      static_cast<ServiceStartType>(config->dwStartType),
                      config->lpBinaryPathName ? config->lpBinaryPathName : L""};
}

core::Status Win32ServiceDatabase::send_control(ScHandle service, uint32_t code) {
  SERVICE_STATUS status{};
  // The status the manager returns with the control is discarded.
  return LastErrorUnless(ControlService(AsSc(service), code, &status));
}

core::Status Win32ServiceDatabase::set_access_list(ScHandle service, const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The SDDL text becomes a descriptor that the system allocates. It must be freed with LocalFree
  // on every path after this point.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return core::Status::SystemError(GetLastError());
  // Only the DACL is applied. Any owner, group or SACL in the string is ignored.
  const BOOL set = SetServiceObjectSecurity(AsSc(service), DACL_SECURITY_INFORMATION, descriptor);
  // The error is saved before LocalFree, which could change the last error.
  const DWORD error = GetLastError();
  LocalFree(descriptor);
  return set ? core::Status::Ok() : core::Status::SystemError(error);
}

core::Result<std::wstring> Win32ServiceDatabase::query_access_list(ScHandle service) {
  DWORD needed = 0;
  // Sizing call for the DACL alone, using the same fail-with-ERROR_INSUFFICIENT_BUFFER pattern.
  if (!QueryServiceObjectSecurity(AsSc(service), DACL_SECURITY_INFORMATION, nullptr, 0, &needed) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return core::Status::SystemError(GetLastError());
  std::vector<BYTE> descriptor(needed);
  if (!QueryServiceObjectSecurity(AsSc(service), DACL_SECURITY_INFORMATION, descriptor.data(), needed, &needed))
    return core::Status::SystemError(GetLastError());
  LPWSTR text = nullptr;
  // Only the DACL is converted, so the text carries just the D: part of the descriptor.
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                            DACL_SECURITY_INFORMATION, &text, nullptr))
    return core::Status::SystemError(GetLastError());
  std::wstring sddl = text;
  // The system-allocated string is copied into sddl first and then freed.
  LocalFree(text);
  return sddl;
}

core::Status Win32ServiceDatabase::stop_service(ScHandle service) {
  SERVICE_STATUS status{};
  // The same as send_control with the stop code.
  return LastErrorUnless(ControlService(AsSc(service), SERVICE_CONTROL_STOP, &status));
}

// The event log service reads its sources from the native view.
core::Status Win32ServiceDatabase::register_event_source(const std::wstring& source,
                                                         const std::wstring& message_file) {
  HKEY key = nullptr;
  const std::wstring path = kApplicationLog + source;
  // Creates the source key if it is missing, or opens it if it exists, asking only for the right
  // to set values.
  LSTATUS code = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr);
  if (code != ERROR_SUCCESS) return FromRegistry(code);
  // The byte count includes the terminating null. For example, a 7-character file name gives (7 +
  // 1) * 2 = 16 bytes.
  const DWORD file_bytes = static_cast<DWORD>((message_file.size() + 1) * sizeof(wchar_t));
  // REG_EXPAND_SZ lets the stored path contain environment variables, which are expanded when the
  // path is read.
  code = RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ,
                        reinterpret_cast<const BYTE*>(message_file.c_str()), file_bytes);
  // TypesSupported is written only if EventMessageFile succeeded, so the first failing code is the
  // one returned.
  if (code == ERROR_SUCCESS) {
    const DWORD types = kAllEntryTypes;
    code = RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                          sizeof(types));
  }
  // The key is closed on both the success and the failure path.
  RegCloseKey(key);
  return FromRegistry(code);
}

core::Status Win32ServiceDatabase::remove_event_source(const std::wstring& source) {
  const std::wstring path = kApplicationLog + source;
  // Deletes only the source key in the 64-bit view. A source that is already gone counts as
  // removed, so removing it twice succeeds.
  const LSTATUS code = RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WOW64_64KEY, 0);
  return code == ERROR_FILE_NOT_FOUND ? core::Status::Ok() : FromRegistry(code);
}

ServiceDatabase& service_database() {
  static Win32ServiceDatabase instance;
  return instance;
}

}  // namespace platform::win32
