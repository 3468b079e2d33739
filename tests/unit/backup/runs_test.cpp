// Runs an administrator can see (entries), start now (control 128, "/RUN")
// and spread over a fleet (a per-machine offset), on the mock time.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "backup/USrvBackup.h"
#include "backup/launch_offset.h"
#include "backup/run_command.h"
#include "backup/run_entries.h"
#include "backup/schedule.h"
#include "base/ini_file.h"
#include "base/os_errors.h"
#include "core/utf.h"
#include "platform/host.h"
#include "platform/sim/connectivity.h"
#include "platform/sim/event_log.h"
#include "platform/sim/registry_keys.h"
#include "platform/sim/service_control.h"
#include "platform/sim/service_database.h"
#include "service/installation.h"
#include "service/service_status.h"
#include "support/fakes.h"
#include "support/mock_clock.h"
#include "support/service_states.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

using namespace backup;
using platform::reg_dword;
using platform::reg_string;
using testing_support::WaitUntil;

namespace {

using testing_support::kPaused;
using testing_support::kRunning;
const std::wstring kMain = L"Software\\Tav7Backup";
const std::wstring kHours = L"Software\\Tav7Backup\\Horarios";

// Programs that are only recorded; each ends when the test says so.
class ProgramsShell : public platform::Shell {
 public:
  struct Program {
    std::wstring parameters;
    bool watched = false;
    std::optional<uint32_t> exit_code;
    bool released = false;
  };
  platform::sim::FaultPlan faults{"start"};

  core::Status start_hidden(const std::wstring&, const std::wstring& parameters, const std::wstring&) override {
    if (core::Status planned = faults.Next("start"); !planned.ok()) return planned;
    std::lock_guard lock(mutex_);
    programs_.push_back({parameters, false});
    return core::Status::Ok();
  }
  core::Result<platform::StartedProgram> start_hidden_watched(const std::wstring&, const std::wstring& parameters,
                                                              const std::wstring&) override {
    if (core::Status planned = faults.Next("start"); !planned.ok()) return planned;
    std::lock_guard lock(mutex_);
    programs_.push_back({parameters, true});
    return platform::StartedProgram{programs_.size(), ProcessId(programs_.size() - 1)};
  }
  core::Result<std::optional<uint32_t>> program_exit_code(platform::ProgramHandle program) override {
    std::lock_guard lock(mutex_);
    return programs_.at(program - 1).exit_code;
  }
  void release_program(platform::ProgramHandle program) override {
    std::lock_guard lock(mutex_);
    programs_.at(program - 1).released = true;
  }

  static uint32_t ProcessId(size_t index) { return 4000 + static_cast<uint32_t>(index); }
  void End(size_t index, uint32_t code) {
    std::lock_guard lock(mutex_);
    programs_.at(index).exit_code = code;
  }
  std::vector<Program> programs() {
    std::lock_guard lock(mutex_);
    return programs_;
  }
  size_t launches() { return programs().size(); }

 private:
  std::mutex mutex_;
  std::vector<Program> programs_;
};

// The executable's place and the computer's name; the workers' pause
// returns at once unless a test holds it.
class Machine : public platform::ProcessInfo {
 public:
  std::wstring exe, name = L"CAIXA-07";
  std::wstring executable_path() override { return exe; }
  std::wstring computer_name() override { return name; }
  void set_priority_class(platform::PriorityClass) override {}
  void sleep_ms(uint32_t) override {
    std::unique_lock lock(mutex_);
    ++sleepers_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    --sleepers_;
  }
  void Hold() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool WaitForSleeper() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return sleepers_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  int sleepers_ = 0;
};

// The module run by the simulated control manager, hour 14 scheduled.
// Open to the table's trigger functions.
class Runs : public testing::Test {
 public:
  testing_support::TempDir dir{"tav runs"};
  Machine machine;
  testing_support::MockClock clock;
  ProgramsShell shell;
  testing_support::FixedLocale locale = testing_support::FixedLocale::BrazilianPortuguese();
  platform::sim::MemoryRegistryKeys registry;
  platform::sim::SimulatedServiceControl scm;
  platform::sim::RecordedEventLog log;
  platform::sim::SimulatedConnectivity network;
  platform::ScopedOverride<platform::ProcessInfo> use_machine{&platform::Host::process, &machine};
  platform::ScopedOverride<platform::Clock> use_clock{&platform::Host::clock, &clock};
  platform::ScopedOverride<platform::Locale> use_locale{&platform::Host::locale, &locale};
  platform::ScopedOverride<platform::RegistryKeys> use_registry{&platform::Host::registry_keys, &registry};
  platform::ScopedOverride<platform::ServiceControl> use_scm{&platform::Host::service_control, &scm};
  platform::ScopedOverride<platform::EventLog> use_log{&platform::Host::event_log, &log};
  platform::ScopedOverride<platform::Connectivity> use_network{&platform::Host::connectivity, &network};
  platform::ScopedOverride<platform::Shell> use_shell{&platform::Host::shell, &shell};
  std::unique_ptr<TTavSrvBackup> module;
  std::thread dispatcher;
  std::atomic<bool> dispatched{false};

