#pragma once
// Threads: the schedule state below is process-wide and has no lock. Load
// and tick run on the service thread once the service has started (before
// that, on the thread that starts it); nothing else may touch the state.
// Debug builds abort when another thread loads or ticks while it is claimed.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "backup/schedule_hours.h"
#include "base/dates.h"

namespace backup {

struct THourSlot {
  double Hour = 0;
  bool Ran = false;  // outcome of the slot's latest launch; nothing reads it
  bool Enabled = false;
  base::TDateTime LastRunDate = 0;  // never today at process start
};

// Process-wide; touched only on the service thread once the service runs.
extern bool ServiceEnabled;
extern std::array<THourSlot, 24> HourSlots;
// "RecuperarPerdidos": make up one scheduled run missed while the machine
// was off or asleep. Off unless a load finds it non-zero.
extern bool CatchUpMissed;
// The latest scheduled launch the run log recorded when the service started
// (launches before this process); 0 for none. This process's own launches
// are its slots' LastRunDate, and runs on demand are LaunchOnDemand.
extern base::TDateTime LaunchRecordedAtStart;
// When this process last started a run on demand (control 128); 0 for none.
// It marks no hour but counts as a launch for the catch-up.
extern base::TDateTime LaunchOnDemand;
// "RegistrarExecucoes": write an entry for each run. Off unless a load
// finds it non-zero.
extern bool RecordRuns;
// Seconds into an enabled hour before this machine's scheduled launch, and
// after the start before a catch-up ("AtrasoMaximo"); 0 for none.
extern uint32_t LaunchOffset;
// When the schedule was last loaded: the service's start.
extern base::TDateTime ScheduleLoadedAt;
// The service claims the state for its thread as it starts; its module
// releases it as it goes.
void ClaimScheduleForThisThread();
void ReleaseSchedule();
// Indexed 1 to 8; element 0 is unused.
extern const std::array<std::wstring, 9> DayNames;

// The registry value of an hour: "00:00" .. "23:00".
std::wstring HourValueName(int hour);

// Reads the switch and, when any weekday value is set, the hourly slots.
// Raises the registry reading failures unchanged.
void LoadSchedule();

// Where a load puts what it reads, and what it saw on the way.
struct ScheduleReading {
  ScheduleReading(bool& enabled, std::array<THourSlot, 24>& slots) : enabled(enabled), slots(slots) {}
  bool& enabled;
  std::array<THourSlot, 24>& slots;
  bool key_found = false;
  std::optional<std::wstring> switch_value;  // "SERVICO" as stored; none when missing
  bool any_day = false;
  bool catch_up = false;  // "RecuperarPerdidos" non-zero
  bool record_runs = false;    // "RegistrarExecucoes" non-zero
  int max_delay_minutes = 0;   // "AtrasoMaximo", 0 to 59
  bool policy_found = false;  // the group-policy key exists
  std::set<std::wstring> from_policy;  // names of the values group policy set
};

// Who loads: the service, with full access, creating the "Horarios" key
// when missing; or someone who only looks, which creates nothing.
enum class ScheduleAccess { Service, LookOnly };

// The load itself, into `load`; LoadSchedule is this for the service.
void ReadSchedule(ScheduleReading& load, ScheduleAccess access);

// What the tick needs from its module: the launch (true when the worker ran
// to its end; blocks until then) and the timer it disarms around it.
struct ScheduleTickHooks {
  std::function<bool()> run_scheduled_backup;
  std::function<void(bool)> set_timer_enabled;
  // A catch-up's launch, told the start of the hour it makes up; unset,
  // run_scheduled_backup launches it.
  std::function<bool(base::TDateTime missed)> run_catch_up_backup;
};

// One 10-second tick: launches the first due enabled slot of the current
// hour not yet run on today's date; then, with CatchUpMissed, the run a
// missed hour is owed.
void ScheduleTick(const ScheduleTickHooks& hooks);

// The hours the loaded slots enable.
EnabledHours EnabledHoursOf(const std::array<THourSlot, 24>& slots);

}  // namespace backup
