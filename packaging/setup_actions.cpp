// TavSrvBackupSetup.dll: the package's own custom actions, for what its
// tables cannot say. They run inside Windows Installer, so what they find
// goes into its log with MsiProcessMessage.
//
//   FindRegistration     immediate, before costing: a TavSrvBackup already
//                        registered (by hand, or by any program) is taken
//                        over, in the folder its path names unless
//                        INSTALLDIR is given; what it was is kept for the
//                        rollback. On removal and repair the folder is the
//                        one the registration names, too.
//   CheckServidorBackup  immediate, before anything changes: the service's
//                        own rule for "ServidorBackup" (the same code).
//   KeepServidorBackup   immediate: a run without SERVIDORBACKUP (a repair)
//                        writes back the value the machine has.
//   TakeOver             deferred, after StopServices asked it to stop:
//                        waits for the registration found to stop, and
//                        removes it so "/INSTALL" registers ours.
//   RestoreRegistration  rollback of TakeOver: once TakeOver removed the
//                        registration found, the one this install made (if
//                        any) goes and the old one comes back as it was,
//                        started again when it ran.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <string>
#include <vector>

#include "backup/server_host_rule.h"
#include "core/exceptions.h"
#include "core/text.h"

namespace {

constexpr wchar_t kServiceName[] = L"TavSrvBackup";
constexpr wchar_t kSettingsKey[] = L"Software\\Tav7Backup";
// As "/UNINSTALL" waits: the control manager's usual patience.
constexpr DWORD kStopWaitMs = 30'000;
constexpr DWORD kStopPollMs = 250;
constexpr wchar_t kFieldSeparator = L'\x1F';  // never in a path or a name

void Log(MSIHANDLE install, const std::wstring& text) {
  const MSIHANDLE record = MsiCreateRecord(1);
  MsiRecordSetStringW(record, 0, text.c_str());
  MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
  MsiCloseHandle(record);
}

std::wstring Property(MSIHANDLE install, const wchar_t* name) {
  DWORD size = 0;
  wchar_t empty[1] = L"";
  if (MsiGetPropertyW(install, name, empty, &size) != ERROR_MORE_DATA) return L"";
  std::wstring value(size + 1, L'\0');
  size = static_cast<DWORD>(value.size());
  if (MsiGetPropertyW(install, name, value.data(), &size) != ERROR_SUCCESS) return L"";
  value.resize(size);
  return value;
}

class ScHandle {
 public:
  explicit ScHandle(SC_HANDLE handle) : handle_(handle) {}
  ~ScHandle() {
    if (handle_) CloseServiceHandle(handle_);
  }
  ScHandle(const ScHandle&) = delete;
  ScHandle& operator=(const ScHandle&) = delete;
  SC_HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  SC_HANDLE handle_;
};

struct Registration {
  std::wstring binary_path, display_name, account;
  DWORD start_type = SERVICE_AUTO_START;
  DWORD error_control = SERVICE_ERROR_NORMAL;
  bool running = false;
};

bool ReadRegistration(SC_HANDLE service, Registration& found) {
  DWORD needed = 0;
  QueryServiceConfigW(service, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed ? needed : 1);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  if (!QueryServiceConfigW(service, config, needed, &needed)) return false;
  found.binary_path = config->lpBinaryPathName ? config->lpBinaryPathName : L"";
  found.display_name = config->lpDisplayName ? config->lpDisplayName : L"";
  found.account = config->lpServiceStartName ? config->lpServiceStartName : L"";
  found.start_type = config->dwStartType;
  found.error_control = config->dwErrorControl;
  SERVICE_STATUS status{};
  found.running = QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED;
  return true;
}

// The folder of the program a service command starts: the quoted part, or
// the text up to ".exe"; with its final backslash.
std::wstring ProgramFolder(const std::wstring& command) {
  std::wstring program;
  if (!command.empty() && command[0] == L'"') {
    const size_t close = command.find(L'"', 1);
    program = command.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
  } else {
    std::wstring lower = command;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
    const size_t exe = lower.find(L".exe");
    program = exe == std::wstring::npos ? command : command.substr(0, exe + 4);
  }
  const size_t slash = program.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"" : program.substr(0, slash + 1);
}

std::wstring Serialize(const Registration& r) {
  return r.binary_path + kFieldSeparator + r.display_name + kFieldSeparator + r.account + kFieldSeparator +
         std::to_wstring(r.start_type) + kFieldSeparator + std::to_wstring(r.error_control) + kFieldSeparator +
         (r.running ? L"1" : L"0");
}

bool Deserialize(const std::wstring& text, Registration& r) {
  std::vector<std::wstring> fields;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(kFieldSeparator, start);
    fields.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  if (fields.size() != 6 || fields[0].empty()) return false;
  r.binary_path = fields[0];
  r.display_name = fields[1];
  r.account = fields[2];
  r.start_type = wcstoul(fields[3].c_str(), nullptr, 10);
  r.error_control = wcstoul(fields[4].c_str(), nullptr, 10);
  r.running = fields[5] == L"1";
  return true;
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Waits for a stop already asked: the package's StopServices asks just
// before TakeOver (and on Windows waits itself). Asking again while a stop
// is pending is refused, and Wine's control manager then loses track of the
// service. The last state seen goes into `state`.
bool WaitForStop(SC_HANDLE service, DWORD& state) {
  for (DWORD waited = 0;; waited += kStopPollMs) {
    SERVICE_STATUS status{};
    state = QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
    if (state == SERVICE_STOPPED) return true;
    if (waited >= kStopWaitMs) return false;
    Sleep(kStopPollMs);
  }
}

// Stops a service nobody asked yet (the rollback's own), once, and waits.
bool StopAndWait(SC_HANDLE service, DWORD& state) {
  SERVICE_STATUS status{};
  if (QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING)
    ControlService(service, SERVICE_CONTROL_STOP, &status);
  return WaitForStop(service, state);
}

// Whether TakeOver removed the registration it found, for its rollback
// alone: volatile, so a restart forgets it.
constexpr wchar_t kMarkerKey[] = L"Software\\TAV\\TavSrvBackupSetup";

void MarkTakenOver() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMarkerKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  const DWORD one = 1;
  RegSetValueExW(key, L"TakenOver", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
  RegCloseKey(key);
}

// True once, when TakeOver had removed the registration.
bool TakeTakenOverMark() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMarkerKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD value = 0, size = sizeof(value);
  const bool marked = RegQueryValueExW(key, L"TakenOver", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
                          ERROR_SUCCESS && value == 1;
  RegCloseKey(key);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kMarkerKey);
  return marked;
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall FindRegistration(MSIHANDLE install) {
  // A mark an earlier, successful install left is not this install's.
  TakeTakenOverMark();
  const std::wstring given = Property(install, L"INSTALLDIR");
  ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  ScHandle service(manager ? OpenServiceW(manager.get(), kServiceName, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS)
                           : nullptr);
  Registration found;
  const bool installed = !Property(install, L"Installed").empty();
  if (service && ReadRegistration(service.get(), found)) {
    const std::wstring folder = ProgramFolder(found.binary_path);
    Log(install, L"TavSrvBackup is registered already (" + found.binary_path + L", " +
                     (found.running ? L"running" : L"not running") + L")" +
                     (installed ? L"" : L": the package takes it over"));
    if (!installed) {
      MsiSetPropertyW(install, L"TAKEOVER", L"1");
      MsiSetPropertyW(install, L"TAKEOVERDATA", Serialize(found).c_str());
    }
    if (given.empty() && !folder.empty()) {
      MsiSetPropertyW(install, L"INSTALLDIR", folder.c_str());
      Log(install, L"Installing into the folder of the registered program: " + folder);
    }
  } else {
    Log(install, L"TavSrvBackup is not registered yet");
  }
  if (!given.empty()) {
    std::wstring folder = given;
    if (folder.back() != L'\\') folder += L'\\';
    if (!FileExists(folder + L"backup_vostrani.exe"))
      Log(install, L"Warning: INSTALLDIR " + folder +
                       L" holds no backup_vostrani.exe; the service launches nothing until it is put there");
  }
  return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall CheckServidorBackup(MSIHANDLE install) {
  // Trimmed as the service trims what it reads.
  const std::wstring value = core::Trim(Property(install, L"SERVIDORBACKUP"));
  if (value.empty()) return ERROR_SUCCESS;
  try {
    backup::UrlHost(value);
  } catch (const std::exception& e) {
    Log(install, core::ExceptionMessage(e) + L": SERVIDORBACKUP refused, nothing installed");
    return ERROR_INSTALL_FAILURE;
  }
  Log(install, L"SERVIDORBACKUP \"" + value + L"\" is a host the service accepts");
  return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall KeepServidorBackup(MSIHANDLE install) {
  if (!Property(install, L"SERVIDORBACKUP").empty()) return ERROR_SUCCESS;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
    return ERROR_SUCCESS;
  wchar_t text[512] = L"";
  DWORD size = sizeof(text) - sizeof(wchar_t), type = 0;
  const LONG read = RegQueryValueExW(key, L"ServidorBackup", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || !text[0]) return ERROR_SUCCESS;
  text[size / sizeof(wchar_t)] = L'\0';
  MsiSetPropertyW(install, L"SERVIDORBACKUP", text);
  Log(install, std::wstring(L"SERVIDORBACKUP not given: the machine's \"") + text + L"\" is kept");
  return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall TakeOver(MSIHANDLE install) {
  ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) {
    Log(install, L"The control manager cannot be opened: error " + std::to_wstring(GetLastError()));
    return ERROR_INSTALL_FAILURE;
  }
  ScHandle service(OpenServiceW(manager.get(), kServiceName, SERVICE_ALL_ACCESS));
  if (!service) return ERROR_SUCCESS;  // gone already (an older package removed it)
  DWORD state = 0;
  if (!WaitForStop(service.get(), state)) {
    Log(install, L"TavSrvBackup did not stop within 30 seconds (state " + std::to_wstring(state) +
                     L"): it is left registered and running, and nothing is installed");
    return ERROR_INSTALL_FAILURE;
  }
  if (!DeleteService(service.get())) {
    Log(install, L"The registration found cannot be removed: error " + std::to_wstring(GetLastError()));
    return ERROR_INSTALL_FAILURE;
  }
  MarkTakenOver();
  Log(install, L"The registration found is stopped and removed; the package registers the service again");
  return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall RestoreRegistration(MSIHANDLE install) {
  Registration old;
  if (!Deserialize(Property(install, L"CustomActionData"), old)) return ERROR_SUCCESS;
  // A registration TakeOver did not remove is the one found: left alone.
  if (!TakeTakenOverMark()) {
    Log(install, L"The registration found was not changed");
    return ERROR_SUCCESS;
  }
  ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return ERROR_SUCCESS;
  // The one this install registered in its place goes first.
  if (ScHandle ours(OpenServiceW(manager.get(), kServiceName, SERVICE_ALL_ACCESS)); ours) {
    DWORD state = 0;
    StopAndWait(ours.get(), state);
    DeleteService(ours.get());
  }
  ScHandle service(CreateServiceW(manager.get(), kServiceName, old.display_name.c_str(), SERVICE_ALL_ACCESS,
                                  SERVICE_WIN32_OWN_PROCESS, old.start_type, old.error_control,
                                  old.binary_path.c_str(), nullptr, nullptr, nullptr,
                                  old.account.empty() || core::SameTextIgnoringCase(old.account, L"LocalSystem")
                                      ? nullptr
                                      : old.account.c_str(),
                                  nullptr));
  if (!service) {
    Log(install, L"The registration found cannot be restored: error " + std::to_wstring(GetLastError()));
    return ERROR_SUCCESS;
  }
  if (old.running) StartServiceW(service.get(), 0, nullptr);
  Log(install, L"The registration found is restored" + std::wstring(old.running ? L" and started" : L""));
  return ERROR_SUCCESS;
}