  void SetUp() override {
    ResetSchedule();
    service::ProcessCheckPointMemory() = {};
    machine.exe = dir.file(L"SrvBackupVostrani.exe");
    std::ofstream(dir.path() / "backup_vostrani.exe") << "stand-in";
    clock.set(2026, 3, 25, 13, 0, 0);
    registry.set(kMain, L"SERVICO", reg_string(L"S"));
    for (int i = 1; i <= 8; ++i) registry.set(kMain, DayNames[i], reg_dword(i == 8));
    for (int h = 0; h < 24; ++h) registry.set(kHours, HourValueName(h), reg_dword(h == 14));
    module = std::make_unique<TTavSrvBackup>();
  }

  void TearDown() override {
    machine.Release();
    if (dispatcher.joinable()) {
      if (!dispatched) Send(platform::kControlStop);
      dispatcher.join();
    }
    module.reset();
    ResetSchedule();
  }

  static void ResetSchedule() {
    ServiceEnabled = false;
    HourSlots = {};
    CatchUpMissed = false;
    RecordRuns = false;
    LaunchOffset = 0;
    LaunchOnDemand = 0;
    LaunchRecordedAtStart = 0;
  }

  void Set(const wchar_t* name, platform::RegValue value) { registry.set(kMain, name, std::move(value)); }
  void Start() {
    scm.start_service(kServiceName);
    dispatcher = std::thread([this] {
      (void)scm.run_dispatcher({kServiceName},
                               [this](const std::vector<std::wstring>& a) { service::ServiceEntry({module.get()}, a); });
      dispatched = true;
    });
    ASSERT_TRUE(scm.wait_for_state(kServiceName, kRunning));
  }
  void Send(uint32_t code) { EXPECT_EQ(scm.send_control(kServiceName, code), 0u) << code; }
  void Stop() {
    Send(platform::kControlStop);
    ASSERT_TRUE(WaitUntil([this] { return dispatched.load(); }));
  }
  // Runs what is due now: a control request sent before is handled first.
  void Settle() { clock.fast_forward_by(0); }

  // The entries with an ID of their own, as "ID level: text".
  std::vector<std::wstring> Entries() const {
    std::vector<std::wstring> shown;
    for (const auto& e : log.entries()) {
      if (e.event_id == 0) continue;
      const wchar_t* level = e.type == platform::kEventLogWarningType ? L"W" : L"I";
      shown.push_back(std::to_wstring(e.event_id) + L" " + level + L": " + RenderRunEntry(e.event_id, e.strings));
    }
    return shown;
  }
  std::wstring Program() const { return dir.file(L"backup_vostrani.exe"); }
  std::wstring Executed() const {
    return base::TIniFile(dir.file(L"LOGSrvBackup.ini")).ReadString(L"BACKUP", L"EXECUTADO", L"");
  }
};

std::wstring Started(uint32_t id, const std::wstring& program, size_t index, const std::wstring& tail = L"") {
  return std::to_wstring(id) + L" I: " +
         RenderRunEntry(id, {program, std::to_wstring(ProgramsShell::ProcessId(index)), tail});
}

}  // namespace

