// platform/clock.h on the Win32 time functions (GetLocalTime, GetTickCount64).
#include <windows.h>
#include "platform/clock.h"


namespace platform::win32 {

class Win32Clock : public Clock {
 public:
  LocalTime local_now() override;
  uint64_t monotonic_ms() override;
};

LocalTime Win32Clock::local_now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  // The fields are passed by position, so LocalTime must declare its members in this same order.
  return LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

// GetTickCount64 counts milliseconds since boot and ignores clock changes, so intervals measured
// with it stay right when local time jumps.
uint64_t Win32Clock::monotonic_ms() { return GetTickCount64(); }

Clock& clock() {
  static Win32Clock instance;
  return instance;
}

}  // namespace platform::win32
