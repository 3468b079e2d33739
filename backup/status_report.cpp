/*
 * Collects the facts that decide whether the backup program will be launched: the service control
 * manager's view, the schedule settings, the run log and company file, the central web service and
 * who may write the service's files. Each Gather function fills one facts struct and records
 * failures as a status or a message instead of letting them escape, so GatherStatus always returns
 * a complete set. Judge then runs one check per area, each appending plain-language reasons to the
 * Verdicts lists, and picks the exit code from which lists are non-empty. GatherWebFacts needs the
 * module so the check goes through the same proxy a start uses.
 */
#include "backup/status_report.h"

#include <algorithm>

#include "backup/USrvBackup.h"
#include "backup/backup_paths.h"
#include "backup/run_log.h"
#include "backup/request_poll.h"
#include "backup/schedule.h"
#include "backup/web_service_location.h"
#include "base/os_errors.h"
#include "backup/stored_names.h"
#include "base/os_errors.h"
#include "base/ini_file.h"
#include "core/text.h"
#include "base/paths.h"
#include "platform/connectivity.h"
#include "platform/file_access.h"
#include "platform/process_info.h"
#include "platform/files.h"
#include "platform/host.h"
#include "service/service.h"
#include "soap/http_transport.h"
#include "soap/wsdl.h"