// One entry per trigger, each with its ID and the program's process; none
// at all, and the plain start, without the option.
struct TriggerCase {
  const char* name;
  bool on;
  void (*prepare)(Runs&);  // before the start; may be null
  void (*trigger)(Runs&);
  uint32_t id;
  std::wstring detail;
};

class RunEntries : public Runs, public testing::WithParamInterface<TriggerCase> {};

TEST_P(RunEntries, EachTriggerTellsOfItsStart) {
  const TriggerCase& c = GetParam();
  if (c.on) Set(L"RegistrarExecucoes", reg_dword(1));
  if (c.prepare) c.prepare(*this);
  Start();
  c.trigger(*this);
  ASSERT_EQ(shell.launches(), 1u);
  EXPECT_EQ(shell.programs()[0].watched, c.on);
  if (c.on) EXPECT_EQ(Entries(), std::vector<std::wstring>{Started(c.id, Program(), 0, c.detail)});
  else EXPECT_TRUE(log.entries().empty());
  Stop();
}

void ScheduledAt14(Runs& r) {
  r.clock.set(2026, 3, 25, 14, 0, 0);
  r.clock.fast_forward_by(10000);
}
void RunNow(Runs& r) {
  r.Send(kRunNowControl);
  r.Settle();
}
void Requested(Runs& r) { r.module->RunRequestedBackup(L"REQ|11222333000181|X\r\n%1"); }
// 14:00 missed while off: made up at the first tick after a start at 15:20.
void MissedYesterday(Runs& r) {
  r.Set(L"RecuperarPerdidos", reg_dword(1));
  base::TIniFile(r.dir.file(L"LOGSrvBackup.ini")).WriteString(L"BACKUP", L"EXECUTADO", L"24/03/2026 14:00:07");
  r.clock.set(2026, 3, 25, 15, 20, 0);
}
void FirstTick(Runs& r) { r.clock.fast_forward_by(10000); }

INSTANTIATE_TEST_SUITE_P(
    Runs, RunEntries,
    testing::Values(TriggerCase{"Scheduled", true, nullptr, ScheduledAt14, kScheduledRunStarted, L""},
                    TriggerCase{"OnDemand", true, nullptr, RunNow, kOnDemandRunStarted, L""},
                    // The server's text, bounded and without control characters or '%'.
                    TriggerCase{"Requested", true, nullptr, Requested, kRequestedRunStarted, L"REQ|11222333000181|X???1"},
                    TriggerCase{"CatchUp", true, MissedYesterday, FirstTick, kCatchUpRunStarted, L"25/03/2026 14:00:00"},
                    TriggerCase{"ScheduledOff", false, nullptr, ScheduledAt14, 0, L""},
                    TriggerCase{"OnDemandOff", false, nullptr, RunNow, 0, L""},
                    TriggerCase{"RequestedOff", false, nullptr, Requested, 0, L""},
                    TriggerCase{"CatchUpOff", false, MissedYesterday, FirstTick, 0, L""}),
    [](const testing::TestParamInfo<TriggerCase>& info) { return std::string(info.param.name); });

// A missing program and one the system cannot start are warnings; the
// run log keeps what it always wrote.
TEST_F(Runs, AProgramThatDidNotStartIsAWarning) {
  Set(L"RegistrarExecucoes", reg_dword(1));
  Start();
  std::filesystem::remove(dir.path() / "backup_vostrani.exe");
  RunNow(*this);
  std::ofstream(dir.path() / "backup_vostrani.exe") << "stand-in";
  shell.faults.FailNext("start", 193);  // not a valid program
  RunNow(*this);
  EXPECT_EQ(Entries(), (std::vector<std::wstring>{
                           L"110 W: Arquivo n\u00E3o localizado: " + Program(),
                           L"111 W: The backup program " + Program() + L" could not be started: " +
                               base::SysErrorMessage(193)}));
  EXPECT_EQ(base::TIniFile(dir.file(L"LOGSrvBackup.ini")).ReadString(L"BACKUP", L"ERRO", L""),
            L"System Error.  Code: 193. " + base::SysErrorMessage(193));
  Stop();
}

