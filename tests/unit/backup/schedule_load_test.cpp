/*
 * Checks how LoadSchedule turns registry values into ServiceEnabled, CatchUpMissed and the 24
 * HourSlots, with an in-memory registry put in the host's place for each test. The helpers first
 * write every weekday and hour value as DWORD 0 and then set the chosen ones to 1, so each test
 * starts from a full, readable configuration. LoadFailure gives the message a failed load reports,
 * and the tests expect an empty string from a load that succeeds. SetUp resets ServiceEnabled and
 * HourSlots because they are shared state that persists from one test to the next.
 */
#include <gtest/gtest.h>

#include <functional>

#include "backup/schedule.h"
#include "platform/host.h"
#include "platform/sim/registry_keys.h"
#include "support/failure.h"

using namespace backup;
using platform::reg_dword;
using platform::reg_string;

namespace {

// The main settings key, which holds SERVICO, the weekday values, RecuperarPerdidos and
// ServidorBackup.
const std::wstring kMain = L"Software\\Tav7Backup";
// Subkey with one DWORD per hour named "HH:00"; a load with no weekday on must not create it.
const std::wstring kHours = L"Software\\Tav7Backup\\Horarios";
// The registry value names as the configuration tools write them, Sunday
// first; spelt out here, not taken from the code under test.
const wchar_t* const kWeekdayValues[9] = {nullptr,      L"Domingo", L"Segunda",      L"Ter\u00E7a", L"Quarta",
                                          L"Quinta",    L"Sexta",   L"S\u00E1bado", L"Todo Dia"};

// `use` is declared after `registry`, so the override points at an object that is already built
// and is undone before that object is destroyed.
class ScheduleLoad : public testing::Test {
 protected:
  platform::sim::MemoryRegistryKeys registry;
  platform::ScopedOverride<platform::RegistryKeys> use{&platform::Host::registry_keys, &registry};

  void SetUp() override {
    ServiceEnabled = false;
    HourSlots = {};
  }
  void Weekdays(std::initializer_list<int> trueOnes) {
    for (int i = 1; i <= 8; ++i) registry.set(kMain, kWeekdayValues[i], reg_dword(0));
    for (int i : trueOnes) registry.set(kMain, kWeekdayValues[i], reg_dword(1));
  }
  // All 24 names are zero-padded, so hour 7 is written as "07:00"; the one-digit case below shows
  // the load looks up that exact form.
  void Hours(std::initializer_list<int> enabled) {
    wchar_t name[8];
    for (int h = 0; h < 24; ++h) {
      // "%02d:00" for hours 0 to 23 is five characters plus the terminator, which fits in the
      // buffer of 8.
      std::swprintf(name, 8, L"%02d:00", h);
      registry.set(kHours, name, reg_dword(0));
    }
    for (int h : enabled) {
      std::swprintf(name, 8, L"%02d:00", h);
      registry.set(kHours, name, reg_dword(1));
    }
  }
  static std::wstring LoadFailure() { return testing_support::FailureMessage(LoadSchedule); }
};

}  // namespace

// Only the exact string "S" turns the service on. Lowercase, a trailing blank, empty, missing and
// "N" all leave it off.
TEST_F(ScheduleLoad, SwitchIsOnOnlyForExactlyS) {
  struct Case { std::optional<std::wstring> value; bool enabled; } cases[] = {
      {L"S", true}, {L"s", false}, {L"S ", false}, {L"", false}, {std::nullopt, false}, {L"N", false},
  };
  for (const auto& c : cases) {
    // Cleared for each case so a value from the previous case cannot leak in; the weekdays are
    // written again so the load does not fail on a missing one.
    registry.clear();
    Weekdays({});
    if (c.value) registry.set(kMain, L"SERVICO", reg_string(*c.value));
    // Preset to the opposite of the expected result, so the check fails if LoadSchedule leaves the
    // flag untouched.
    ServiceEnabled = !c.enabled;
    LoadSchedule();
    // Copying each element is enough to print these ASCII values; an absent value prints
    // "missing".
    EXPECT_EQ(ServiceEnabled, c.enabled) << (c.value ? std::string(c.value->begin(), c.value->end()) : "missing");
  }
}

// One true weekday is enough for all 24 hour values to be read. Each slot gets its index as Hour
// and its Enabled from its own value, here true only for 0, 14 and 23.
TEST_F(ScheduleLoad, AnyTrueWeekdayLoadsEveryHour) {
  registry.set(kMain, L"SERVICO", reg_string(L"S"));
  Weekdays({1});  // Domingo only
  Hours({0, 14, 23});
  LoadSchedule();
  EXPECT_TRUE(ServiceEnabled);
  for (int h = 0; h < 24; ++h) {
    EXPECT_EQ(HourSlots[h].Hour, h);
    EXPECT_EQ(HourSlots[h].Enabled, h == 0 || h == 14 || h == 23) << h;
  }
}

// With every weekday false the hours are not reloaded at all: a slot enabled before the load stays
// enabled, and the Horarios key is never created.
TEST_F(ScheduleLoad, AllWeekdaysFalseLeavesHoursAloneAndDoesNotCreateTheKey) {
  registry.set(kMain, L"SERVICO", reg_string(L"S"));
  Weekdays({});
  HourSlots[5].Enabled = true;  // from an earlier start
  LoadSchedule();
  EXPECT_TRUE(ServiceEnabled);
  EXPECT_TRUE(HourSlots[5].Enabled);
  EXPECT_FALSE(registry.key_exists(kHours));
}

