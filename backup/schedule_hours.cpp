/*
 * Finds hours in a table of 24 enabled flags by walking from the current hour, forward for the
 * next launch and backward for the one a catch-up makes up. The date moves by one day whenever the
 * walk wraps past midnight, and HourBegins turns a date and an hour into the moment that hour
 * starts.
 */
#include "backup/schedule_hours.h"

namespace backup {

int HourOf(base::TDateTime when) { return base::DecodeDateTime(when).hour; }

base::TDateTime HourBegins(base::TDateTime day, int hour) {
  return base::DateOf(day) + base::EncodeTime(hour, 0, 0, 0);
}

std::optional<base::TDateTime> NextScheduledLaunch(const EnabledHours& hours, base::TDateTime now) {
  const int hour = HourOf(now);
  for (int step = 0; step < 24; ++step) {
    const int h = (hour + step) % 24;
    // From 23:10 with only hour 2 enabled, step 3 gives h 2 and, since 23 + 3 >= 24, tomorrow at
    // 02:00.
    if (hours[h]) return HourBegins(now + (hour + step >= 24 ? 1 : 0), h);
  }
  return std::nullopt;
}

std::optional<base::TDateTime> MissedHour(const EnabledHours& hours, base::TDateTime now,
                                          base::TDateTime lastLaunch) {
  const int hour = HourOf(now);
  if (hours[hour]) return std::nullopt;
  if (lastLaunch > now) lastLaunch = 0;
  for (int step = 1; step < 24; ++step) {
    // From 01:30 with only hour 22 enabled, step 3 gives h 22 and, since 1 - 3 < 0, yesterday at
    // 22:00.
    const int h = (hour - step + 24) % 24;
    if (!hours[h]) continue;
    const base::TDateTime began = HourBegins(now - (hour - step < 0 ? 1 : 0), h);
    if (lastLaunch >= began) return std::nullopt;
    return began;
  }
  return std::nullopt;
}

}  // namespace backup