// The tick looks at the programs without waiting: an end with 0 is told,
// one with 3 warned of; one still running at the stop is let go untold.
TEST_F(Runs, EndsAreToldAtTheNextTickAndAStopLetsTheRestGo) {
  Set(L"RegistrarExecucoes", reg_dword(1));
  Start();
  for (int i = 0; i < 3; ++i) RunNow(*this);
  ASSERT_EQ(module->WatchedPrograms(), 3u);
  clock.fast_forward_by(25000);
  shell.End(0, 0);
  shell.End(1, 3);
  clock.fast_forward_by(5000);  // the tick at 30 s
  const std::vector<std::wstring> entries = Entries();
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[3], L"120 I: " + RenderRunEntry(kProgramEnded, {L"4000", L"0", L"30"}));
  EXPECT_EQ(entries[4], L"121 W: " + RenderRunEntry(kProgramEndedWithError, {L"4001", L"3", L"30"}));
  EXPECT_EQ(module->WatchedPrograms(), 1u);
  clock.fast_forward_by(60000);
  EXPECT_EQ(Entries().size(), 5u);  // told once
  Stop();
  EXPECT_EQ(Entries().size(), 5u);
  for (const auto& p : shell.programs()) EXPECT_TRUE(p.released);
}

// How long a program ran counts from its start, also the part the worker's
// pause held the service thread (time that passes with no tick).
TEST_F(Runs, RunTimeCountsFromTheProgramsStart) {
  Set(L"RegistrarExecucoes", reg_dword(1));
  Start();
  machine.Hold();
  Send(kRunNowControl);
  ASSERT_TRUE(machine.WaitForSleeper());
  clock.jump_by(20000);
  machine.Release();
  Settle();
  shell.End(0, 0);
  clock.fast_forward_by(10000);
  ASSERT_EQ(Entries().size(), 2u);
  EXPECT_EQ(Entries()[1], L"120 I: " + RenderRunEntry(kProgramEnded, {L"4000", L"0", L"30"}));
  Stop();
}

// The seventeenth program watched lets the oldest go, with its entry.
TEST_F(Runs, SeventeenLaunchesLetTheOldestGo) {
  Set(L"RegistrarExecucoes", reg_dword(1));
  Start();
  for (int i = 0; i < 17; ++i) RunNow(*this);
  EXPECT_EQ(module->WatchedPrograms(), 16u);
  const std::vector<std::wstring> entries = Entries();
  ASSERT_EQ(entries.size(), 18u);
  EXPECT_EQ(entries[17], L"122 I: " + RenderRunEntry(kProgramNoLongerWatched, {L"4000"}));
  const auto programs = shell.programs();
  EXPECT_TRUE(programs[0].released);
  EXPECT_FALSE(programs[1].released);
  shell.End(0, 0);  // its end is no longer told
  clock.fast_forward_by(10000);
  EXPECT_EQ(Entries().size(), 18u);
  Stop();
}

// Run now is a scheduled-kind run that marks no hour: the hour's own launch
// still comes, and one already launched is not launched again.
TEST_F(Runs, RunNowMarksNoHour) {
  Start();
  RunNow(*this);  // 13:00
  EXPECT_EQ(shell.launches(), 1u);
  EXPECT_EQ(shell.programs()[0].parameters, L"ok SERVICO");
  EXPECT_EQ(Executed(), L"25/03/2026 13:00:00");
  clock.set(2026, 3, 25, 14, 0, 0);
  clock.fast_forward_by(10000);
  EXPECT_EQ(shell.launches(), 2u);
  EXPECT_EQ(HourSlots[14].LastRunDate, base::EncodeDate(2026, 3, 25));
  clock.fast_forward_by(5 * 60000);
  RunNow(*this);  // within the hour already launched
  EXPECT_EQ(shell.launches(), 3u);
  clock.fast_forward_by(30 * 60000);
  EXPECT_EQ(shell.launches(), 3u);
  Send(200);  // any other custom code does nothing
  Settle();
  EXPECT_EQ(shell.launches(), 3u);
  Stop();
  EXPECT_TRUE(log.entries().empty());
}

