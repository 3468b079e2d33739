#include "backup/schedule.h"

#include <cwchar>

#include "backup/launch_offset.h"
#include "backup/stored_names.h"
#include "backup/settings_reading.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/thread_checker.h"
#include "core/text.h"
#include "platform/host.h"
#include "platform/locale.h"
#include "platform/process_info.h"

namespace backup {

bool ServiceEnabled = false;
std::array<THourSlot, 24> HourSlots{};
bool CatchUpMissed = false;
base::TDateTime LaunchRecordedAtStart = 0;
base::TDateTime LaunchOnDemand = 0;
bool RecordRuns = false;
uint32_t LaunchOffset = 0;
base::TDateTime ScheduleLoadedAt = 0;
const std::array<std::wstring, 9> DayNames = {
    L"",       L"Domingo", L"Segunda", L"Ter\u00E7a",   L"Quarta",
    L"Quinta", L"Sexta",   L"S\u00E1bado", L"Todo Dia"};

namespace {

core::ThreadChecker schedule_owner;

constexpr wchar_t kEveryDay[] = L"Todo Dia";

void NoteSource(const SettingsReader& reader, ScheduleReading& load, const std::wstring& name) {
  if (reader.last_from_policy()) load.from_policy.insert(name);
}

void LoadHours(SettingsReader& reader, ScheduleReading& load, ScheduleAccess access) {
  reader.OpenHours(access == ScheduleAccess::Service);
  for (int h = 0; h < 24; ++h) {
    load.slots[h].Hour = h;
    load.slots[h].Enabled = reader.ReadBool(HourValueName(h));
    NoteSource(reader, load, HourValueName(h));
    load.slots[h].Ran = false;
  }
}

// Read as a number like its neighbours; a value outside 0 to 59 fails the
// start rather than being cut to fit.
int CheckedMaxDelay(int32_t minutes) {
  if (minutes < 0 || minutes > kMaxDelayLimitMinutes)
    throw core::Exception(core::Format(L"Invalid value for '%s': %d (0 to 59 minutes)",
                                       {std::wstring(kMaxDelayValue), static_cast<int64_t>(minutes)}));
  return minutes;
}

std::wstring FirstThreeUpper(const std::wstring& text) { return core::UpperCaseAscii(text.substr(0, 3)); }

bool EntryApplies(int entry, const std::wstring& todayName) {
  static const std::array<std::wstring, 9> entry_names = [] {
    std::array<std::wstring, 9> names;
    for (int i = 1; i <= 8; ++i) names[i] = FirstThreeUpper(DayNames[i]);
    return names;
  }();
  return DayNames[entry] == kEveryDay || entry_names[entry] == todayName;
}

// The one way a scheduled run starts, in its hour or made up: the timer
// disarmed around the launch, the slot stamped with the date it ran for.
void LaunchSlot(const ScheduleTickHooks& hooks, THourSlot& slot, base::TDateTime ranFor,
                const std::function<bool()>& launch) {
  hooks.set_timer_enabled(false);
  slot.Ran = launch();
  slot.LastRunDate = base::DateOf(ranFor);
  hooks.set_timer_enabled(true);
}

std::wstring TodayName(base::TDateTime now) {
  return FirstThreeUpper(platform::host().locale->short_day_name(base::DayOfWeek(now)));
}

// Launches the first due slot, if any, for one applying entry; tells
// whether it launched. The stamp is the date the launch started on: a
// launch that ends after midnight must not cost that hour its run on the
// next day.
bool RunFirstDueSlot(const ScheduleTickHooks& hooks, base::TDateTime now) {
  const int hour = HourOf(now);
  for (THourSlot& slot : HourSlots) {
    if (!slot.Enabled || slot.Hour != hour || base::DateOf(now) == slot.LastRunDate) continue;
    // The slot is marked only by its launch, so a later tick still finds it.
    if (!ScheduledLaunchDue(now, LaunchOffset)) return false;
    LaunchSlot(hooks, slot, now, hooks.run_scheduled_backup);
    return true;
  }
  return false;
}

// The latest launch up to `now` that no slot records: the run log's from
// before the start, or a run started on demand. One later than now (a clock
// put back) tells nothing.
base::TDateTime LatestUnslottedLaunch(base::TDateTime now) {
  base::TDateTime latest = 0;
  for (base::TDateTime launch : {LaunchRecordedAtStart, LaunchOnDemand})
    if (launch <= now && launch > latest) latest = launch;
  return latest;
}

// Launches the run a missed hour is owed and stamps that hour with its own
// date. A launch of this process since the hour began stamped it so: the
// slot, the run log's record from before the start, or a run on demand
// settles it.
void CatchUpMissedRun(const ScheduleTickHooks& hooks) {
  const base::TDateTime now = base::Now();
  if (!CatchUpDue(now, ScheduleLoadedAt, LaunchOffset)) return;
  const std::optional<base::TDateTime> missed =
      MissedHour(EnabledHoursOf(HourSlots), now, LatestUnslottedLaunch(now));
  if (!missed) return;
  THourSlot& slot = HourSlots[HourOf(*missed)];
  if (slot.LastRunDate == base::DateOf(*missed)) return;
  const auto launch = [&hooks, made_up = *missed] {
    return hooks.run_catch_up_backup ? hooks.run_catch_up_backup(made_up) : hooks.run_scheduled_backup();
  };
  LaunchSlot(hooks, slot, *missed, launch);
}

}  // namespace

EnabledHours EnabledHoursOf(const std::array<THourSlot, 24>& slots) {
  EnabledHours hours{};
  for (int h = 0; h < 24; ++h) hours[h] = slots[h].Enabled;
  return hours;
}

std::wstring HourValueName(int hour) {
  wchar_t name[8];
  std::swprintf(name, 8, L"%02d:00", hour);
  return name;
}

void ClaimScheduleForThisThread() { schedule_owner.Claim(); }
void ReleaseSchedule() { schedule_owner.Release(); }

void LoadSchedule() {
  schedule_owner.Check("LoadSchedule");
  ScheduleReading load{ServiceEnabled, HourSlots};
  ReadSchedule(load, ScheduleAccess::Service);
  if (!load.key_found) return;
  CatchUpMissed = load.catch_up;
  RecordRuns = load.record_runs;
  LaunchOffset = LaunchOffsetSeconds(platform::host().process->computer_name(), load.max_delay_minutes);
  ScheduleLoadedAt = base::Now();
}

void ReadSchedule(ScheduleReading& load, ScheduleAccess access) {
  SettingsReader reader(access == ScheduleAccess::Service ? platform::kKeyAllAccess : platform::kKeyRead);
  if (!reader.OpenMain()) return;
  // Without a settings key, a policy that does not set the switch leaves
  // the service off, as a missing key always did, without reading on.
  if (!reader.settings_found() && !reader.PolicySets(kSwitchValue)) return;
  load.key_found = true;
  load.policy_found = reader.policy_found();
  load.switch_value = reader.ReadStoredString(kSwitchValue);
  NoteSource(reader, load, kSwitchValue);
  load.enabled = load.switch_value == L"S";
  for (int i = 1; i <= 8; ++i) {
    if (reader.ReadBool(DayNames[i])) load.any_day = true;
    NoteSource(reader, load, DayNames[i]);
  }
  // Optional, unlike its neighbours; read before the hours move the
  // reader to their key.
  load.catch_up = reader.ReadOptionalBool(kCatchUpValue);
  NoteSource(reader, load, kCatchUpValue);
  load.record_runs = reader.ReadOptionalBool(kRecordRunsValue);
  NoteSource(reader, load, kRecordRunsValue);
  load.max_delay_minutes = CheckedMaxDelay(reader.ReadOptionalInteger(kMaxDelayValue).value_or(0));
  NoteSource(reader, load, kMaxDelayValue);
  if (load.any_day) LoadHours(reader, load, access);
  reader.Close();
}

void ScheduleTick(const ScheduleTickHooks& hooks) {
  schedule_owner.Check("ScheduleTick");
  // Read again only after a launch, which may have run past midnight.
  base::TDateTime now = base::Now();
  std::wstring todayName = TodayName(now);
  for (int i = 1; i <= 8; ++i) {
    if (!EntryApplies(i, todayName) || !RunFirstDueSlot(hooks, now)) continue;
    now = base::Now();
    todayName = TodayName(now);
  }
  if (CatchUpMissed) CatchUpMissedRun(hooks);
}

}  // namespace backup
