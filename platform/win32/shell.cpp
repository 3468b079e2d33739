// platform/shell.h on shell32 (ShellExecuteW), loaded when first needed.
// shell32 is the largest DLL the service would map, and only a launch needs
// it: it is loaded at the first launch. It is then kept, because
// ShellExecuteW may finish its work on a thread of its own after returning,
// and freeing the DLL under that thread would bring the service down.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <atomic>

#include "platform/win32/system_library.h"
#include "platform/win32/shell.h"

namespace platform::win32 {
namespace {

using ShellExecuteFn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
using ShellExecuteExFn = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);

DWORD LastErrorOr(DWORD fallback) {
  const DWORD error = GetLastError();
  return error ? error : fallback;
}

// The shell's entry, loaded once; a failed load is tried again at the next
// launch. Launches come from one worker at a time, and a second load would
// only add a reference.
template <class Fn>
core::Result<Fn> ShellEntry(std::atomic<Fn>& loaded, const char* name) {
  if (Fn entry = loaded.load()) return entry;
  HMODULE shell32 = LoadSystemLibrary(L"shell32.dll");
  if (!shell32) return core::Status::SystemError(LastErrorOr(ERROR_MOD_NOT_FOUND));
  auto entry = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(shell32, name)));
  if (!entry) return core::Status::SystemError(LastErrorOr(ERROR_PROC_NOT_FOUND));
  loaded.store(entry);
  return entry;
}

core::Result<ShellExecuteFn> ShellExecuteEntry() {
  static std::atomic<ShellExecuteFn> loaded{nullptr};
  return ShellEntry(loaded, "ShellExecuteW");
}

core::Result<ShellExecuteExFn> ShellExecuteExEntry() {
  static std::atomic<ShellExecuteExFn> loaded{nullptr};
  return ShellEntry(loaded, "ShellExecuteExW");
}

// ShellExecuteW may use COM on the calling thread (associations, shell
// extensions); Windows asks for it apartment-threaded with OLE1 DDE off.
// A thread that already has COM keeps it as it was.
class ComForTheShell {
 public:
  ComForTheShell() : initialised_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComForTheShell() {
    if (SUCCEEDED(initialised_)) CoUninitialize();
  }
  ComForTheShell(const ComForTheShell&) = delete;
  ComForTheShell& operator=(const ComForTheShell&) = delete;

 private:
  HRESULT initialised_;
};

}  // namespace

core::Status Win32Shell::start_hidden(const std::wstring& file, const std::wstring& parameters,
                              const std::wstring& directory) {
  SetLastError(0);
  const core::Result<ShellExecuteFn> shell_execute = ShellExecuteEntry();
  if (!shell_execute.ok()) return shell_execute.status();
  const ComForTheShell com;
  SetLastError(0);
  HINSTANCE result = shell_execute.value()(nullptr, L"open", file.c_str(), parameters.c_str(), directory.c_str(), SW_HIDE);
  const auto code = reinterpret_cast<INT_PTR>(result);
  if (code > 32) return core::Status::Ok();
  // Values up to 32 are errors; most equal the system error code itself.
  DWORD error = GetLastError();
  if (error == 0) error = code == 0 ? ERROR_NOT_ENOUGH_MEMORY : static_cast<DWORD>(code);
  return core::Status::SystemError(error);
}

// The same start through ShellExecuteExW, which can hand back the new
// process. The shell may start a program without one (through DDE, or an
// already running instance): then there is nothing to watch.
core::Result<StartedProgram> Win32Shell::start_hidden_watched(const std::wstring& file, const std::wstring& parameters,
                                                              const std::wstring& directory) {
  SetLastError(0);
  const core::Result<ShellExecuteExFn> shell_execute = ShellExecuteExEntry();
  if (!shell_execute.ok()) return shell_execute.status();
  const ComForTheShell com;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = parameters.c_str();
  info.lpDirectory = directory.c_str();
  info.nShow = SW_HIDE;
  SetLastError(0);
  if (!shell_execute.value()(&info)) return core::Status::SystemError(LastErrorOr(ERROR_FILE_NOT_FOUND));
  if (!info.hProcess) return StartedProgram{};
  return StartedProgram{reinterpret_cast<ProgramHandle>(info.hProcess), GetProcessId(info.hProcess)};
}

core::Result<std::optional<uint32_t>> Win32Shell::program_exit_code(ProgramHandle program) {
  const HANDLE process = reinterpret_cast<HANDLE>(program);
  // Waiting no time at all: a code of 259 (STILL_ACTIVE) is also a code a
  // program may end with, so the wait, not the code, says it still runs.
  const DWORD waited = WaitForSingleObject(process, 0);
  if (waited == WAIT_TIMEOUT) return std::optional<uint32_t>{};
  if (waited != WAIT_OBJECT_0) return core::Status::SystemError(LastErrorOr(ERROR_INVALID_HANDLE));
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return core::Status::SystemError(LastErrorOr(ERROR_INVALID_HANDLE));
  return std::optional<uint32_t>{code};
}

void Win32Shell::release_program(ProgramHandle program) {
  if (program) CloseHandle(reinterpret_cast<HANDLE>(program));
}

Shell& shell() {
  static Win32Shell instance;
  return instance;
}

}  // namespace platform::win32