// A paused service runs nothing: the request is dropped, not kept for
// later, and the service stays paused, its ticks held.
TEST_F(Runs, RunNowWhilePausedIsIgnored) {
  Start();
  Send(platform::kControlPause);
  ASSERT_TRUE(scm.wait_for_state(kServiceName, kPaused));
  RunNow(*this);
  clock.set(2026, 3, 25, 14, 0, 0);
  clock.jump_by(20000);
  EXPECT_EQ(shell.launches(), 0u);
  Send(platform::kControlContinue);
  ASSERT_TRUE(scm.wait_for_state(kServiceName, kRunning));
  clock.fast_forward_by(0);
  EXPECT_EQ(shell.launches(), 1u);  // the hour's own launch, nothing more
  Stop();
}

// Sent while a worker runs, it waits its turn and then runs once.
TEST_F(Runs, RunNowDuringAWorkersRunComesAfterIt) {
  Start();
  machine.Hold();
  clock.set(2026, 3, 25, 14, 0, 0);
  std::thread tick([this] { clock.fast_forward_by(10000); });
  ASSERT_TRUE(machine.WaitForSleeper());
  Send(kRunNowControl);
  EXPECT_EQ(shell.launches(), 1u);
  machine.Release();
  tick.join();
  Settle();
  EXPECT_EQ(shell.launches(), 2u);
  Stop();
}

// A run now after the missed hour began stands for its catch-up.
TEST_F(Runs, RunNowStandsForTheCatchUp) {
  Set(L"RecuperarPerdidos", reg_dword(1));
  base::TIniFile(dir.file(L"LOGSrvBackup.ini")).WriteString(L"BACKUP", L"EXECUTADO", L"24/03/2026 14:00:07");
  clock.set(2026, 3, 25, 15, 20, 0);
  Start();
  RunNow(*this);
  clock.fast_forward_by(6 * 10000);
  EXPECT_EQ(shell.launches(), 1u);
  Stop();
}

TEST(LaunchOffset, SameForANameEveryTimeAndWithinTheRange) {
  // The documented computation (README): a change would move every machine.
  EXPECT_EQ(LaunchOffsetSeconds(L"CAIXA-07", 30), 988u);
  EXPECT_EQ(LaunchOffsetSeconds(L"CAIXA-07", 30), LaunchOffsetSeconds(L"caixa-07", 30));
  EXPECT_EQ(LaunchOffsetSeconds(L"CAIXA-07", 0), 0u);
  for (int minutes : {1, 7, 59})
    for (const wchar_t* name : {L"", L"A", L"SRV", L"PC-001", L"LOJA\u00C7A-999999999"})
      EXPECT_LT(LaunchOffsetSeconds(name, minutes), static_cast<uint32_t>(minutes * 60));
}

// A fleet numbered in sequence spreads evenly: no gap between neighbouring
// offsets (the hour's end wrapping to its start) beyond twice the even spacing.
TEST(LaunchOffset, AThousandNamesSpreadEvenly) {
  for (const wchar_t* prefix : {L"PC-", L"CAIXA", L"LOJA-12-"}) {
    std::vector<uint32_t> offsets;
    for (int n = 1; n <= 1000; ++n) offsets.push_back(LaunchOffsetSeconds(prefix + std::to_wstring(n), 59));
    std::sort(offsets.begin(), offsets.end());
    uint32_t widest = offsets.front() + 59 * 60 - offsets.back();
    for (size_t i = 1; i < offsets.size(); ++i) widest = std::max(widest, offsets[i] - offsets[i - 1]);
    EXPECT_LE(widest, 2 * 59 * 60 / 1000.0) << core::ToUtf8(prefix);
  }
}

class Offset : public Runs {
 protected:
  uint32_t offset = 0;
  void SetUp() override {
    Runs::SetUp();
    Set(L"AtrasoMaximo", reg_dword(30));
    offset = LaunchOffsetSeconds(machine.name, 30);
    ASSERT_GT(offset, 60u);  // the name is chosen so the offset is past the first ticks
  }
  // The first 10-second tick at or after `from` + the offset.
  uint32_t FirstTickAfter(uint32_t from) const { return (from + offset + 9) / 10 * 10; }
};

