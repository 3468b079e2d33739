/*
 * Drives ScheduleTick and two helpers, MissedHour and NextScheduledLaunch, with a fixed clock and
 * locale put in the host's place and hooks that record "launch", "disarm" and "arm" events instead
 * of starting anything. SetUp sets every slot's Hour and enables nothing, so each test enables
 * only the hours it needs. LaunchesAt sets the clock, runs one tick and counts the launches that
 * tick made. Tests that change CatchUpMissed or LaunchRecordedAtStart put them back at the end,
 * because SetUp does not reset them. A death test checks that only the thread that claimed the
 * schedule may tick it.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "backup/schedule.h"
#include "backup/schedule_hours.h"
#include "platform/host.h"
#include "support/fakes.h"

using namespace backup;
using testing_support::FixedClock;
using testing_support::FixedLocale;

namespace {

// Hour slots loaded as the registry would leave them; the launch and the
// timer are recorded, the clock and locale are chosen by each test.
class ScheduleTickTest : public testing::Test {
 protected:
  FixedClock clock;
  // pt-BR is the default; the locale test swaps in English to show that launches do not depend on
  // locale.
  FixedLocale locale = FixedLocale::BrazilianPortuguese();
  platform::ScopedOverride<platform::Clock> use_clock{&platform::Host::clock, &clock};
  platform::ScopedOverride<platform::Locale> use_locale{&platform::Host::locale, &locale};
  std::vector<std::string> events;
  // Runs inside the launch hook, so a test can move the clock while a launch is in progress.
  std::function<void()> during_launch = [] {};

  // The first hook stands for the launch and always reports success; the second receives the
  // timer's new on/off state.
  ScheduleTickHooks hooks{[this] {
                            events.push_back("launch");
                            during_launch();
                            return true;
                          },
                          [this](bool on) { events.push_back(on ? "arm" : "disarm"); }};

  // Each slot's Hour is set to its index, as a load would set it. Tests that loop over cases call
  // SetUp again to clear stamps between cases.
  void SetUp() override {
    HourSlots = {};
    for (int h = 0; h < 24; ++h) HourSlots[h].Hour = h;
  }
  void Enable(std::initializer_list<int> hours) {
    for (int h : hours) HourSlots[h].Enabled = true;
  }
  int LaunchesAt(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi) {
    clock.set(y, mo, d, h, mi);
    events.clear();
    ScheduleTick(hooks);
    // Only launches are counted; the disarm and arm events stay in `events` for tests that check
    // their order.
    return static_cast<int>(std::count(events.begin(), events.end(), "launch"));
  }
};

}  // namespace

// A slot runs at most once per date. 13:59 is too early; 14:00 runs with the timer disarmed around
// the launch; later ticks that hour, and at 15:00, do nothing; 14:30 the next day runs again
// because LastRunDate still holds the earlier date.
TEST_F(ScheduleTickTest, EnabledHourLaunchesOncePerDateAroundADisarmedTimer) {
  Enable({14});
  EXPECT_EQ(LaunchesAt(2026, 12, 9, 13, 59), 0);
  EXPECT_EQ(LaunchesAt(2026, 12, 9, 14, 0), 1);  // a Wednesday
  EXPECT_EQ(events, (std::vector<std::string>{"disarm", "launch", "arm"}));
  EXPECT_TRUE(HourSlots[14].Ran);
  EXPECT_EQ(LaunchesAt(2026, 12, 9, 14, 0), 0);
  EXPECT_EQ(LaunchesAt(2026, 12, 9, 14, 59), 0);
  EXPECT_EQ(LaunchesAt(2026, 12, 9, 15, 0), 0);
  EXPECT_EQ(LaunchesAt(2026, 12, 10, 14, 30), 1);  // the next day
}

// The first tick anywhere inside the enabled hour runs it, here at 14:35.
TEST_F(ScheduleTickTest, StartWithinAnEnabledHourLaunchesAtTheFirstTick) {
  Enable({14});
  EXPECT_EQ(LaunchesAt(2026, 12, 9, 14, 35), 1);
  // A restart of the service is a new process: the table starts over.
  HourSlots[14].LastRunDate = 0;
  // With the date stamp cleared, 14:40 on the same day runs again: only LastRunDate prevents a
  // repeat.
  EXPECT_EQ(LaunchesAt(2026, 12, 9, 14, 40), 1);
}

// Each slot keeps its own date. After 14 has run, moving the clock back to 09:10 runs 09 once, and
// returning to 14:20 does not run 14 again.
TEST_F(ScheduleTickTest, ClockSetBackIntoAnHourAlreadyRunDoesNotRunItAgain) {
  Enable({9, 14});
  EXPECT_EQ(LaunchesAt(2026, 12, 9, 14, 5), 1);
  EXPECT_EQ(LaunchesAt(2026, 12, 9, 9, 10), 1);  // 09 had not run today
  EXPECT_EQ(LaunchesAt(2026, 12, 9, 14, 20), 0);
}

TEST_F(ScheduleTickTest, EveryLocaleRunsEachEnabledHourOnce) {
  struct Case { const char* name; FixedLocale locale; } cases[] = {
      {"pt-BR", FixedLocale::BrazilianPortuguese()}, {"en", FixedLocale::English()}};
  for (auto& c : cases) {
    locale = c.locale;
    // Clears the slots and stamps left by the previous locale, whose last run was on the 12th.
    SetUp();
    Enable({8});
    for (int day = 6; day <= 12; ++day)  // every weekday, Sunday to Saturday
      EXPECT_EQ(LaunchesAt(2026, 12, static_cast<uint16_t>(day), 8, 0), 1) << c.name << " day " << day;
  }
}

// With nothing enabled a tick does not touch the timer either: no disarm or arm is recorded.
TEST_F(ScheduleTickTest, DisabledSlotsAndAnUnloadedTableNeverLaunch) {
  EXPECT_EQ(LaunchesAt(2026, 12, 9, 14, 0), 0);
  EXPECT_TRUE(events.empty());
}

// The launch hook moves the clock past midnight, so the run for 23 on the 9th ends on the 10th.
// Its stamp keeps the date the launch began, and the same tick then finds 00 due on the 10th,
// which gives two launches.
TEST_F(ScheduleTickTest, LaunchEndingAfterMidnightStampsTheDateItStartedOn) {
  Enable({0, 23});
  // Five seconds past midnight on the 10th, seen by the tick once the launch returns.
  during_launch = [this] { clock.set(2026, 12, 10, 0, 0, 5); };
  EXPECT_EQ(LaunchesAt(2026, 12, 9, 23, 59), 2);  // 23 on the 9th, then 00 is due on the 10th
  EXPECT_EQ(HourSlots[23].LastRunDate, base::EncodeDate(2026, 12, 9));
  during_launch = [] {};
  // Because 23 was stamped with the 9th, not the 10th, 23:00 on the 10th still runs.
  EXPECT_EQ(LaunchesAt(2026, 12, 10, 23, 0), 1);  // the later date still gets its 23:00 run
}

#if GTEST_HAS_DEATH_TEST && !defined(NDEBUG)
// Built only where death tests exist and NDEBUG is undefined. The threadsafe style runs the test
// again in the child process, so the claim is made there too before the tick aborts.
TEST(ScheduleThreadDeathTest, TickOffTheThreadThatClaimedTheScheduleAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  HourSlots = {};
  // The claiming thread ends at once but its claim stays, so this thread is not the owner when it
  // ticks.
  std::thread(ClaimScheduleForThisThread).join();
  EXPECT_DEATH(ScheduleTick({[] { return false; }, [](bool) {}}), "ScheduleTick touched off its owning thread");
  ReleaseSchedule();
  // After ReleaseSchedule, a tick with hooks that never launch runs on this thread without
  // aborting.
  ScheduleTick({[] { return false; }, [](bool) {}});  // released: any thread again
}
#endif

namespace {

// The time of one tick; seconds default to 0, so most ticks list only day, hour and minute.
struct At {
  uint16_t day, hour, minute, second = 0;
};
// One scenario, run once with CatchUpMissed on and once with it off; `on` and `off` give the
// expected launches at each tick.
struct CatchUpCase {
  const char* name;
  std::vector<int> hours;
  base::TDateTime recorded;  // the latest launch known at start; 0 for none
  std::vector<At> ticks;     // December 2026
  std::vector<int> on, off;  // launches per tick with the option on and off
};

}  // namespace

// The option changes nothing else: with it off every case keeps the
// launches of the written rule, tick for tick.
TEST_F(ScheduleTickTest, MissedHourIsMadeUpOnceAndOnlyWithTheOption) {
  // A launch recorded seven seconds into hour 9 on the 10th, the day before most ticks.
  const base::TDateTime yesterday9 = base::EncodeDate(2026, 12, 10) + base::EncodeTime(9, 0, 7, 0);
  // For example, "asleep across the hour": hour 9 is enabled and the last run was 09:00:07 on the
  // 10th. Ticks at 08:50 and 08:50:10 on the 11th find nothing missed. With the option on, the
  // tick at 10:20 makes up 09 once and the next tick does nothing; with it off, all four ticks do
  // nothing. So a catch-up can also happen long after the first tick.
  const CatchUpCase cases[] = {
      {"off over the hour, then started", {9}, yesterday9, {{11, 10, 20}, {11, 10, 20, 10}, {11, 10, 59}, {11, 11, 30}},
       {1, 0, 0, 0}, {0, 0, 0, 0}},
      {"nothing recorded", {9}, 0, {{11, 10, 20}, {11, 10, 20, 10}}, {1, 0}, {0, 0}},
      {"started within an enabled hour", {9, 10}, yesterday9, {{11, 10, 20}, {11, 10, 40}, {11, 11, 5}},
       {1, 0, 0}, {1, 0, 0}},
      {"asleep across the hour", {9}, yesterday9, {{11, 8, 50}, {11, 8, 50, 10}, {11, 10, 20}, {11, 10, 20, 10}},
       {0, 0, 1, 0}, {0, 0, 0, 0}},
      {"two missed hours", {8, 9}, base::EncodeDate(2026, 12, 10) + base::EncodeTime(8, 0, 5, 0),
       {{11, 10, 20}, {11, 10, 30}, {11, 12, 0}}, {1, 0, 0}, {0, 0, 0}},
      {"a launch recorded after the hour", {9}, base::EncodeDate(2026, 12, 11) + base::EncodeTime(9, 0, 7, 0),
       {{11, 10, 20}}, {0}, {0}},
      {"clock set back into a caught-up hour", {9}, yesterday9,
       {{11, 10, 20}, {11, 9, 30}, {11, 10, 20, 10}, {11, 8, 30}}, {1, 0, 0, 0}, {0, 1, 0, 0}},
      {"clock set back to a launch before a caught-up hour", {8, 9}, yesterday9,
       {{11, 10, 20}, {11, 8, 30}, {11, 10, 20, 10}}, {1, 1, 0}, {0, 1, 0}},
      {"missed before midnight", {23}, base::EncodeDate(2026, 12, 9) + base::EncodeTime(23, 0, 5, 0),
       {{11, 0, 30}, {11, 22, 59}, {11, 23, 0}}, {1, 0, 1}, {0, 0, 1}},
      // A clock that ran ahead and was put right: a launch later than now
      // tells nothing, the run log's or this process's own.
      {"a launch recorded tomorrow", {9}, base::EncodeDate(2026, 12, 12) + base::EncodeTime(9, 0, 7, 0),
       {{11, 10, 20}, {11, 10, 20, 10}}, {1, 0}, {0, 0}},
      {"launched on a day ahead, then the clock put back", {9}, yesterday9,
       {{12, 9, 30}, {11, 10, 20}, {11, 10, 20, 10}}, {1, 1, 0}, {1, 0, 0}},
  };
  for (const CatchUpCase& c : cases) {
    for (const bool option : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (option ? ", on" : ", off"));
      // Fresh slots for each run, so stamps from the run with the option on cannot change the run
      // with it off.
      SetUp();
      for (int h : c.hours) HourSlots[h].Enabled = true;
      CatchUpMissed = option;
      LaunchRecordedAtStart = c.recorded;
      std::vector<int> launches;
      for (const At& t : c.ticks) {
        clock.set(2026, 12, t.day, t.hour, t.minute, t.second);
        events.clear();
        ScheduleTick(hooks);
        launches.push_back(static_cast<int>(std::count(events.begin(), events.end(), "launch")));
        // A made-up launch must also be wrapped in disarm and arm, like a scheduled one.
        if (launches.back() == 1) {
          EXPECT_EQ(events, (std::vector<std::string>{"disarm", "launch", "arm"}));
        }
      }
      EXPECT_EQ(launches, option ? c.on : c.off);
    }
  }
  // Both are restored for later tests, because SetUp does not reset them.
  CatchUpMissed = false;
  LaunchRecordedAtStart = 0;
}

// A made-up hour is stamped with the date on which it was due. At 10:20 on the 11th, hour 9 is
// made up and stamped the 11th, while the older 8 is left alone. At 00:30 on the 11th, the missed
// 23 is stamped the 10th.
TEST_F(ScheduleTickTest, CatchUpMarksTheMadeUpHourOnItsOwnDate) {
  Enable({8, 9, 23});
  CatchUpMissed = true;
  LaunchRecordedAtStart = 0;
  EXPECT_EQ(LaunchesAt(2026, 12, 11, 10, 20), 1);
  EXPECT_EQ(HourSlots[9].LastRunDate, base::EncodeDate(2026, 12, 11));
  EXPECT_TRUE(HourSlots[9].Ran);
  EXPECT_EQ(HourSlots[8].LastRunDate, 0);  // the older missed hour is not run
  EXPECT_EQ(LaunchesAt(2026, 12, 11, 10, 30), 0);  // the made-up hour's stamp holds off a second one
  SetUp();
  Enable({23});
  LaunchRecordedAtStart = 0;
  EXPECT_EQ(LaunchesAt(2026, 12, 11, 0, 30), 1);
  EXPECT_EQ(HourSlots[23].LastRunDate, base::EncodeDate(2026, 12, 10));
  CatchUpMissed = false;
  LaunchRecordedAtStart = 0;
}

// MissedHour gives the start of the latest enabled hour before the current one, looking back into
// yesterday if needed. It gives nothing when the current hour is enabled, when no hour is enabled,
// or when a launch at or after that start is recorded. A recorded launch later than now is
// ignored.
TEST(MissedHour, TheLatestEnabledHourBeforeThisOneWithoutALaunchSince) {
  const base::TDateTime day = base::EncodeDate(2026, 12, 11);
  auto hours = [](std::initializer_list<int> on) {
    std::array<bool, 24> h{};
    for (int i : on) h[i] = true;
    return h;
  };
  // A time on the 11th, with whole minutes.
  auto at = [&](int h, int m) { return day + base::EncodeTime(h, m, 0, 0); };
  struct {
    const char* name;
    std::array<bool, 24> hours;
    base::TDateTime now, last;
    std::optional<base::TDateTime> missed;
  } cases[] = {
      {"none enabled", hours({}), at(10, 0), 0, std::nullopt},
      {"this hour enabled", hours({9, 10}), at(10, 30), 0, std::nullopt},
      {"earlier today", hours({3, 9}), at(10, 30), 0, at(9, 0)},
      {"yesterday", hours({22}), at(10, 30), 0, day - 1 + base::EncodeTime(22, 0, 0, 0)},
      {"a launch exactly as it began", hours({9}), at(10, 30), at(9, 0), std::nullopt},
      {"a launch just before it began", hours({9}), at(10, 30), at(9, 0) - base::EncodeTime(0, 0, 1, 0), at(9, 0)},
      {"the only hour is this one, run yesterday", hours({10}), at(10, 30), day - 1 + base::EncodeTime(10, 0, 0, 0),
       std::nullopt},
      // A clock that ran ahead and was put right: the record tells nothing.
      {"a launch later than now", hours({9}), at(10, 30), at(10, 31), at(9, 0)},
      {"a launch tomorrow", hours({9}), at(10, 30), day + 1 + base::EncodeTime(9, 0, 7, 0), at(9, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(MissedHour(c.hours, c.now, c.last), c.missed) << c.name;
}

// Gives the start of the first enabled hour from the current hour onward today, or else the first
// one tomorrow, or nothing when no hour is enabled. For example, hours {3, 13} at 14:00 give 03:00
// the next day, and the current hour still counts at 14:59.
TEST(NextScheduledLaunch, TheFirstEnabledHourFromThisOneOnTodayOrTomorrow) {
  struct Case {
    std::vector<int> hours;
    int hour, minute;
    std::optional<base::TDateTime> next;
  } cases[] = {
      {{14}, 14, 59, base::EncodeDate(2026, 3, 25) + base::EncodeTime(14, 0, 0, 0)},
      {{3, 15}, 14, 0, base::EncodeDate(2026, 3, 25) + base::EncodeTime(15, 0, 0, 0)},
      {{3, 13}, 14, 0, base::EncodeDate(2026, 3, 26) + base::EncodeTime(3, 0, 0, 0)},
      {{0}, 23, 30, base::EncodeDate(2026, 3, 26)},  // past midnight
      {{}, 14, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    std::array<bool, 24> hours{};
    for (int h : c.hours) hours[h] = true;
    const base::TDateTime now = base::EncodeDate(2026, 3, 25) + base::EncodeTime(c.hour, c.minute, 0, 0);
    EXPECT_EQ(NextScheduledLaunch(hours, now), c.next) << c.hour << ":" << c.minute;
  }
}