namespace backup {
namespace {


// One call of the poll, with the SOAPAction it went out with.
template <class Call>
void MakeCall(CallFacts& facts, soap::THTTPRIO& rio, Call call) {
  // Set before the call so that a call that throws still counts as made.
  facts.made = true;
  try {
    facts.answer = call();
  } catch (...) {
    // Any exception becomes the failure text, and the answer stays empty.
    facts.failure = service::CurrentExceptionMessage();
  }
  // Read after the call, on success and on failure alike, so the recorded action is the one the
  // node holds after sending.
  facts.soap_action = rio.HTTPWebNode().SoapAction();
}

}  // namespace

ServiceFacts GatherServiceFacts() {
  ServiceFacts facts;
  platform::ServiceDatabase& database = *platform::host().service_database;
  const core::Result<platform::ScHandle> manager = database.open_manager(platform::kScManagerConnect);
  // With no manager, installed stays false and query holds the error, so JudgeService reports
  // "cannot be asked" rather than "not installed".
  if (!manager.ok()) {
    facts.query = manager.status();
    return facts;
  }
  platform::ScopedScHandle manager_handle(database, manager.value());
  const core::Result<platform::ScHandle> service =
      database.open_service(manager.value(), kServiceName, platform::kServiceQueryConfigAndStatus);
  if (!service.ok()) {
    // A service that does not exist is a normal answer: query stays ok and installed false, which
    // JudgeService reads as not installed. Any other error is kept.
    if (service.status().code() != platform::kErrorServiceDoesNotExist) facts.query = service.status();
    return facts;
  }
  platform::ScopedScHandle service_handle(database, service.value());
  // Set before the state is queried, so a failed query reads as installed with its state unknown.
  facts.installed = true;
  const core::Result<platform::ServiceState> state = database.query_service(service.value());
  if (state.ok()) facts.state = state.value();
  else facts.query = state.status();
  return facts;
}

ScheduleFacts GatherScheduleFacts() {
  ScheduleFacts facts;
  // ReadSchedule writes through the references held in ScheduleReading, so these locals receive
  // the switch and the hour slots.
  bool enabled = false;
  std::array<THourSlot, 24> slots{};
  ScheduleReading load{enabled, slots};
  try {
    ReadSchedule(load, ScheduleAccess::LookOnly);
  } catch (...) {
    // The fields below are still copied from whatever the reading holds after the throw.
    facts.load_failure = service::CurrentExceptionMessage();
  }
  facts.key_found = load.key_found;
  facts.switch_value = load.switch_value;
  facts.enabled = enabled;
  facts.any_day = load.any_day;
  // Keeps only each hour slot's enabled flag.
  for (int h = 0; h < 24; ++h) facts.hours[h] = slots[h].Enabled;
  facts.now = base::Now();
  facts.catch_up = load.catch_up;
  // The next launch and the missed hour are worked out only after a clean load; otherwise both
  // stay empty optionals.
  if (facts.load_failure.empty()) {
    facts.next_launch = NextScheduledLaunch(facts.hours, facts.now);
    // With no recorded launch, 0 is passed as the last launch time.
    if (facts.catch_up) facts.missed = MissedHour(facts.hours, facts.now, RecordedLaunch().value_or(0));
  }
  return facts;
}

FileFacts GatherFileFacts() {
  FileFacts facts;
  platform::Files& files = *platform::host().files;
  facts.program_path = BackupProgramPath();
  facts.program_present = files.is_file(facts.program_path);
  facts.run_log_path = RunLogPath();
  // Missing keys in the run log read as the empty default, which the text shows as "(none)".
  base::TIniFile run_log(facts.run_log_path);
  facts.executed = run_log.ReadString(kRunLogSection, kRunLogExecuted, L"");
  facts.error = run_log.ReadString(kRunLogSection, kRunLogError, L"");
  facts.ini_path = CompanyIniPath();
  facts.ini_present = files.is_file(facts.ini_path);
  facts.company = ReadCompanyNumber();
  return facts;
}

WebFacts GatherWebFacts(TTavSrvBackup& module) {
  WebFacts facts;
  // Connectivity is asked even when the host is refused, so the network fact is reported in both
  // cases.
  facts.host = ReadServerHostSetting();
  facts.connected = platform::host().connectivity->connected();
  // A refused host returns before the proxy is touched; testa.made stays false, and that is the
  // only path that leaves it false.
  if (!facts.host.failure.empty()) return facts;
  module.PointHTTPRIOAt(facts.host.host);
  soap::THTTPRIO& rio = module.HTTPRIO;
  facts.wsdl_location = rio.WSDLLocation();
  try {
    // GetIcoKelvo can throw before MakeCall runs; the catch below then records the call as made
    // with that failure and leaves the endpoint empty.
    std::shared_ptr<soap::IcoKelvo> service = rio.GetIcoKelvo();
    MakeCall(facts.testa, rio, [&] { return service->TestaConexao(); });
    facts.endpoint = rio.HTTPWebNode().URL();
  } catch (...) {
    facts.testa.made = true;
    facts.testa.failure = service::CurrentExceptionMessage();
  }
  // WSDLItems is checked before Active is called on it.
  facts.wsdl_loaded = rio.WSDLItems() && rio.WSDLItems()->Active();
  return facts;
}

// The folder the service runs from and the two programs in it: whoever may
// write them may run code as the service's account.
std::vector<AccessFacts> GatherAccessFacts() {
  std::vector<AccessFacts> facts;
  std::wstring folder = base::ExecutableDirectory();
  // A trailing separator is dropped so the folder reads as a path; a one-character path is kept as
  // is.
  if (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  const std::wstring program = BackupProgramPath();
  std::vector<std::wstring> paths = {folder, platform::host().process->executable_path()};
  // The backup program is checked only when it exists as a file.
  if (platform::host().files->is_file(program)) paths.push_back(program);
  // The writers' result is stored whole, so a failed read keeps its status for the report.
  for (const std::wstring& path : paths) facts.push_back({path, platform::host().file_access->untrusted_writers(path)});
  return facts;
}

StatusReportFacts GatherStatus(TTavSrvBackup& module) {
  StatusReportFacts facts;
  // Each gatherer records its own failures, so one failing area does not stop the rest.
  facts.service = GatherServiceFacts();
  facts.schedule = GatherScheduleFacts();
  facts.files = GatherFileFacts();
  facts.web = GatherWebFacts(module);
  facts.access = GatherAccessFacts();
  return facts;
}

namespace {

// Indexed by the state's numeric value; 0 and anything from 8 up read as "in an unknown state",
// and 4 reads as "running".
std::wstring StateWords(platform::ServiceRunState state) {
  static const wchar_t* const kWords[] = {L"in an unknown state", L"stopped",  L"starting", L"stopping",
                                          L"running",             L"resuming", L"pausing",  L"paused"};
  const auto number = static_cast<uint32_t>(state);
  return number < 8 ? kWords[number] : L"in an unknown state";
}

// Comma-separated; an empty list gives empty text.
std::wstring Joined(const std::vector<std::wstring>& items) {
  std::wstring text;
  for (const std::wstring& item : items) text += (text.empty() ? L"" : L", ") + item;
  return text;
}

void JudgeService(const ServiceFacts& s, Verdicts& v) {
  if (!s.installed) {
    // A failed query while not installed means the answer is unknown, not that nothing runs.
    if (s.query.ok()) v.nothing_runs.push_back(L"the service is not installed");
    else v.service_unknown.push_back(L"whether the service is installed cannot be asked of the control manager");
    return;
  }
  if (!s.query.ok()) {
    v.service_unknown.push_back(L"the state of the service cannot be asked of the control manager");
    return;
  }
  // A disabled start and a stopped state can both add a reason.
  if (s.state.start_type == platform::ServiceStartType::Disabled) v.nothing_runs.push_back(L"the service's start is disabled");
  if (s.state.current_state != platform::ServiceRunState::Running) v.nothing_runs.push_back(L"the service is " + StateWords(s.state.current_state));
}

void JudgeConfiguration(const StatusReportFacts& f, Verdicts& v) {
  // A load failure hides the switch: only one of the two reasons is given.
  if (!f.schedule.load_failure.empty()) v.nothing_runs.push_back(L"the configuration fails to load, so the service cannot start");
  else if (!f.schedule.enabled) v.nothing_runs.push_back(L"SERVICO is not \"S\", so the service does not start");
  if (!f.web.host.failure.empty()) v.nothing_runs.push_back(L"ServidorBackup is refused, so the service cannot start");
  if (!f.files.program_present) v.nothing_runs.push_back(L"the backup program is missing");
  // The weekday and hour checks run only after a clean load with the key present; a missing key is
  // already reported through the switch.
  if (f.schedule.load_failure.empty() && f.schedule.key_found) {
    // A zero weekday set takes precedence, so the hour check runs only when some day is enabled.
    if (!f.schedule.any_day) v.scheduled_off.push_back(L"every weekday value is 0");
    else if (std::find(f.schedule.hours.begin(), f.schedule.hours.end(), true) == f.schedule.hours.end())
      v.scheduled_off.push_back(L"no hour is enabled");
  }
  // Trim makes a number of blanks alone count as blank.
  if (core::Trim(f.files.company).empty()) v.requested_off.push_back(L"the company number is blank");
}

void JudgeWeb(const WebFacts& w, Verdicts& v) {
  // A refused host is already counted in nothing_runs by JudgeConfiguration.
  if (!w.host.failure.empty()) return;
  // When connectivity cannot be told, the check falls through to the call result.
  if (w.connected.ok() && !w.connected.value()) {
    v.requested_unknown.push_back(L"no network connection is reported, so the poll makes no call");
    return;
  }
  if (!w.testa.failure.empty()) v.requested_unknown.push_back(L"the central web service does not answer");
  else if (core::Trim(w.testa.answer).empty())
    v.requested_unknown.push_back(L"the answer of TestaConexao is blank, so the poll goes no further");
}

void JudgeAccess(const std::vector<AccessFacts>& access, Verdicts& v) {
  for (const AccessFacts& a : access)
    if (a.writers.ok() && !a.writers.value().empty())
      v.warnings.push_back(a.path + L" may be written by " + Joined(a.writers.value()) +
                           L", who could then run code as the service's account");
}

}  // namespace

Verdicts Judge(const StatusReportFacts& facts) {
  Verdicts v;
  JudgeService(facts.service, v);
  JudgeConfiguration(facts, v);
  JudgeWeb(facts.web, v);
  JudgeAccess(facts.access, v);
  // Each trigger off by itself is a warning, but both off together is critical: for instance no
  // enabled hour plus a blank company number.
  const bool both_off = !v.scheduled_off.empty() && !v.requested_off.empty();
  // Precedence runs critical, then unknown, then warning; with only access warnings the code is
  // kStatusWarning, and with no reasons at all it stays kStatusOk.
  if (!v.nothing_runs.empty() || both_off) v.exit_code = kStatusCritical;
  else if (!v.service_unknown.empty() || !v.requested_unknown.empty()) v.exit_code = kStatusUnknown;
  else if (!v.scheduled_off.empty() || !v.requested_off.empty() || !v.warnings.empty()) v.exit_code = kStatusWarning;
  return v;
}

int StatusExitCode(const StatusReportFacts& facts) { return Judge(facts).exit_code; }

// Gathers the access facts afresh and runs only the access check, without the rest of the status.
std::vector<std::wstring> AccessWarnings() {
  Verdicts v;
  JudgeAccess(GatherAccessFacts(), v);
  return v.warnings;
}

std::wstring StatusName(int exit_code) {
  static const wchar_t* const kNames[] = {L"OK", L"WARNING", L"CRITICAL", L"UNKNOWN"};
  // Codes outside 0 to 3, such as -1 or 7, read as "UNKNOWN".
  return exit_code >= 0 && exit_code <= 3 ? kNames[exit_code] : L"UNKNOWN";
}

// Scans up to 24 hours, starting at the current hour and wrapping past midnight, and returns
// nullopt when no hour is enabled. At 22:30 with only hour 3 enabled, step 5 gives h = 3 and hour
// + step = 27, so the result is tomorrow at 03:00. At 14:40 with hour 14 enabled it returns today
// at 14:00.
std::optional<base::TDateTime> NextScheduledLaunch(const std::array<bool, 24>& hours, base::TDateTime now) {
  const base::TDateTime today = base::DateOf(now);
  const int hour = base::DecodeDateTime(now).hour;
  for (int step = 0; step < 24; ++step) {
    const int h = (hour + step) % 24;
    // Adding 1 to today moves the result to the next day when the scan has wrapped past hour 23.
    if (hours[h]) return today + (hour + step >= 24 ? 1 : 0) + base::EncodeTime(h, 0, 0, 0);
  }
  return std::nullopt;
}

}  // namespace backup