// Without the main key the load reports no failure and changes nothing, not even a ServiceEnabled
// that was already true.
TEST_F(ScheduleLoad, MissingMainKeyKeepsEverything) {
  ServiceEnabled = true;
  HourSlots[3].Enabled = true;
  EXPECT_EQ(LoadFailure(), L"");
  EXPECT_TRUE(ServiceEnabled);
  EXPECT_TRUE(HourSlots[3].Enabled);
}

// Reloading keeps each slot's LastRunDate exactly as it was but sets Ran back to false.
TEST_F(ScheduleLoad, LoadKeepsLastRunDatesButClearsRan) {
  registry.set(kMain, L"SERVICO", reg_string(L"S"));
  Weekdays({8});
  Hours({14});
  HourSlots[14].LastRunDate = 42454;
  HourSlots[14].Ran = true;
  LoadSchedule();
  EXPECT_EQ(HourSlots[14].LastRunDate, 42454);
  EXPECT_FALSE(HourSlots[14].Ran);
}

// Each bad value fails the load with a message that names the value as written, accented name
// included.
TEST_F(ScheduleLoad, BadValuesFailNamingTheValue) {
  struct Case {
    const char* what;
    std::function<void(platform::sim::MemoryRegistryKeys&)> arrange;
    std::wstring message;
  } cases[] = {
      {"weekday missing", [](platform::sim::MemoryRegistryKeys& r) { r.remove_value(kMain, L"Domingo"); },
       L"Failed to get data for 'Domingo'"},
      {"accented weekday of wrong type",
       [](platform::sim::MemoryRegistryKeys& r) { r.set(kMain, L"Ter\u00E7a", reg_string(L"1")); },
       L"Invalid data type for 'Ter\u00E7a'"},
      {"one-digit hour name",
       [](platform::sim::MemoryRegistryKeys& r) {
         // The padded name is replaced by an unpadded one. The load still asks for "07:00" and so
         // reports it missing.
         r.remove_value(kHours, L"07:00");
         r.set(kHours, L"7:00", reg_dword(1));
       },
       L"Failed to get data for '07:00'"},
      {"switch of wrong type", [](platform::sim::MemoryRegistryKeys& r) { r.set(kMain, L"SERVICO", reg_dword(1)); },
       L"Invalid data type for 'SERVICO'"},
      {"catch-up of wrong type",
       [](platform::sim::MemoryRegistryKeys& r) { r.set(kMain, L"RecuperarPerdidos", reg_string(L"1")); },
       L"Invalid data type for 'RecuperarPerdidos'"},
  };
  for (const auto& c : cases) {
    registry.clear();
    // Each case starts from a configuration that loads cleanly, so only that case's change can
    // cause the failure.
    registry.set(kMain, L"SERVICO", reg_string(L"S"));
    Weekdays({1});
    Hours({});
    c.arrange(registry);
    EXPECT_EQ(LoadFailure(), c.message) << c.what;
  }
}

// RecuperarPerdidos is optional. Missing or 0 leaves CatchUpMissed off, any non-zero DWORD such as
// 1 or 7 turns it on, and in every case the hours still load.
TEST_F(ScheduleLoad, CatchUpIsOnOnlyForANonZeroValueAndOptional) {
  struct Case { const char* what; std::optional<uint32_t> value; bool on; } cases[] = {
      {"missing", std::nullopt, false}, {"0", 0, false}, {"1", 1, true}, {"7", 7, true},
  };
  for (const auto& c : cases) {
    registry.clear();
    registry.set(kMain, L"SERVICO", reg_string(L"S"));
    Weekdays({8});
    Hours({9});
    if (c.value) registry.set(kMain, L"RecuperarPerdidos", reg_dword(*c.value));
    // Preset to the opposite of the expected value so the check proves the load wrote it.
    CatchUpMissed = !c.on;
    EXPECT_EQ(LoadFailure(), L"") << c.what;
    EXPECT_EQ(CatchUpMissed, c.on) << c.what;
    EXPECT_TRUE(HourSlots[9].Enabled) << c.what;
  }
  // A later start that finds no key keeps it, as it keeps the rest.
  registry.clear();
  CatchUpMissed = true;
  LoadSchedule();
  EXPECT_TRUE(CatchUpMissed);
  // Restored because SetUp does not reset CatchUpMissed and other tests share it.
  CatchUpMissed = false;
}

// Creating the Horarios key is made to fail from its first call onward. The load then reads the
// hour values from the main key, which has no "00:00", so the failure names the first hour.
TEST_F(ScheduleLoad, HoursKeyThatCannotBeCreatedSendsReadsToTheMainKey) {
  registry.set(kMain, L"SERVICO", reg_string(L"S"));
  Weekdays({2});
  registry.faults.Fail("create_key", 1, 5, platform::sim::FaultPlan::Repeat::FromThenOn);
  EXPECT_EQ(LoadFailure(), L"Failed to get data for '00:00'");
}
