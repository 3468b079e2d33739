/*
 * Runs the status command against simulated platform services and checks that its text report, its
 * JSON and its exit code agree, and that gathering changes nothing. StatusWorld builds one healthy
 * installation by overriding each Host service it uses for its own lifetime; each Case then alters
 * one part. Check gathers the facts, judges them and renders both formats, then runs
 * RunStatusCommand in both formats. It compares lines with HasLine, while WatchedRegistryKeys and
 * a before-and-after snapshot of the folder show that nothing was written. The remaining tests pin
 * the verdict levels, JSON escaping, policy naming, control-sender parsing, the registered program
 * path and the help text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "backup/USrvBackup.h"
#include "backup/help_text.h"
#include "backup/status_command.h"
#include "backup/status_control_access.h"
#include "backup/status_facts.h"
#include "backup/status_json.h"
#include "backup/status_text.h"
#include "backup/status_verdict.h"
#include "base/ini_file.h"
#include "base/paths.h"
#include "core/text.h"
#include "core/utf.h"
#include "core/version.h"
#include "central_service.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/host.h"
#include "platform/sim/registry_keys.h"
#include "platform/sim/file_access.h"
#include "platform/sim/connectivity.h"
#include "platform/sim/service_database.h"
#include "support/fakes.h"
#include "support/json_reader.h"
#include "support/temp_dir.h"

using namespace backup;
using namespace backup_test;
using platform::reg_dword;
using platform::reg_string;
using testing_support::JsonReader;
using testing_support::JsonValue;

namespace {

const std::wstring kMain = L"Software\\Tav7Backup";
const std::wstring kHours = L"Software\\Tav7Backup\\Horarios";
const wchar_t* const kDays[] = {L"Domingo", L"Segunda", L"Ter\u00E7a", L"Quarta",
                                L"Quinta",  L"Sexta",   L"S\u00E1bado", L"Todo Dia"};
// Short names for the run states and start types the cases below set.
constexpr auto kStopped = platform::ServiceRunState::Stopped, kRunning = platform::ServiceRunState::Running,
               kPaused = platform::ServiceRunState::Paused;
constexpr auto kAutomatic = platform::ServiceStartType::Automatic, kDisabled = platform::ServiceStartType::Disabled;

// The in-memory registry, with every change asked of it written down: a
// key opened for creation, or a value written.
class WatchedRegistryKeys : public platform::RegistryKeys {
 public:
  // Holds a reference to real, so the in-memory registry must outlive this wrapper; StatusWorld
  // declares it first.
  explicit WatchedRegistryKeys(platform::sim::MemoryRegistryKeys& real) : real_(real) {}
  // Each recorded change, in call order. Check expects the list to be empty after every run.
  std::vector<std::wstring> changes;

  // Only an open that asks for creation is recorded; an open for reading passes through
  // unrecorded. A failed open returns the real status. A successful one is wrapped, so later
  // writes through the key are recorded along with its path.
  core::Result<std::unique_ptr<platform::RegistryKey>> open_local_machine(const std::wstring& path,
                                                                          uint32_t access, bool create) override {
    if (create) changes.push_back(L"open for creation " + path);
    auto key = real_.open_local_machine(path, access, create);
    if (!key.ok()) return key.status();
    return std::unique_ptr<platform::RegistryKey>(std::make_unique<Key>(std::move(key.value()), *this, path));
  }
  // Native opens are forwarded unwrapped, so no write through a key opened this way is recorded.
  core::Result<std::unique_ptr<platform::RegistryKey>> open_local_machine_native(const std::wstring& path,
                                                                                 uint32_t access) override {
    return real_.open_local_machine_native(path, access);
  }

 private:
  class Key : public platform::RegistryKey {
   public:
    Key(std::unique_ptr<platform::RegistryKey> real, WatchedRegistryKeys& owner, std::wstring path)
        : real_(std::move(real)), owner_(owner), path_(std::move(path)) {}
    core::Result<platform::RegValue> query(const std::wstring& name) override { return real_->query(name); }
    // The change is recorded before the write is forwarded, so even a write that then fails shows
    // up in changes.
    core::Status write(const std::wstring& name, const platform::RegValue& value) override {
      owner_.changes.push_back(L"write " + path_ + L"\\" + name);
      return real_->write(name, value);
    }

   private:
    std::unique_ptr<platform::RegistryKey> real_;
    WatchedRegistryKeys& owner_;
    std::wstring path_;
  };
  platform::sim::MemoryRegistryKeys& real_;
};

// Maps each path under dir to the file's contents, or to "<dir>" for a directory. Comparing two
// such maps catches any file that was created, removed or altered.
std::map<std::string, std::string> DirectoryContents(const std::filesystem::path& dir) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    contents[entry.path().string()] = entry.is_regular_file() ? testing_support::ReadFile(entry.path()) : "<dir>";
  return contents;
}

// An installed, enabled service at 14:35 with hour 14 scheduled, its files
// in place and a central service on loopback asking this installation for
// a run: every case changes one thing of it.
struct StatusWorld {
  // The service's own folder, where the executable, backup.ini, LOGSrvBackup.ini and the backup
  // program are placed.
  testing_support::TempDir dir{"tav status dir"};
  // A second folder, used by RunFromElsewhere as the location of a copy of this program.
  testing_support::TempDir elsewhere{"tav monitoring plugins"};
  testing_support::FakeProcess process;
  testing_support::FixedClock clock;
  testing_support::FixedLocale locale = testing_support::FixedLocale::BrazilianPortuguese();
  platform::sim::MemoryRegistryKeys registry;
  // The code under test reaches the registry through watched, because use_registry installs
  // watched. The tests write to registry directly, so their own setup is never recorded as a
  // change.
  WatchedRegistryKeys watched{registry};
  platform::sim::SimulatedServiceDatabase database;
  platform::sim::SimulatedConnectivity network;
  platform::sim::SimulatedFileAccess access;
  CentralService central;
  // Optional, so RedirectTo can replace both the redirect and its override.
  std::optional<RedirectedHttp> redirect;
  platform::ScopedOverride<platform::ProcessInfo> use_process{&platform::Host::process, &process};
  platform::ScopedOverride<platform::Clock> use_clock{&platform::Host::clock, &clock};
  platform::ScopedOverride<platform::Locale> use_locale{&platform::Host::locale, &locale};
  platform::ScopedOverride<platform::RegistryKeys> use_registry{&platform::Host::registry_keys, &watched};
  platform::ScopedOverride<platform::ServiceDatabase> use_database{&platform::Host::service_database, &database};
  platform::ScopedOverride<platform::Connectivity> use_network{&platform::Host::connectivity, &network};
  platform::ScopedOverride<platform::FileAccess> use_access{&platform::Host::file_access, &access};
  std::optional<platform::ScopedOverride<platform::Http>> use_http;

  // process.exe is set first because Install quotes it as the binary path. Settings clears the
  // registry, so it runs before Hours adds the hours key. The clock stands at 14:35 with hour 14
  // enabled, and EXECUTADO records an earlier 14:00 run.
  StatusWorld() {
    process.exe = dir.file(L"SrvBackupVostrani.exe");
    process.computer = L"CAIXA-07";
    clock.set(2026, 3, 25, 14, 35);
    Install(kAutomatic);
    Settings();
    Hours({14});
    // The backup program file exists in the service's folder; its contents are not examined here.
    std::ofstream(dir.path() / "backup_vostrani.exe") << "MZ";
    std::ofstream(dir.path() / "backup.ini") << "[EMPRESA]\r\nCNPJ=98765432000110\r\n";
    std::ofstream(dir.path() / "LOGSrvBackup.ini") << "[BACKUP]\r\nEXECUTADO=24/03/2026 14:00:07\r\n";
    // The central service holds a request for the formatted form of this CNPJ. Check later
    // verifies that BuscaSolic was never called, so the request is left for the service.
    central.Request("REQ|98.765.432/0001-10|X");
    RedirectTo(central.port());
  }

  // An empty binary_path means this program's path, in quotes. The access list the service gets is
  // the one "/INSTALL" sets, and the service is left running. ASSERT_TRUE returns only from
  // Install itself.
  void Install(platform::ServiceStartType start_type, std::wstring binary_path = L"") {
    platform::ServiceRegistration r;
    r.name = kServiceName;
    r.start_type = start_type;
    r.binary_path = binary_path.empty() ? L"\"" + process.exe + L"\"" : binary_path;
    const core::Result<platform::ScHandle> created = database.create_service(Manager(), r);
    ASSERT_TRUE(created.ok());
    EXPECT_TRUE(database.set_access_list(created.value(), kServiceAccessList).ok());  // as "/INSTALL" sets it
    database.set_state(kServiceName, kRunning);
  }

  // This program run from another folder, where nothing of the service lies.
  void RunFromElsewhere() { process.exe = elsewhere.file(L"SrvBackupVostrani.exe"); }
  // Overwrites backup.ini with the given number. An empty string leaves CNPJ blank.
  void Company(const std::string& cnpj) { std::ofstream(dir.path() / "backup.ini") << "[EMPRESA]\r\nCNPJ=" << cnpj << "\r\n"; }
  // Writes EXECUTADO through TIniFile, the way the service records a launch.
  void Executed(const std::wstring& when) {
    base::TIniFile(dir.file(L"LOGSrvBackup.ini")).WriteString(L"BACKUP", L"EXECUTADO", when);
  }

  // Deleting needs the service opened first; a failure to open or delete fails the test.
  void Uninstall() { EXPECT_TRUE(database.delete_service(database.open_service(Manager(), kServiceName, 0).value()).ok()); }

  platform::ScHandle Manager() { return database.open_manager(0).value(); }

  // The main key alone, without the "Horarios" key.
  void Settings() {
    // Clearing removes the hours key as well. Settings called alone therefore leaves no "Horarios"
    // key, which the case "no Horarios key" relies on.
    registry.clear();
    registry.set(kMain, L"SERVICO", reg_string(L"S"));
    registry.set(kMain, L"ServidorBackup", reg_string(L"127.0.0.1"));
    for (const wchar_t* day : kDays) registry.set(kMain, day, reg_dword(day == std::wstring(L"Todo Dia")));
  }

  void Hours(std::initializer_list<int> enabled) {
    // Every hour is first written as 0, then the listed ones as 1. Each call therefore replaces
    // the previous hour set, and Hours({}) leaves all 24 values present at 0.
    for (int h = 0; h < 24; ++h) registry.set(kHours, HourName(h), reg_dword(0));
    for (int h : enabled) registry.set(kHours, HourName(h), reg_dword(1));
  }

  // For example, 9 gives "09:00" and 14 gives "14:00", the two-digit names the load asks for.
  static std::wstring HourName(int h) { return (h < 10 ? L"0" : L"") + std::to_wstring(h) + L":00"; }

  // use_http is reset first, so host().http is the HTTP beneath any redirect and not the old
  // redirect that emplace is about to destroy. The override is then pointed at the new redirect.
  void RedirectTo(int port) {
    use_http.reset();
    redirect.emplace(*platform::host().http, port);
    use_http.emplace(&platform::Host::http, &*redirect);
  }

  // A port on which nothing listens any more.
  static int ClosedPort() {
    // The server listens on a port and is destroyed when the function returns, so the port it gave
    // is closed by the time it is used.
    testing_support::HttpTestServer gone([](const testing_support::HttpReceived&) { return testing_support::HttpReply{}; });
    return gone.port();
  }
};

// "{dir}" in a line stands for the service's folder, with its separator.
struct Case {
  const char* name;
  std::function<void(StatusWorld&)> change;
  std::vector<std::wstring> lines;  // each found in the report, whole
  int exit_code;
  // Check runs the commands themselves only when this is left at the default budget.
  uint32_t web_budget_ms = kStatusWebBudgetMs;
};

// A line ending in "*" only needs to begin the line in the report.
bool HasLine(const std::wstring& report, const std::wstring& line) {
  // A match needs "\n" before the line, so callers prepend one when the report's first line
  // counts. For an exact match the line must also be followed by "\n". For example, "  Warning: *"
  // matches any line that begins "  Warning: ".
  if (!line.empty() && line.back() == L'*') return report.find(L"\n" + line.substr(0, line.size() - 1)) != std::wstring::npos;
  return report.find(L"\n" + line + L"\n") != std::wstring::npos;
}

// A console that is there or not, and the dialogs shown instead.
class ConsoleOrDialog : public platform::Console, public platform::Dialogs {
 public:
  bool has_console = true;
  std::wstring written, shown;
  platform::DialogIcon icon = platform::DialogIcon::Error;
  core::Status write_text(const std::wstring& text) override {
    // With has_console false, every write fails, which is how the help test makes RunHelpCommand
    // show a dialog instead.
    if (!has_console) return core::Status::SystemError(6);  // no handle
    written += text;
    return core::Status::Ok();
  }
  void show_message(const std::wstring&, const std::wstring& text, platform::DialogIcon i) override {
    shown += text;
    icon = i;
  }
  bool visible_window_station() override { return true; }
  void write_error(const std::wstring&, const std::wstring&) override {}
};

// Casts the exit code back to a StatusLevel to name it. The cases show this correspondence: 0 OK,
// 1 warning, 2 critical, 3 unknown.
std::wstring ResultLine(int exit_code) {
  return L"Result: " + LevelName(static_cast<StatusLevel>(exit_code)) + L" (exit code " + std::to_wstring(exit_code) +
         L")";
}

// The text's words for a trigger, built from the JSON's answer and reasons.
std::wstring TriggerWords(const JsonValue& trigger) {
  // For example, answer "no" with reasons "a" and "b" gives "no: a; b". "yes" carries no reasons.
  const std::wstring answer = core::FromUtf8(trigger["answer"].text);
  if (answer == L"yes") return answer;
  std::vector<std::wstring> reasons;
  for (const JsonValue& r : trigger["reasons"].items) reasons.push_back(core::FromUtf8(r.text));
  return answer + L": " + core::Joined(reasons, L"; ");
}

// The JSON parses, strictly, and tells the level, the exit code and each
// trigger's answer the text report tells.
void ExpectJsonAgrees(const std::wstring& json, const std::wstring& report, int exit_code) {
  // The prefix lets HasLine, which needs a "\n" before each line, also match the report's first
  // line.
  const std::wstring text = L"\n" + report;  // the first line too is a line
  JsonValue j;
  try {
    // A parse failure is reported once, and the function returns without checking fields of an
    // empty value.
    j = JsonReader::Parse(core::ToUtf8(json));
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what() << " in " << core::ToUtf8(json);
    return;
  }
  EXPECT_EQ(j["version"].number, kStatusJsonVersion);
  const JsonValue& result = j["result"];
  EXPECT_EQ(result["exit_code"].number, exit_code);
  EXPECT_TRUE(HasLine(text, L"Result: " + core::FromUtf8(result["level"].text) + L" (exit code " +
                                std::to_wstring(exit_code) + L")"));
  EXPECT_TRUE(HasLine(text, L"  Scheduled runs: " + TriggerWords(result["scheduled"]))) << core::ToUtf8(json);
  EXPECT_TRUE(HasLine(text, L"  Requested runs: " + TriggerWords(result["requested"]))) << core::ToUtf8(json);
  // Each warning must appear in the text as its own line, ending with a period.
  for (const JsonValue& w : result["warnings"].items)
    EXPECT_TRUE(HasLine(text, L"  Warning: " + core::FromUtf8(w.text) + L".")) << w.text;
  std::vector<std::wstring> by_policy;
  for (const JsonValue& name : j["settings"]["from_policy"].items) by_policy.push_back(core::FromUtf8(name.text));
  // The policy line is checked only when the JSON names a value; without policy, the text may omit
  // it.
  if (!by_policy.empty()) EXPECT_TRUE(HasLine(text, L"  Set by policy: " + core::Joined(by_policy, L", ")));
}

void Check(const Case& c) {
  // Each case gets a fresh world, so no change carries over to the next case.
  StatusWorld t;
  c.change(t);
  // Taken after the change, so only what the status run does to the folder counts.
  const auto files_before = DirectoryContents(t.dir.path());
  const StatusFacts facts = GatherStatus(c.web_budget_ms);
  const StatusVerdict verdict = Judge(facts);
  const std::wstring report = RenderStatus(facts, verdict);
  // A file's path minus its name gives the folder with its trailing separator, the form "{dir}"
  // expands to.
  const std::wstring folder = base::ExtractFilePath(t.dir.file(L"x"));
  for (std::wstring line : c.lines) {
    // Only the first "{dir}" is replaced; no line here holds more than one.
    if (const size_t at = line.find(L"{dir}"); at != std::wstring::npos) line.replace(at, 5, folder);
    EXPECT_TRUE(HasLine(report, line)) << "no line \"" << core::ToUtf8(line) << "\" in\n" << core::ToUtf8(report);
  }
  EXPECT_EQ(ExitCode(verdict.level), c.exit_code) << core::ToUtf8(report);
  EXPECT_TRUE(HasLine(report, ResultLine(c.exit_code))) << core::ToUtf8(report);
  ExpectJsonAgrees(RenderStatusJson(facts, verdict), report, c.exit_code);
  // The command prints and returns that same verdict, in either format.
  if (c.web_budget_ms == kStatusWebBudgetMs) {
    ConsoleOrDialog out, json;
    {
      // The text console override ends with this scope, before the JSON console is installed.
      platform::ScopedOverride<platform::Console> use_console{&platform::Host::console, &out};
      EXPECT_EQ(RunStatusCommand(), c.exit_code);
    }
    EXPECT_TRUE(HasLine(out.written, ResultLine(c.exit_code))) << core::ToUtf8(out.written);
    platform::ScopedOverride<platform::Console> use_console{&platform::Host::console, &json};
    EXPECT_EQ(RunStatusCommand(StatusFormat::Json), c.exit_code);
    // The JSON is compared with the text the command itself printed, not with the report rendered
    // above.
    ExpectJsonAgrees(json.written, out.written, c.exit_code);
  }
  EXPECT_EQ(t.watched.changes, std::vector<std::wstring>{});
  EXPECT_EQ(DirectoryContents(t.dir.path()), files_before);
  // A request the server hands out once stays for the service.
  for (const std::string& action : t.central.Actions()) EXPECT_EQ(action.find("BuscaSolic"), std::string::npos);
}

// The two lines of a verdict where both triggers can run.
const std::wstring kBothRun[] = {L"  Scheduled runs: yes", L"  Requested runs: yes"};

// The cases are grouped by exit code: 0 when both triggers work, 1 for a trigger off by
// configuration or a warning, 2 when nothing can run, and 3 when something could not be checked.
const Case kCases[] = {
    {"all in place",
     [](StatusWorld&) {},
     {L"  Installed: yes", L"  State: running", L"  Start type: automatic", L"  Registered path is this program: yes",
      L"  SERVICO: \"S\": enabled", L"  Hours: 14:00",
      L"  RecuperarPerdidos: off: an hour missed while the machine was off or asleep is not made up",
      L"  Next scheduled launch: 25/03/2026 14:00 (this hour, unless already launched today)",
      L"  EXECUTADO: 24/03/2026 14:00:07", L"  ERRO: (none)", L"  CNPJ: 98765432000110",
      L"  ServidorBackup: 127.0.0.1", L"  WSDL: http://127.0.0.1:5660/VostraniKelvoP/Kelvo.dll/wsdl/IcoKelvo",
      L"  Network: connected", L"  WSDL fetched: yes",
      L"  TestaConexao: \"OK\" (SOAPAction \"urn:coKelvoIntf-IcoKelvo#TestaConexao\")",
      L"  BuscaSolic: not called: it would take a pending request away from the service", kBothRun[0], kBothRun[1]},
     0},
    {"runs recorded, launched at this machine's offset into the hour",
     [](StatusWorld& t) {
       // The report places this machine 16:28 into an enabled hour, that is 16×60+28 = 988 s, so
       // the 16:00 run launches at 16:16:28. In the next case, at the fixed 14:35, the 14:16:28
       // launch has already passed, and the report gives 14:35:00.
       t.registry.set(kMain, L"RegistrarExecucoes", reg_dword(1));
       t.registry.set(kMain, L"AtrasoMaximo", reg_dword(30));
       t.Hours({16});
     },
     {L"  RegistrarExecucoes: on: an Application log entry for each run",
      L"  AtrasoMaximo: 30 minutes: this machine launches 16:28 into an enabled hour (988 s), and a catch-up that "
      L"long after the start",
      L"  Next scheduled launch: 25/03/2026 16:16:28 (the 25/03/2026 16:00 run at this machine's offset)",
      L"  May send it controls (besides the system and administrators): nobody"},
     0},
    {"this hour's offset passed: at once",
     [](StatusWorld& t) { t.registry.set(kMain, L"AtrasoMaximo", reg_dword(30)); },
     {L"  RegistrarExecucoes: off", L"  Next scheduled launch: 25/03/2026 14:35:00 (the 25/03/2026 14:00 run at this "
      L"machine's offset, unless already launched today)"},
     0},
    {"the next hour later today",
     [](StatusWorld& t) { t.Hours({9, 16}); },
     {L"  Hours: 09:00, 16:00", L"  Next scheduled launch: 25/03/2026 16:00"},
     0},
    {"the next hour tomorrow", [](StatusWorld& t) { t.Hours({9}); }, {L"  Next scheduled launch: 26/03/2026 09:00"}, 0},
    {"catching up, and this hour has its own launch",
     [](StatusWorld& t) { t.registry.set(kMain, L"RecuperarPerdidos", reg_dword(1)); },
     {L"  RecuperarPerdidos: on: no enabled hour missed"},
     0},
    {"catching up an hour missed since the last launch",
     [](StatusWorld& t) {
       // EXECUTADO still holds the earlier 14:00:07 run, which comes before today's 09:00. That
       // hour counts as missed, and a start makes it up.
       t.registry.set(kMain, L"RecuperarPerdidos", reg_dword(1));
       t.Hours({9});
     },
     {L"  RecuperarPerdidos: on: the 25/03/2026 09:00 run has no launch recorded; a start makes it up at its first "
      L"tick (about 10 s)"},
     0},
    {"catching up, EXECUTADO edited by hand",
     [](StatusWorld& t) {
       t.registry.set(kMain, L"RecuperarPerdidos", reg_dword(1));
       t.Hours({13});
       // EXECUTADO holds text that is no timestamp. Only the start of the line is fixed, so its
       // ending is not compared.
       base::TIniFile(t.dir.file(L"LOGSrvBackup.ini")).WriteString(L"BACKUP", L"EXECUTADO", L"hoje");
     },
     {L"  RecuperarPerdidos: on: the 25/03/2026 13:00 run *"},
     0},
    {"catching up, launched since the missed hour began",
     [](StatusWorld& t) {
       t.registry.set(kMain, L"RecuperarPerdidos", reg_dword(1));
       t.Hours({13});
       // A launch recorded at 13:00:00 falls within the enabled 13:00 hour, so nothing is missed.
       base::TIniFile(t.dir.file(L"LOGSrvBackup.ini")).WriteString(L"BACKUP", L"EXECUTADO", L"25/03/2026 13:00:00");
     },
     {L"  RecuperarPerdidos: on: no enabled hour missed"},
     0},
    {"no EXECUTADO yet, an old ERRO kept",
     [](StatusWorld& t) {
       // The log is removed, then only ERRO is written, so EXECUTADO is absent while an ERRO
       // remains.
       std::filesystem::remove(t.dir.path() / "LOGSrvBackup.ini");
       base::TIniFile(t.dir.file(L"LOGSrvBackup.ini")).WriteString(L"BACKUP", L"ERRO", L"Arquivo n\u00E3o localizado");
     },
     {L"  EXECUTADO: (none)", L"  ERRO: Arquivo n\u00E3o localizado"},
     0},
    // One trigger off by configuration, the other working: WARNING.
    {"no hour enabled",
     [](StatusWorld& t) { t.Hours({}); },
     {L"  Hours: none enabled, so no scheduled runs", L"  Scheduled runs: no: no hour is enabled", kBothRun[1]},
     1},
    {"every weekday value 0, and no Horarios key",
     [](StatusWorld& t) {
       t.Settings();
       t.registry.set(kMain, L"Todo Dia", reg_dword(0));
     },
     {L"  Hours: not loaded: every weekday value is 0, so no scheduled runs",
      L"  Scheduled runs: no: every weekday value is 0"},
     1},
    {"backup.ini missing",
     [](StatusWorld& t) { std::filesystem::remove(t.dir.path() / "backup.ini"); },
     {L"  CNPJ: blank: no poll calls the web service", kBothRun[0], L"  Requested runs: no: the company number is blank"},
     1},
    {"a user may write the service's executable",
     [](StatusWorld& t) { t.access.set_writers(t.process.exe, {L"BUILTIN\\Users", L"TAV\\maria"}); },
     {L"  Warning: *", kBothRun[0], kBothRun[1]},
     1},
    // Nothing can run: CRITICAL.
    {"no hour enabled and the company number blank",
     [](StatusWorld& t) {
       // Both triggers answer no, which gives CRITICAL.
       t.Hours({});
       std::filesystem::remove(t.dir.path() / "backup.ini");
     },
     {L"  Scheduled runs: no: no hour is enabled", L"  Requested runs: no: the company number is blank"},
     2},
    {"stopped",
     [](StatusWorld& t) { t.database.set_state(kServiceName, kStopped); },
     {L"  State: stopped", L"  Scheduled runs: no: the service is stopped",
      L"  Requested runs: no: the service is stopped"},
     2},
    {"paused",
     [](StatusWorld& t) { t.database.set_state(kServiceName, kPaused); },
     {L"  State: paused", L"  Scheduled runs: no: the service is paused"},
     2},
    {"a user may write the folder of a stopped service",
     [](StatusWorld& t) {
       // The writable folder adds a warning, but the stopped service already makes the level
       // critical, and a warning does not change it.
       t.database.set_state(kServiceName, kStopped);
       t.access.set_writers(t.process.exe, {L"BUILTIN\\Users"});
     },
     {L"  Scheduled runs: no: the service is stopped"},
     2},
    {"SERVICO in lower case",
     [](StatusWorld& t) { t.registry.set(kMain, L"SERVICO", reg_string(L"s")); },
     {L"  SERVICO: \"s\": disabled (only \"S\" enables)",
      L"  Scheduled runs: no: SERVICO is not \"S\", so the service does not start"},
     2},
    {"SERVICO empty", [](StatusWorld& t) { t.registry.set(kMain, L"SERVICO", reg_string(L"")); },
     {L"  SERVICO: empty: disabled"}, 2},
    {"SERVICO missing", [](StatusWorld& t) { t.registry.remove_value(kMain, L"SERVICO"); },
     {L"  SERVICO: missing: disabled"}, 2},
    {"no settings key",
     [](StatusWorld& t) { t.registry.clear(); },
     {L"  SERVICO: the key is missing: disabled", L"  ServidorBackup: not set: the built-in host"},
     2},
    {"a weekday value missing",
     [](StatusWorld& t) { t.registry.remove_value(kMain, L"Ter\u00E7a"); },
     {L"  Load: fails with \"Failed to get data for 'Ter\u00E7a'\": the service would not start",
      L"  Scheduled runs: no: the configuration fails to load, so the service cannot start"},
     2},
    {"an hour stored under a one-digit name",
     [](StatusWorld& t) {
       // Only "07:00" is missing; "7:00" is not the two-digit name the load asks for, so the load
       // fails.
       t.registry.remove_value(kHours, L"07:00");
       t.registry.set(kHours, L"7:00", reg_dword(1));
     },
     {L"  Load: fails with \"Failed to get data for '07:00'\": the service would not start"},
     2},
    {"RecuperarPerdidos wrongly typed",
     [](StatusWorld& t) { t.registry.set(kMain, L"RecuperarPerdidos", reg_string(L"1")); },
     {L"  Load: fails with \"Invalid data type for 'RecuperarPerdidos'\": the service would not start"},
     2},
    {"no Horarios key, which the service would create",
     [](StatusWorld& t) { t.Settings(); },
     {L"  Load: fails with \"Failed to get data for '00:00'\": the service would not start"},
     2},
    {"ServidorBackup wrongly typed",
     [](StatusWorld& t) { t.registry.set(kMain, L"ServidorBackup", reg_dword(7)); },
     {L"  ServidorBackup: a REG_DWORD, 7: refused: Invalid data type for 'ServidorBackup'",
      L"  TestaConexao: not called: ServidorBackup is refused",
      L"  Scheduled runs: no: ServidorBackup is refused, so the service cannot start"},
     2},
    {"ServidorBackup with a port",
     [](StatusWorld& t) { t.registry.set(kMain, L"ServidorBackup", reg_string(L"127.0.0.1:5660")); },
     {L"  ServidorBackup: 127.0.0.1:5660: refused: Invalid 'ServidorBackup': \"127.0.0.1:5660\" is not a host "
      L"name or an address (no scheme, port or path)"},
     2},
    {"not installed",
     [](StatusWorld& t) { t.Uninstall(); },
     {L"  Installed: no", L"  Scheduled runs: no: the service is not installed"},
     2},
    {"installed with its start disabled",
     [](StatusWorld& t) {
       // Reinstalled with the start disabled, as the only change.
       t.Uninstall();
       t.Install(kDisabled);
     },
     {L"  Start type: disabled", L"  Scheduled runs: no: the service's start is disabled"},
     2},
    {"backup program missing",
     [](StatusWorld& t) { std::filesystem::remove(t.dir.path() / "backup_vostrani.exe"); },
     {L"  Scheduled runs: no: the backup program is missing"},
     2},
    // Sound, but not everything could be checked: UNKNOWN.
    {"the central server down",
     [](StatusWorld& t) { t.RedirectTo(StatusWorld::ClosedPort()); },
     {L"  WSDL fetched: no", L"  TestaConexao: fails: Unable to load WSDL File/Location: http://127.0.0.1:5660/*",
      kBothRun[0], L"  Requested runs: cannot tell: the central web service does not answer"},
     3},
    {"no connection reported, the server up",
     [](StatusWorld& t) { t.network.set_connected(false); },
     {L"  Network: no connection reported: the poll makes no call", kBothRun[0],
      L"  Requested runs: cannot tell: no network connection is reported, so the poll makes no call"},
     3},
    {"the service keeps the list it was created with: users may send it controls",
     [](StatusWorld& t) {
       // Created without setting the access list, so the service keeps the list it was created
       // with. That list lets interactive and service logon users send controls, which raises a
       // warning.
       t.Uninstall();
       platform::ServiceRegistration r;
       r.name = kServiceName;
       r.start_type = kAutomatic;
       r.binary_path = L"\"" + t.process.exe + L"\"";
       // This ASSERT returns only from the lambda.
       ASSERT_TRUE(t.database.create_service(t.Manager(), r).ok());
       t.database.set_state(kServiceName, kRunning);
     },
     {L"  May send it controls (besides the system and administrators): interactive users, service logon users",
      kBothRun[0], kBothRun[1],
      L"  Warning: the service's access list lets interactive users, service logon users send it user-defined "
      L"controls, such as 128, which starts a run."},
     1},
    {"the access list cannot be read: said, the level kept",
     [](StatusWorld& t) { t.database.faults.FailNext("query_access_list", 5, platform::sim::FaultPlan::Repeat::FromThenOn); },
     {L"  May send it controls (besides the system and administrators): cannot tell: the access list cannot be "
      L"read: *",
      kBothRun[0], kBothRun[1]},
     0},
    {"the control manager refuses to open the service",
     [](StatusWorld& t) { t.database.faults.FailNext("open_service", 5, platform::sim::FaultPlan::Repeat::FromThenOn); },
     {L"  Installed: unknown: *", L"  Folder: unknown: the service's registration cannot be read",
      L"  Scheduled runs: cannot tell: whether the service is installed cannot be asked of the control manager"},
     3},
    {"the control manager refuses the service's configuration",
     [](StatusWorld& t) { t.database.faults.FailNext("query_service", 5, platform::sim::FaultPlan::Repeat::FromThenOn); },
     {L"  State: unknown: *", L"  Folder: unknown: the service's registration cannot be read",
      L"  Requested runs: cannot tell: the state of the service cannot be asked of the control manager"},
     3},
    {"the registration names no folder",
     [](StatusWorld& t) {
       // A bare file name as the registered binary path leaves no folder to look in.
       t.Uninstall();
       t.Install(kAutomatic, L"SrvBackupVostrani.exe");
     },
     {L"  Folder: unknown: the registered path names no folder",
      L"  Scheduled runs: cannot tell: the service's folder is unknown: the registered path names no folder"},
     3},
    // The service's folder, not this program's: a copy run from elsewhere.
    {"run from another folder",
     [](StatusWorld& t) { t.RunFromElsewhere(); },
     {L"  Registered path is this program: no", L"  Folder: {dir} (the registered program's)",
      L"  Backup program: {dir}backup_vostrani.exe (present)", L"  CNPJ: 98765432000110",
      kBothRun[0], kBothRun[1]},
     0},
    {"run from another folder, the service's backup program missing",
     [](StatusWorld& t) {
       // The backup program is placed next to this copy and removed from the service's folder. The
       // report looks in the service's folder and finds it missing.
       t.RunFromElsewhere();
       std::ofstream(t.elsewhere.path() / "backup_vostrani.exe") << "MZ";
       std::filesystem::remove(t.dir.path() / "backup_vostrani.exe");
     },
     {L"  Scheduled runs: no: the backup program is missing"},
     2},
    {"not installed, run from its own folder",
     [](StatusWorld& t) { t.Uninstall(); },
     {L"  Folder: {dir} (this program's: the service is not installed)",
      L"  Backup program: {dir}backup_vostrani.exe (present)"},
     2},
    // The poll compares "CNPJ" as written with the digits of a request.
    {"CNPJ formatted",
     [](StatusWorld& t) { t.Company("98.765.432/0001-10"); },
     {L"  CNPJ: 98.765.432/0001-10 (not plain digits: the poll compares it as written, so no request for this "
      L"installation matches; write 98765432000110)",
      kBothRun[0],
      L"  Requested runs: no: CNPJ is not plain digits, so no request for this installation matches (only those "
      L"for every installation): write it as 98765432000110"},
     1},
    {"CNPJ without a digit",
     [](StatusWorld& t) { t.Company("a definir"); },
     {L"  Requested runs: no: CNPJ is not plain digits, so no request for this installation matches (only those "
      L"for every installation): write the company's number in digits only"},
     1},
    {"CNPJ blank, the central server down",
     [](StatusWorld& t) {
       // A blank CNPJ settles the requested runs as "no" even though the server is also down, and
       // both reasons are joined.
       t.Company("");
       t.RedirectTo(StatusWorld::ClosedPort());
     },
     {L"  CNPJ: blank: no poll calls the web service", kBothRun[0],
      L"  Requested runs: no: the company number is blank; the central web service does not answer"},
     1},
    {"catching up, EXECUTADO later than now",
     [](StatusWorld& t) {
       // EXECUTADO is a day later than the fixed clock, and a catch-up treats it as no launch.
       t.registry.set(kMain, L"RecuperarPerdidos", reg_dword(1));
       t.Hours({13});
       t.Executed(L"26/03/2026 13:00:07");
     },
     {L"  EXECUTADO: 26/03/2026 13:00:07 (later than now: a catch-up counts it as no launch)",
      L"  RecuperarPerdidos: on: the 25/03/2026 13:00 run *"},
     0},
    {"the central server never answers: the check's budget runs out",
     [](StatusWorld& t) { t.central.Hang(); },
     {L"  TestaConexao: fails: *", kBothRun[0], L"  Requested runs: cannot tell: the check ran out of time"},
     3,
     1500},
};

// Every case runs through Check under its own name, so a failure names the case.
TEST(StatusReport, TellsWhatTheServiceWillDoAndChangesNothing) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Check(c);
  }
}


// Every verdict, through the level (the exit code) and the text, from the
// one value: the words for a trigger follow its answer, and the code the
// answers, whatever the reasons say.
TEST(StatusVerdict, OneValueGivesTheExitCodeAndTheWords) {
  using A = TriggerAnswer;
  // A default TriggerVerdict answers yes. The first reason of unsure itself contains "; ", so its
  // text reads "x; y; z", and only the joined words are compared.
  const TriggerVerdict yes{}, no{A::No, {L"the service is stopped"}}, unsure{A::CannotTell, {L"x; y", L"z"}};
  struct Case {
    TriggerVerdict scheduled, requested;
    bool warning;
    StatusLevel level;
  } cases[] = {
      {yes, yes, false, StatusLevel::Ok},         {yes, yes, true, StatusLevel::Warning},
      {no, yes, false, StatusLevel::Warning},     {yes, no, true, StatusLevel::Warning},
      {unsure, yes, false, StatusLevel::Unknown}, {yes, unsure, true, StatusLevel::Unknown},
      {no, unsure, false, StatusLevel::Unknown},  {unsure, unsure, false, StatusLevel::Unknown},
      {no, no, false, StatusLevel::Critical},     {no, no, true, StatusLevel::Critical},
  };
  // The words the text is expected to use for a trigger, taken from its answer and reasons alone.
  auto words = [](const TriggerVerdict& v) -> std::wstring {
    if (v.answer == A::Yes) return L"yes";
    return (v.answer == A::No ? L"no: " : L"cannot tell: ") + core::Joined(v.reasons, L"; ");
  };
  for (const Case& c : cases) {
    const std::vector<std::wstring> warnings = c.warning ? std::vector<std::wstring>{L"the folder"} : std::vector<std::wstring>{};
    // The level comes from LevelOf. The table gives CRITICAL only when both triggers answer no;
    // otherwise any cannot-tell gives UNKNOWN, and one no or a warning gives WARNING.
    StatusVerdict v{c.scheduled, c.requested, warnings, LevelOf(c.scheduled, c.requested, warnings)};
    const std::wstring text = RenderVerdict(v);
    SCOPED_TRACE(core::ToUtf8(text));
    EXPECT_EQ(v.level, c.level);
    // The first line of the rendered verdict is the result line for that level's exit code.
    EXPECT_EQ(text.substr(0, text.find(L'\n')), ResultLine(ExitCode(c.level)));
    EXPECT_TRUE(HasLine(text, L"  Scheduled runs: " + words(c.scheduled)));
    EXPECT_TRUE(HasLine(text, L"  Requested runs: " + words(c.requested)));
    EXPECT_EQ(HasLine(text, L"  Warning: the folder."), c.warning);
    // Empty facts with this verdict must still produce JSON that agrees with the text.
    ExpectJsonAgrees(RenderStatusJson(StatusFacts{}, v), text, ExitCode(c.level));
  }
}

// Registry values, files and the server's answers reach the JSON as they
// are: whatever they hold, it stays one valid object and says the same.
TEST(StatusJson, StaysWellFormedWhateverTheStringsHold) {
  // The array includes an embedded NUL; subtracting one from its size drops only the terminator,
  // so the string below keeps the NUL.
  static const wchar_t kControls[] = L"nul\0bell\a\b\f\n\r\t\x1b\x7f end";
  // Quotes and backslashes, control characters, non-ASCII text including U+2028 and a character
  // beyond the BMP, and text shaped like markup and a JSON object.
  const std::wstring hostile[] = {
      L"\"quoted\" \\server\\share\\",
      std::wstring(kControls, std::size(kControls) - 1),
      L"S\u00E3o Jo\u00E3o \u20AC \u2028 \U0001F600",
      L"</script>{\"level\":\"OK\"}",
  };
  for (const std::wstring& text : hostile) {
    SCOPED_TRACE(core::ToUtf8(text));
    StatusFacts facts;
    facts.files.company = text;
    facts.files.executed = text;
    facts.web.host.stored = text;
    facts.web.testa = {true, text, text, L""};
    facts.schedule.switch_value = text;
    facts.service.installed = true;
    facts.service.access_list = text;
    facts.access.push_back({text, std::vector<std::wstring>{text}});
    // A critical verdict, so the JSON's exit code must be 2.
    const StatusVerdict verdict{{TriggerAnswer::No, {text}}, {TriggerAnswer::CannotTell, {text, text}}, {text},
                                StatusLevel::Critical};
    const std::wstring json = RenderStatusJson(facts, verdict);
    JsonValue j;
    // If parsing throws, the test stops here instead of reading fields of an unparsed value.
    ASSERT_NO_THROW(j = JsonReader::Parse(core::ToUtf8(json))) << core::ToUtf8(json);
    const std::string utf8 = core::ToUtf8(text);
    EXPECT_EQ(j["files"]["CNPJ"].text, utf8);
    EXPECT_EQ(j["web"]["TestaConexao"]["answer"].text, utf8);
    EXPECT_EQ(j["settings"]["SERVICO"]["value"].text, utf8);
    EXPECT_EQ(j["service"]["control_senders"]["access_list"].text, utf8);
    EXPECT_EQ(j["writers"].items.at(0)["others"].items.at(0).text, utf8);
    EXPECT_EQ(j["result"]["requested"]["reasons"].items.at(1).text, utf8);
    EXPECT_EQ(j["result"]["warnings"].items.at(0).text, utf8);
    EXPECT_EQ(j["result"]["exit_code"].number, 2);
  }
}

// A code unit that is no character (a lone surrogate from a UTF-16 value)
// must not make the output invalid UTF-8: it becomes U+FFFD.
TEST(StatusJson, ReplacesWhatIsNoCharacter) {
  StatusFacts facts;
  // A lone high surrogate followed by "b", and a lone low surrogate at the end, so neither forms a
  // pair.
  facts.files.company = std::wstring(L"a") + static_cast<wchar_t>(0xD800) + L"b" + static_cast<wchar_t>(0xDC00);
  const std::wstring json = RenderStatusJson(facts, StatusVerdict{});
  // The text itself, before any conversion that might mend it.
  EXPECT_EQ(json.find(static_cast<wchar_t>(0xD800)), std::wstring::npos);
  EXPECT_EQ(json.find(static_cast<wchar_t>(0xDC00)), std::wstring::npos);
  JsonValue j;
  ASSERT_NO_THROW(j = JsonReader::Parse(core::ToUtf8(json)));
  // Each lone surrogate becomes EF BF BD, the UTF-8 encoding of U+FFFD.
  EXPECT_EQ(j["files"]["CNPJ"].text, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

// Which values group policy set, as the text names them, and each setting's source.
TEST(StatusJson, NamesWhatPolicySetAsTheTextDoes) {
  StatusFacts facts;
  facts.schedule.policy_found = true;
  facts.schedule.from_policy = {L"SERVICO", L"14:00", L"AtrasoMaximo"};
  facts.web.host.from_policy = true;
  const StatusVerdict verdict = Judge(facts);
  const std::wstring json = RenderStatusJson(facts, verdict);
  ExpectJsonAgrees(json, RenderStatus(facts, verdict), ExitCode(verdict.level));
  const JsonValue j = JsonReader::Parse(core::ToUtf8(json));
  std::vector<std::string> names;
  for (const JsonValue& n : j["settings"]["from_policy"].items) names.push_back(n.text);
  // The JSON lists the names in the same order as the text: SERVICO, then the host, then
  // AtrasoMaximo, with the hour after the settings.
  EXPECT_EQ(names, (std::vector<std::string>{"SERVICO", "ServidorBackup", "AtrasoMaximo", "14:00"}));
  EXPECT_EQ(j["settings"]["SERVICO"]["source"].text, "policy");
  EXPECT_EQ(j["settings"]["AtrasoMaximo"]["source"].text, "policy");
  // A value not named in from_policy is reported as coming from the registry.
  EXPECT_EQ(j["settings"]["RecuperarPerdidos"]["source"].text, "registry");
  EXPECT_EQ(j["web"]["ServidorBackup_source"].text, "policy");
}

TEST(ControlSenders, AreThoseTheListGrantsTheRightBesidesSystemAndAdministrators) {
  // Every case but four appends one entry to this prefix, so only the appended entry can add a
  // name.
  const std::wstring kSystemAndAdmins = L"D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)";
  struct {
    const char* name;
    std::wstring sddl;
    std::vector<std::wstring> others;
  } cases[] = {
      {"the list /INSTALL sets", kServiceAccessList, {}},
      {"the list a service is created with", platform::sim::SimulatedServiceDatabase::kDefaultAccessList,
       {L"interactive users", L"service logon users"}},
      {"generic all to everyone", kSystemAndAdmins + L"(A;;GA;;;WD)", {L"everyone"}},
      {"generic execute to users", kSystemAndAdmins + L"(A;;GX;;;BU)", {L"users"}},
      {"generic read only", kSystemAndAdmins + L"(A;;GRLCRC;;;AU)", {}},
      {"file all access, which holds the bit", kSystemAndAdmins + L"(A;;FA;;;AU)", {L"authenticated users"}},
      {"the right as a number, to a SID", kSystemAndAdmins + L"(A;;0x100;;;S-1-5-21-1-2-3-1001)",
       {L"S-1-5-21-1-2-3-1001"}},
      {"denied before it is allowed", L"D:P(D;;CR;;;IU)(A;;CCLCSWLOCRRC;;;IU)(A;;CR;;;SU)", {L"service logon users"}},
      {"the system and administrators by SID", L"D:(A;;GA;;;S-1-5-18)(A;;GA;;;S-1-5-32-544)", {}},
      {"no access list at all", L"D:NO_ACCESS_CONTROL", {L"everyone (the service has no access list)"}},
      {"an empty list", L"D:", {}},
  };
  // An access list that grants only the prefix gives no names. A denying entry placed before an
  // allowing one for the same trustee removes that trustee, as the eighth case expects, and an
  // empty list ("D:") names nobody.
  for (const auto& c : cases) EXPECT_EQ(OthersWhoMaySendControls(c.sddl), c.others) << c.name;
}

// A quoted command gives the text between the quotes. An unquoted one is cut after the ".exe", in
// any case, that ends the program, and not at the ".exe" inside the folder name "tav.exes". An
// empty command gives an empty path.
TEST(RegisteredProgram, IsThePathWithoutQuotationMarksOrArguments) {
  struct {
    const wchar_t *command, *program;
  } cases[] = {
      {L"\"C:\\Program Files\\TAV Backup\\SrvBackupVostrani.exe\"", L"C:\\Program Files\\TAV Backup\\SrvBackupVostrani.exe"},
      {L"\"C:\\TAV\\SrvBackupVostrani.exe\" -x", L"C:\\TAV\\SrvBackupVostrani.exe"},
      {L"C:\\Program Files\\TAV Backup\\SrvBackupVostrani.exe", L"C:\\Program Files\\TAV Backup\\SrvBackupVostrani.exe"},
      {L"C:\\TAV\\SrvBackupVostrani.EXE /x", L"C:\\TAV\\SrvBackupVostrani.EXE"},
      {L"C:\\tav.exes\\SrvBackupVostrani.exe", L"C:\\tav.exes\\SrvBackupVostrani.exe"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(RegisteredProgram(c.command), c.program) << core::ToUtf8(c.command);
}

TEST(HelpCommand, GoesToTheConsoleOrWithoutOneIntoAnInformationDialog) {
  // The same object serves as both console and dialogs, so one test sees where the help went.
  ConsoleOrDialog out;
  platform::ScopedOverride<platform::Console> use_console{&platform::Host::console, &out};
  platform::ScopedOverride<platform::Dialogs> use_dialogs{&platform::Host::dialogs, &out};
  EXPECT_EQ(RunHelpCommand(), 0);
  EXPECT_NE(out.written.find(L"/STATUS"), std::wstring::npos);
  EXPECT_NE(out.written.find(L"/STATUS /JSON"), std::wstring::npos);
  EXPECT_EQ(out.shown, L"");
  // Once the console refuses writes, the whole help text goes into a dialog with the information
  // icon.
  out.has_console = false;
  EXPECT_EQ(RunHelpCommand(), 0);
  EXPECT_EQ(out.shown, HelpText());
  EXPECT_EQ(out.icon, platform::DialogIcon::Information);
  // A console 80 columns wide must not wrap it.
  std::wistringstream lines(HelpText());
  // At most 79 characters a line, so an 80-column console does not wrap it.
  for (std::wstring line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << core::ToUtf8(line);
}


// Which build answered matters when several copies lie around a fleet.
TEST(HelpAndStatusTexts, BeginWithTheProgramAndTheVersionItWasBuiltAs) {
  // Help follows the program name and version with ":", while the status report puts them on a
  // line of their own.
  const std::wstring first = L"SrvBackupVostrani.exe " + std::wstring(core::kProductVersion);
  EXPECT_EQ(HelpText().substr(0, first.size() + 1), first + L":");
  EXPECT_EQ(RenderStatus(StatusFacts{}, StatusVerdict{}).substr(0, first.size() + 1), first + L"\n");
}


}  // namespace
