// platform/clock.h on clock_gettime and localtime_r.
#include <sys/time.h>
#include <time.h>
#include "platform/clock.h"


namespace platform::posix {

class PosixClock : public Clock {
 public:
  LocalTime local_now() override;
  uint64_t monotonic_ms() override;
};

// Takes the wall-clock time and splits it into local calendar fields with localtime_r. Struct tm
// counts years from 1900 and months from 0, hence the +1900 and +1, so tm_mon 0 becomes month 1.
LocalTime PosixClock::local_now() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm parts {};
  localtime_r(&now.tv_sec, &parts);
  LocalTime t;
  t.year = static_cast<uint16_t>(parts.tm_year + 1900);
  t.month = static_cast<uint16_t>(parts.tm_mon + 1);
  t.day = static_cast<uint16_t>(parts.tm_mday);
  t.hour = static_cast<uint16_t>(parts.tm_hour);
  t.minute = static_cast<uint16_t>(parts.tm_min);
  t.second = static_cast<uint16_t>(parts.tm_sec);
  // Nanoseconds to milliseconds, truncated: 999,999,999 ns gives 999.
  t.millisecond = static_cast<uint16_t>(now.tv_nsec / 1000000);
  return t;
}

uint64_t PosixClock::monotonic_ms() {
  struct timespec now {};
  // The monotonic clock does not jump when the wall clock is set, so intervals stay right. For
  // example, 3 s and 500,000,000 ns give 3500.
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

Clock& clock() {
  static PosixClock instance;
  return instance;
}

}  // namespace platform::posix
