/*
 * Turns the gathered status facts into one verdict. Judge runs each Judge* step in a fixed order
 * over one Findings, which collects reasons against the scheduled trigger, reasons against the
 * requested trigger, and free-standing warnings. VerdictOf folds each trigger's reasons into one
 * answer, and LevelOf folds both answers and the warnings into a level whose numeric value
 * ExitCode returns. Every step only appends, so the step order affects the order of reasons in the
 * report and never the answers. AccessWarnings reruns the access step alone on freshly gathered
 * facts.
 */
#include "backup/status_verdict.h"

#include <algorithm>

#include "backup/status_control_access.h"
#include "base/paths.h"
#include "core/text.h"
#include "platform/host.h"
#include "platform/process_info.h"
#include "platform/service_database.h"

namespace backup {
namespace {


// What speaks against each trigger, sorted by how sure it is.
struct Reasons {
  // Reasons in no rule the trigger out; reasons in cannot_tell only leave it open, and VerdictOf
  // lets any no outrank them.
  std::vector<std::wstring> no, cannot_tell;
  void No(const std::wstring& reason) { no.push_back(reason); }
  void CannotTell(const std::wstring& reason) { cannot_tell.push_back(reason); }
};

// The collector every Judge* step appends to. NoneRuns and NeitherTells add one reason to both
// triggers, for causes that affect the service as a whole.
struct Findings {
  Reasons scheduled, requested;
  std::vector<std::wstring> warnings;
  void NoneRuns(const std::wstring& reason) {
    scheduled.No(reason);
    requested.No(reason);
  }
  void NeitherTells(const std::wstring& reason) {
    scheduled.CannotTell(reason);
    requested.CannotTell(reason);
  }
};

// A "no" settles the trigger: what could not be checked cannot make it
// worse, and is still named after what decided.
TriggerVerdict VerdictOf(const Reasons& r) {
  // Example: no = {disabled}, cannot_tell = {timeout} gives No with the reasons [disabled,
  // timeout].
  if (!r.no.empty()) {
    TriggerVerdict v{TriggerAnswer::No, r.no};
    v.reasons.insert(v.reasons.end(), r.cannot_tell.begin(), r.cannot_tell.end());
    return v;
  }
  if (!r.cannot_tell.empty()) return {TriggerAnswer::CannotTell, r.cannot_tell};
  // With no reasons at all, the default TriggerVerdict is returned: Yes, with an empty list.
  return {};
}

std::wstring StateWords(platform::ServiceRunState state) {
  // Indexed by the state's numeric value; any value of 8 or more gives the unknown wording instead
  // of reading past the table.
  static const wchar_t* const kWords[] = {L"in an unknown state", L"stopped",  L"starting", L"stopping",
                                          L"running",             L"resuming", L"pausing",  L"paused"};
  const auto number = static_cast<uint32_t>(state);
  return number < 8 ? kWords[number] : L"in an unknown state";
}

void JudgeService(const ServiceFacts& s, Findings& f) {
  // Not being installed is a firm no only when the query itself succeeded; a failed query leaves
  // both triggers open instead.
  if (!s.installed) {
    if (s.query.ok()) f.NoneRuns(L"the service is not installed");
    else f.NeitherTells(L"whether the service is installed cannot be asked of the control manager");
    return;
  }
  // Without a successful query, s.state is not used, so the start type and the run state go
  // unjudged.
  if (!s.query.ok()) {
    f.NeitherTells(L"the state of the service cannot be asked of the control manager");
    return;
  }
  // Both checks can fire: a disabled and stopped service gives each trigger two reasons.
  if (s.state.start_type == platform::ServiceStartType::Disabled) f.NoneRuns(L"the service's start is disabled");
  if (s.state.current_state != platform::ServiceRunState::Running) f.NoneRuns(L"the service is " + StateWords(s.state.current_state));
}

// Only where the registration was read: its failure already says why.
void JudgeFolder(const StatusFacts& facts, Findings& f) {
  if (facts.service.query.ok() && !facts.folder.unknown.empty())
    f.NeitherTells(L"the service's folder is unknown: " + facts.folder.unknown);
}

void JudgeSchedule(const ScheduleFacts& s, const WebFacts& w, Findings& f) {
  // A load failure takes the place of the switch check, so at most one of these two reasons is
  // added.
  if (!s.load_failure.empty()) f.NoneRuns(L"the configuration fails to load, so the service cannot start");
  else if (!s.enabled) f.NoneRuns(L"SERVICO is not \"S\", so the service does not start");
  if (!w.host.failure.empty()) f.NoneRuns(L"ServidorBackup is refused, so the service cannot start");
  // The day and hour flags are judged only when the configuration loaded and the key was found;
  // they only rule out the scheduled trigger.
  if (!s.load_failure.empty() || !s.key_found) return;
  // Hours are checked only when some day is set; std::find looks for any enabled hour.
  if (!s.any_day) f.scheduled.No(L"every weekday value is 0");
  else if (std::find(s.hours.begin(), s.hours.end(), true) == s.hours.end()) f.scheduled.No(L"no hour is enabled");
}

void JudgeCompany(const FileFacts& files, Findings& f) {
  if (core::Trim(files.company).empty()) {
    f.requested.No(L"the company number is blank");
    return;
  }
  // An empty optional means the stored number is acceptable. Any value, even an empty string,
  // means it must be rewritten; the empty string gets the generic advice, and a non-empty value is
  // offered as the digits to write.
  if (!files.company_digits) return;
  f.requested.No(L"CNPJ is not plain digits, so no request for this installation matches (only those for every "
                 L"installation): " +
                 (files.company_digits->empty() ? std::wstring(L"write the company's number in digits only")
                                                : L"write it as " + *files.company_digits));
}

void JudgeFiles(const StatusFacts& facts, Findings& f) {
  // With no known folder, the program and company checks are skipped.
  if (facts.folder.folder.empty()) return;
  if (!facts.files.program_present) f.NoneRuns(L"the backup program is missing");
  JudgeCompany(facts.files, f);
}

void JudgeWeb(const WebFacts& w, Findings& f) {
  // A refused host has already ruled out both triggers in JudgeSchedule, so the web checks would
  // add nothing.
  if (!w.host.failure.empty()) return;
  // An unreadable connectivity state is not taken as offline; only a successful read of false
  // stops here.
  if (w.connected.ok() && !w.connected.value()) {
    f.requested.CannotTell(L"no network connection is reported, so the poll makes no call");
    return;
  }
  // At most one of these applies, in this order: timeout, no answer, blank answer.
  if (w.out_of_time) f.requested.CannotTell(L"the check ran out of time");
  else if (!w.testa.failure.empty()) f.requested.CannotTell(L"the central web service does not answer");
  else if (core::Trim(w.testa.answer).empty())
    f.requested.CannotTell(L"the answer of TestaConexao is blank, so the poll goes no further");
}

void JudgeAccess(const std::vector<AccessFacts>& access, Findings& f) {
  // Only paths whose writer list was read and is non-empty give a warning.
  for (const AccessFacts& a : access)
    if (a.writers.ok() && !a.writers.value().empty())
      f.warnings.push_back(a.path + L" may be written by " + core::Joined(a.writers.value(), L", ") +
                           L", who could then run code as the service's account");
}

// An unreadable list is shown with the facts and changes nothing here.
void JudgeControlAccess(const ServiceFacts& s, Findings& f) {
  if (!s.access_list || !s.access_list->ok()) return;
  const std::vector<std::wstring> others = OthersWhoMaySendControls(s.access_list->value());
  if (others.empty()) return;
  f.warnings.push_back(L"the service's access list lets " + core::Joined(others, L", ") +
                       L" send it user-defined controls, such as 128, which starts a run");
}

}  // namespace

// Example: scheduled No and requested CannotTell give Unknown, because Critical needs both to be
// No. Scheduled No and requested Yes give Warning.
StatusLevel LevelOf(const TriggerVerdict& scheduled, const TriggerVerdict& requested,
                    const std::vector<std::wstring>& warnings) {
  auto either = [&](TriggerAnswer a) { return scheduled.answer == a || requested.answer == a; };
  if (scheduled.answer == TriggerAnswer::No && requested.answer == TriggerAnswer::No) return StatusLevel::Critical;
  if (either(TriggerAnswer::CannotTell)) return StatusLevel::Unknown;
  if (either(TriggerAnswer::No) || !warnings.empty()) return StatusLevel::Warning;
  return StatusLevel::Ok;
}

StatusVerdict Judge(const StatusFacts& facts) {
  Findings f;
  JudgeService(facts.service, f);
  JudgeControlAccess(facts.service, f);
  JudgeFolder(facts, f);
  JudgeSchedule(facts.schedule, facts.web, f);
  JudgeFiles(facts, f);
  JudgeWeb(facts.web, f);
  JudgeAccess(facts.access, f);
  // The warnings are copied into the verdict first, because LevelOf reads them from there.
  StatusVerdict v{VerdictOf(f.scheduled), VerdictOf(f.requested), f.warnings};
  v.level = LevelOf(v.scheduled, v.requested, v.warnings);
  return v;
}

// Relies on StatusLevel's values being the exit codes 0 to 3.
int ExitCode(StatusLevel level) { return static_cast<int>(level); }

std::wstring LevelName(StatusLevel level) {
  switch (level) {
    case StatusLevel::Ok: return L"OK";
    case StatusLevel::Warning: return L"WARNING";
    case StatusLevel::Critical: return L"CRITICAL";
    // Unknown falls out of the switch, as does any value outside the enum, and both get UNKNOWN.
    case StatusLevel::Unknown: break;
  }
  return L"UNKNOWN";
}

std::vector<std::wstring> AccessWarnings() {
  Findings f;
  // Facts are gathered here for the running executable's folder, rather than taken from a
  // StatusFacts.
  JudgeAccess(GatherAccessFacts(base::ExecutableDirectory(), platform::host().process->executable_path()), f);
  return f.warnings;
}

}  // namespace backup
