#include "backup/schedule.h"

#include <cwchar>

#include "backup/stored_names.h"
#include "base/registry_accessor.h"
#include "core/thread_checker.h"
#include "core/text.h"
#include "platform/host.h"
#include "platform/locale.h"

namespace backup {

bool ServiceEnabled = false;
std::array<THourSlot, 24> HourSlots{};
bool CatchUpMissed = false;
base::TDateTime LaunchRecordedAtStart = 0;
const std::array<std::wstring, 9> DayNames = {
    L"",       L"Domingo", L"Segunda", L"Ter\u00E7a",   L"Quarta",
    L"Quinta", L"Sexta",   L"S\u00E1bado", L"Todo Dia"};

namespace {

core::ThreadChecker schedule_owner;

constexpr wchar_t kEveryDay[] = L"Todo Dia";
constexpr wchar_t kCatchUp[] = L"RecuperarPerdidos";

void LoadHours(base::RegistryAccessor& accessor, ScheduleReading& load, ScheduleAccess access) {
  // Outcome ignored: reads then hit the main key.
  accessor.OpenKey(L"\\" + HoursKey(), access == ScheduleAccess::Service);
  for (int h = 0; h < 24; ++h) {
    load.slots[h].Hour = h;
    load.slots[h].Enabled = accessor.ReadBool(HourValueName(h));
    load.slots[h].Ran = false;
  }
}

// A string value as stored, or none when it is missing; the reading rules
// (and their failures) stay those of ReadString.
std::optional<std::wstring> StoredString(base::RegistryAccessor& accessor, const std::wstring& name) {
  std::wstring text = accessor.ReadString(name);
  if (text.empty() && !accessor.ValueExists(name)) return std::nullopt;
  return text;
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
void LaunchSlot(const ScheduleTickHooks& hooks, THourSlot& slot, base::TDateTime ranFor) {
  hooks.set_timer_enabled(false);
  slot.Ran = hooks.run_scheduled_backup();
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
    LaunchSlot(hooks, slot, now);
    return true;
  }
  return false;
}

// Launches the run a missed hour is owed and stamps that hour with its own
// date. A launch of this process since the hour began stamped it so: the
// slot, or the run log's record from before the start, settles it.
void CatchUpMissedRun(const ScheduleTickHooks& hooks) {
  const std::optional<base::TDateTime> missed =
      MissedHour(EnabledHoursOf(HourSlots), base::Now(), LaunchRecordedAtStart);
  if (!missed) return;
  THourSlot& slot = HourSlots[HourOf(*missed)];
  if (slot.LastRunDate == base::DateOf(*missed)) return;
  LaunchSlot(hooks, slot, *missed);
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
  if (load.key_found) CatchUpMissed = load.catch_up;
}

void ReadSchedule(ScheduleReading& load, ScheduleAccess access) {
  base::RegistryAccessor accessor(access == ScheduleAccess::Service ? platform::kKeyAllAccess
                                                                    : platform::kKeyRead);
  if (!accessor.OpenKey(L"\\" + std::wstring(kSettingsKey), false)) return;
  load.key_found = true;
  load.switch_value = StoredString(accessor, L"SERVICO");
  load.enabled = load.switch_value == L"S";
  for (int i = 1; i <= 8; ++i)
    if (accessor.ReadBool(DayNames[i])) load.any_day = true;
  // Optional, unlike its neighbours; read before the hours move the
  // accessor to their key.
  load.catch_up = accessor.ValueExists(kCatchUp) && accessor.ReadBool(kCatchUp);
  if (load.any_day) LoadHours(accessor, load, access);
  accessor.CloseKey();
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
