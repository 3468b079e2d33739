#pragma once
// The schedule's hour arithmetic, one home for the tick, the catch-up and
// "/STATUS": which hour a moment falls in, when an hour begins, the next
// enabled hour and the one a catch-up makes up.
#include <array>
#include <optional>

#include "base/dates.h"

namespace backup {

using EnabledHours = std::array<bool, 24>;

// The hour of the day (0 to 23) of a local time.
int HourOf(base::TDateTime when);
// The moment hour `hour` begins on the date of `day`.
base::TDateTime HourBegins(base::TDateTime day, int hour);

// The first enabled hour from `now` on (this hour included), today or tomorrow.
std::optional<base::TDateTime> NextScheduledLaunch(const EnabledHours& hours, base::TDateTime now);

// The start of the hour a catch-up makes up at `now`: the latest enabled
// hour before this one when this hour is not enabled and no launch began
// since that hour did. None otherwise: an enabled current hour has its own
// launch, and one run makes up any number of missed hours. A launch later
// than `now` (a clock that ran ahead and was put right) tells nothing and
// counts as none, so it cannot hold off every catch-up until its date.
std::optional<base::TDateTime> MissedHour(const EnabledHours& hours, base::TDateTime now,
                                          base::TDateTime lastLaunch);

}  // namespace backup