// The same offset every day; a start later than it launches at its first
// tick; a clock set back into a launched hour launches nothing.
TEST_F(Offset, LaunchComesAtTheOffsetEveryDay) {
  Start();  // 13:00:00, so ticks fall on whole tens of seconds
  clock.fast_forward_by(3600 * 1000 + (FirstTickAfter(0) - 10) * 1000ull);
  EXPECT_EQ(shell.launches(), 0u);
  EXPECT_EQ(HourSlots[14].LastRunDate, 0);  // not marked while it waits
  clock.fast_forward_by(10000);
  EXPECT_EQ(shell.launches(), 1u);
  clock.set(2026, 3, 25, 14, 0, 0);  // set back into the launched hour
  clock.fast_forward_by(3600 * 1000);
  EXPECT_EQ(shell.launches(), 1u);
  clock.set(2026, 3, 26, 14, 0, 0);
  clock.fast_forward_by((FirstTickAfter(0) - 10) * 1000ull);
  EXPECT_EQ(shell.launches(), 1u);
  clock.fast_forward_by(10000);
  EXPECT_EQ(shell.launches(), 2u);
  Stop();
}

TEST_F(Offset, AStartAfterTheOffsetLaunchesAtItsFirstTick) {
  clock.set(2026, 3, 25, 14, 0, 0);
  clock.jump_by((offset + 60) * 1000ull);
  Start();
  clock.fast_forward_by(10000);
  EXPECT_EQ(shell.launches(), 1u);
  Stop();
}

// A catch-up waits for the offset after the start, not after the hour.
TEST_F(Offset, ACatchUpComesAtTheOffsetAfterTheStart) {
  Set(L"RecuperarPerdidos", reg_dword(1));
  base::TIniFile(dir.file(L"LOGSrvBackup.ini")).WriteString(L"BACKUP", L"EXECUTADO", L"24/03/2026 14:00:07");
  clock.set(2026, 3, 25, 15, 0, 0);
  Start();
  clock.fast_forward_by((FirstTickAfter(0) - 10) * 1000ull);
  EXPECT_EQ(shell.launches(), 0u);
  clock.fast_forward_by(10000);
  EXPECT_EQ(shell.launches(), 1u);
  Stop();
}

// The new values follow their neighbours' reading rules; a delay out of
// range fails the start with a text that says so.
struct ValueCase {
  const char* name;
  const wchar_t* value_name;
  platform::RegValue value;
  const wchar_t* failure;
};
class NewValues : public Runs, public testing::WithParamInterface<ValueCase> {};

