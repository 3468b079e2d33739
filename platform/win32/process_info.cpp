// platform/process_info.h on kernel32 (module path, command line, priorities, Sleep).
#include <windows.h>

#include <vector>
#include "platform/process_info.h"


namespace platform::win32 {

class Win32ProcessInfo : public ProcessInfo {
 public:
  std::wstring executable_path() override;
  std::wstring command_line() override;
  std::wstring computer_name() override;
  void set_priority_class(PriorityClass priority) override;
  void sleep_ms(uint32_t milliseconds) override;
};

std::wstring Win32ProcessInfo::executable_path() {
  // Starts at MAX_PATH characters and doubles each time the name fills the whole buffer, for
  // example 260 then 520 then 1040. A result equal to the buffer size means the name was
  // truncated.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A count of 0 means the call failed, and the path is then empty.
    if (n == 0) return L"";
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(buffer.size() * 2);  // truncated: long path
  }
}

std::wstring Win32ProcessInfo::command_line() { return GetCommandLineW(); }

// The NetBIOS name, as administrators see it in the fleet's inventories.
std::wstring Win32ProcessInfo::computer_name() {
  // The buffer holds the longest NetBIOS name plus its null. On success, size is rewritten to the
  // length without the null, so the string takes the name exactly. On failure the result is empty.
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameW(name, &size) ? std::wstring(name, size) : std::wstring();
}

void Win32ProcessInfo::set_priority_class(PriorityClass priority) {
  static constexpr DWORD kClasses[] = {IDLE_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS, HIGH_PRIORITY_CLASS,
                                       REALTIME_PRIORITY_CLASS};
  // The enum's integer value indexes kClasses, so PriorityClass must list idle, normal, high and
  // realtime in that order. The result of SetPriorityClass is not reported.
  SetPriorityClass(GetCurrentProcess(), kClasses[static_cast<int>(priority)]);
}

void Win32ProcessInfo::sleep_ms(uint32_t milliseconds) { Sleep(milliseconds); }

ProcessInfo& process() {
  static Win32ProcessInfo instance;
  return instance;
}

}  // namespace platform::win32
