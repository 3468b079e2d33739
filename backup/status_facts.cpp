/*
 * Gathers the facts "/STATUS" reports, each step feeding the next. The service registration gives
 * the folder; the folder gives the program, run log and company file. The run log path lets the
 * schedule judge a catch-up, then the live web check and the write access of the folder and
 * programs follow. The service step keeps failed statuses, and the schedule and web calls catch
 * exceptions, storing the failures in the facts.
 */
#include "backup/status_facts.h"

#include "backup/backup_paths.h"
#include "backup/central_server_proxy.h"
#include "backup/launch_offset.h"
#include "backup/request_poll.h"
#include "backup/run_log.h"
#include "backup/schedule.h"
#include "backup/stored_names.h"
#include "backup/USrvBackup.h"
#include "base/ini_file.h"
#include "base/os_errors.h"
#include "base/paths.h"
#include "core/text.h"
#include "platform/connectivity.h"
#include "platform/file_access.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/process_info.h"
#include "service/service.h"
#include "soap/http_transport.h"
#include "soap/wsdl.h"

namespace backup {
namespace {

// A check that fails this close to its budget's end failed for want of
// time: every step's own time-out is cut to what is left of the budget.
constexpr uint32_t kBudgetEndMarginMs = 1000;

// One call of the poll, with the SOAPAction it went out with.
template <class Call>
void MakeCall(CallFacts& facts, soap::THTTPRIO& rio, Call call) {
  // made is set before the call, so a call that throws still counts as made. The SOAPAction is
  // read afterwards, whether the call succeeded or failed.
  facts.made = true;
  try {
    facts.answer = call();
  } catch (...) {
    facts.failure = service::CurrentExceptionMessage();
  }
  facts.soap_action = rio.HTTPWebNode().SoapAction();
}

// TestaConexao through `rio` within the budget already started on it.
void AskTestaConexao(WebFacts& facts, soap::THTTPRIO& rio) {
  try {
    std::shared_ptr<soap::IcoKelvo> service = rio.GetIcoKelvo();
    MakeCall(facts.testa, rio, [&] { return service->TestaConexao(); });
    // MakeCall does not throw, so the catch below is reached only when getting the interface
    // fails, and that failure is reported as a failed TestaConexao.
    facts.endpoint = rio.HTTPWebNode().URL();
  } catch (...) {
    facts.testa.made = true;
    facts.testa.failure = service::CurrentExceptionMessage();
  }
  // This is checked whether or not the call worked, so the report shows whether the WSDL loaded in
  // either case.
  facts.wsdl_loaded = rio.WSDLItems() && rio.WSDLItems()->Active();
}

std::wstring WithoutSeparator(std::wstring folder) {
  // A size above 1 keeps a lone "\" as it is, and "C:\App\" becomes "C:\App".
  if (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder;
}

// A handle of its own: reading the list needs a right the state does not.
core::Result<std::wstring> QueryAccessList(platform::ServiceDatabase& database, platform::ScHandle manager) {
  const core::Result<platform::ScHandle> service = database.open_service(manager, kServiceName, platform::kReadControl);
  if (!service.ok()) return service.status();
  platform::ScopedScHandle handle(database, service.value());
  return database.query_access_list(service.value());
}

// The next launch moved by the offset: the first tick at or after it, or
// at once when this hour's offset has passed.
base::TDateTime LaunchWithOffset(base::TDateTime hour, uint32_t offset_seconds, base::TDateTime now) {
  // Dividing by 86400.0 turns seconds into a fraction of a day, so 900 seconds adds about 0.0104,
  // a quarter past the hour.
  const base::TDateTime at = hour + offset_seconds / 86400.0;
  return at < now ? now : at;
}

}  // namespace

std::wstring RegisteredProgram(const std::wstring& command) {
  // A quoted command ends at the next quote: "C:\A B\x.exe" /run gives C:\A B\x.exe. With no
  // closing quote, the count wraps and everything after the first quote is kept.
  if (!command.empty() && command[0] == L'"') return command.substr(1, command.find(L'"', 1) - 1);
  // Unquoted, a blank may belong to the path: the first ".exe" that ends
  // the text or a word ends the program.
  const std::wstring upper = core::UpperCaseAscii(command);
  for (size_t at = upper.find(L".EXE"); at != std::wstring::npos; at = upper.find(L".EXE", at + 1)) {
    const size_t end = at + 4;
    // "C:\My Apps\x.exe -s" gives "C:\My Apps\x.exe", while in "a.exer b" the match is skipped
    // because a letter follows it.
    if (end == command.size() || command[end] == L' ') return command.substr(0, end);
  }
  return command;
}

ServiceFacts GatherServiceFacts() {
  ServiceFacts facts;
  platform::ServiceDatabase& database = *platform::host().service_database;
  const core::Result<platform::ScHandle> manager = database.open_manager(platform::kScManagerConnect);
  if (!manager.ok()) {
    facts.query = manager.status();
    return facts;
  }
  platform::ScopedScHandle manager_handle(database, manager.value());
  const core::Result<platform::ScHandle> service =
      database.open_service(manager.value(), kServiceName, platform::kServiceQueryConfigAndStatus);
  if (!service.ok()) {
    // A service that does not exist is not a query failure: it leaves installed false and query
    // ok.
    if (service.status().code() != platform::kErrorServiceDoesNotExist) facts.query = service.status();
    return facts;
  }
  platform::ScopedScHandle service_handle(database, service.value());
  facts.installed = true;
  const core::Result<platform::ServiceState> state = database.query_service(service.value());
  if (state.ok()) facts.state = state.value();
  else facts.query = state.status();
  // The access list is read even when the state query failed.
  facts.access_list = QueryAccessList(database, manager.value());
  return facts;
}

FolderFacts GatherFolderFacts(const ServiceFacts& service) {
  FolderFacts facts;
  // With an unreadable registration the folder stays empty, so the file and access steps gather
  // nothing.
  if (!service.query.ok()) {
    facts.unknown = L"the service's registration cannot be read";
    return facts;
  }
  if (!service.installed) {
    facts.own = true;
    facts.folder = base::ExecutableDirectory();
    facts.program = platform::host().process->executable_path();
    return facts;
  }
  facts.program = RegisteredProgram(service.state.binary_path);
  facts.this_program = core::SameTextIgnoringCase(facts.program, platform::host().process->executable_path());
  facts.folder = base::ExtractFilePath(facts.program);
  if (facts.folder.empty()) facts.unknown = L"the registered path names no folder";
  return facts;
}

ScheduleFacts GatherScheduleFacts(const std::wstring& run_log_path) {
  ScheduleFacts facts;
  bool enabled = false;
  std::array<THourSlot, 24> slots{};
  ScheduleReading load{enabled, slots};
  try {
    ReadSchedule(load, ScheduleAccess::LookOnly);
  } catch (...) {
    facts.load_failure = service::CurrentExceptionMessage();
  }
  // These fields are copied whether or not ReadSchedule threw.
  facts.key_found = load.key_found;
  facts.switch_value = load.switch_value;
  facts.enabled = enabled;
  facts.any_day = load.any_day;
  facts.hours = EnabledHoursOf(slots);
  facts.now = base::Now();
  facts.catch_up = load.catch_up;
  facts.record_runs = load.record_runs;
  facts.max_delay_minutes = load.max_delay_minutes;
  facts.policy_found = load.policy_found;
  facts.from_policy = load.from_policy;
  // The next launch and the missed hour are worked out only when the schedule loaded, since a
  // failed load is the message that would stop the start.
  if (facts.load_failure.empty()) {
    facts.launch_offset_seconds =
        LaunchOffsetSeconds(platform::host().process->computer_name(), facts.max_delay_minutes);
    facts.next_launch = NextScheduledLaunch(facts.hours, facts.now);
    if (facts.next_launch)
      facts.next_launch_at = LaunchWithOffset(*facts.next_launch, facts.launch_offset_seconds, facts.now);
    if (facts.catch_up && !run_log_path.empty())
      facts.missed = MissedHour(facts.hours, facts.now, RecordedLaunch(run_log_path).value_or(0));
  }
  return facts;
}

FileFacts GatherFileFacts(const std::wstring& folder) {
  FileFacts facts;
  if (folder.empty()) return facts;
  platform::Files& files = *platform::host().files;
  facts.program_path = BackupProgramPath(folder);
  facts.program_present = files.is_file(facts.program_path);
  facts.run_log_path = RunLogPath(folder);
  base::TIniFile run_log(facts.run_log_path);
  facts.executed = run_log.ReadString(kRunLogSection, kRunLogExecuted, L"");
  facts.error = run_log.ReadString(kRunLogSection, kRunLogError, L"");
  const std::optional<base::TDateTime> executed = ParseRunLogTimestamp(facts.executed);
  // A recorded run later than now is flagged, as MissedHour treats such a launch as none.
  facts.executed_later_than_now = executed && *executed > base::Now();
  facts.ini_path = CompanyIniPath(folder);
  facts.ini_present = files.is_file(facts.ini_path);
  facts.company = ReadCompanyNumber(facts.ini_path);
  const std::wstring digits = CompanyNumberDigits(facts.company);
  // company_digits is set only for a non-blank number that differs from its own digits.
  if (!core::Trim(facts.company).empty() && digits != facts.company) facts.company_digits = digits;
  return facts;
}

WebFacts GatherWebFacts(uint32_t budget_ms) {
  WebFacts facts;
  facts.host = ReadServerHostSetting();
  facts.connected = platform::host().connectivity->connected();
  // A bad host setting ends the check before any proxy is built, with connectivity already
  // recorded.
  if (!facts.host.failure.empty()) return facts;
  soap::THTTPRIO rio;
  ConfigureCentralServerProxy(rio);
  PointAtCentralServer(rio, facts.host.host);
  facts.wsdl_location = rio.WSDLLocation();
  rio.StartBudget(budget_ms);
  AskTestaConexao(facts, rio);
  // The check counts as out of time only when the call failed with at most kBudgetEndMarginMs
  // left: 800 ms left counts, 5000 ms does not.
  facts.out_of_time = !facts.testa.failure.empty() &&
                      rio.HTTPWebNode().Cancellation().BudgetLeft() <= kBudgetEndMarginMs;
  rio.EndBudget();
  return facts;
}

std::vector<AccessFacts> GatherAccessFacts(const std::wstring& folder, const std::wstring& program) {
  std::vector<AccessFacts> facts;
  if (folder.empty()) return facts;
  const std::wstring backup_program = BackupProgramPath(folder);
  // The folder without its trailing separator and the service's program, plus the backup program
  // only when it exists as a file.
  std::vector<std::wstring> paths = {WithoutSeparator(folder), program};
  if (platform::host().files->is_file(backup_program)) paths.push_back(backup_program);
  for (const std::wstring& path : paths) facts.push_back({path, platform::host().file_access->untrusted_writers(path)});
  return facts;
}

StatusFacts GatherStatus(uint32_t web_budget_ms) {
  StatusFacts facts;
  facts.service = GatherServiceFacts();
  facts.folder = GatherFolderFacts(facts.service);
  facts.files = GatherFileFacts(facts.folder.folder);
  facts.schedule = GatherScheduleFacts(facts.files.run_log_path);
  facts.web = GatherWebFacts(web_budget_ms);
  facts.access = GatherAccessFacts(facts.folder.folder, facts.folder.program);
  return facts;
}

}  // namespace backup