TEST_P(NewValues, WrongOnesFailTheStart) {
  const ValueCase& c = GetParam();
  Set(c.value_name, c.value);
  scm.start_service(kServiceName);
  dispatcher = std::thread([this] {
    (void)scm.run_dispatcher({kServiceName},
                             [this](const std::vector<std::wstring>& a) { service::ServiceEntry({module.get()}, a); });
    dispatched = true;
  });
  ASSERT_TRUE(WaitUntil([this] { return dispatched.load(); }));
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].text, std::wstring(L"Service failed on start: ") + c.failure);
  EXPECT_EQ(log.entries()[0].event_id, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, NewValues,
    testing::Values(ValueCase{"RecordAsText", L"RegistrarExecucoes", reg_string(L"1"),
                              L"Invalid data type for 'RegistrarExecucoes'"},
                    ValueCase{"DelayAsText", L"AtrasoMaximo", reg_string(L"9"), L"Invalid data type for 'AtrasoMaximo'"},
                    ValueCase{"DelaySixty", L"AtrasoMaximo", reg_dword(60),
                              L"Invalid value for 'AtrasoMaximo': 60 (0 to 59 minutes)"},
                    ValueCase{"DelayNegative", L"AtrasoMaximo", reg_dword(0xFFFFFFFF),
                              L"Invalid value for 'AtrasoMaximo': -1 (0 to 59 minutes)"}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// The executable's message table holds the texts the entries are tested
// with, under the same IDs.
TEST(RunEntryTexts, MatchTheMessageTable) {
  std::ifstream in(TAV_MESSAGE_TABLE);
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string table = whole.str();
  for (const RunEntryText& t : RunEntryTexts()) {
    const std::string block = "MessageId=" + std::to_string(t.id) + "\n";
    const size_t at = table.find(block);
    ASSERT_NE(at, std::string::npos) << t.id;
    const size_t language = table.find("Language=English\n", at);
    const size_t end = table.find("\n.\n", language);
    const std::string text = table.substr(language + 17, end - language - 17);
    EXPECT_EQ(core::FromUtf8(text), t.text) << t.id;
  }
}

// "/INSTALL" keeps user-defined controls from ordinary users: on the
// control manager's stand-in, only an administrator's or the system's
// token sends 128, and "/RUN" says what came of it.
struct SendCase {
  const char* name;
  platform::sim::SimulatedServiceDatabase::Caller caller;
  bool installed;
  platform::ServiceRunState state;
  int exit_code;
  bool delivered;
};
class RunCommand : public testing::TestWithParam<SendCase> {};

TEST_P(RunCommand, OnlyAdministratorsSend128) {
  const SendCase& c = GetParam();
  platform::sim::SimulatedServiceDatabase database;
  testing_support::FakeProcess process;
  process.exe = L"C:\\tav\\SrvBackupVostrani.exe";
  platform::ScopedOverride<platform::ServiceDatabase> use_database{&platform::Host::service_database, &database};
  platform::ScopedOverride<platform::ProcessInfo> use_process{&platform::Host::process, &process};
  std::vector<uint32_t> delivered;
  database.deliver_control = [&](const std::wstring&, uint32_t code) {
    delivered.push_back(code);
    return 0u;
  };
  if (c.installed) {
    TTavSrvBackup module;
    module.DescribeService = &service::SetServiceDescription;  // as the executable wires it
    const auto manager = database.open_manager(platform::kScManagerAllAccess);
    service::InstallService(module, manager.value());
    database.close_handle(manager.value());
    ASSERT_EQ(database.services().at(0).access_list, kServiceAccessList);
    database.set_state(kServiceName, c.state);
  }
  database.caller = c.caller;
  EXPECT_EQ(RunNowCommand(), c.exit_code);
  EXPECT_EQ(delivered, c.delivered ? std::vector<uint32_t>{128} : std::vector<uint32_t>{});
  EXPECT_EQ(database.open_handles(), 0u);
}

using Caller = platform::sim::SimulatedServiceDatabase::Caller;
INSTANTIATE_TEST_SUITE_P(Runs, RunCommand,
                         testing::Values(SendCase{"Administrator", Caller::Administrator, true, kRunning, 0, true},
                                         SendCase{"System", Caller::System, true, kRunning, 0, true},
                                         SendCase{"OrdinaryUser", Caller::OrdinaryUser, true, kRunning, 5, false},
                                         SendCase{"NotInstalled", Caller::Administrator, false, testing_support::kStopped, 1060, false},
                                         SendCase{"Stopped", Caller::Administrator, true, testing_support::kStopped, 1062, false},
                                         SendCase{"Paused", Caller::Administrator, true, kPaused, 1061, false}),
                         [](const testing::TestParamInfo<SendCase>& info) { return std::string(info.param.name); });

// Without the list "/INSTALL" gives, an ordinary user could send it.
TEST(RunCommandDefaultList, LetsOrdinaryUsersSend) {
  platform::sim::SimulatedServiceDatabase database;
  platform::ScopedOverride<platform::ServiceDatabase> use_database{&platform::Host::service_database, &database};
  platform::ServiceRegistration registration;
  registration.name = kServiceName;
  const auto manager = database.open_manager(platform::kScManagerAllAccess);
  const auto created = database.create_service(manager.value(), registration);
  database.close_handle(created.value());
  database.close_handle(manager.value());
  database.set_state(kServiceName, kRunning);
  database.caller = Caller::OrdinaryUser;
  EXPECT_EQ(RunNowCommand(), 0);
}
