/*
 * Renders the status facts and the verdict as readable text, one section at a time, into a Lines
 * accumulator that puts headings flush left and indents facts and notes. Each section reads one
 * facts struct and turns flags and failures into explanatory phrases. Several sections return
 * early when an earlier fact makes the rest meaningless, as with a service that is not installed,
 * a configuration that fails to load or a refused host. RenderStatus fixes the section order, and
 * RenderVerdict emits only the result section.
 */
#include "backup/status_text.h"

#include <cwchar>

#include "backup/USrvBackup.h"
#include "backup/program_version.h"
#include "backup/run_log.h"
#include "backup/schedule.h"
#include "backup/status_control_access.h"
#include "backup/stored_names.h"
#include "base/os_errors.h"
#include "core/text.h"

namespace backup {
namespace {

// Appends each line to one growing string; every line ends with "\n", and facts and notes are
// indented two spaces.
class Lines {
 public:
  void Heading(const std::wstring& title) { text_ += title + L"\n"; }
  void Fact(const std::wstring& name, const std::wstring& value) { text_ += L"  " + name + L": " + value + L"\n"; }
  void Note(const std::wstring& text) { text_ += L"  " + text + L"\n"; }
  const std::wstring& Text() const { return text_; }

 private:
  std::wstring text_;
};

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

std::wstring YesNo(bool value) { return value ? L"yes" : L"no"; }


// The system's message, then the numeric code in parentheses.
std::wstring FailureText(const core::Status& status) {
  return base::SysErrorMessage(status.code()) + L" (" + std::to_wstring(status.code()) + L")";
}

// Names each enabled hour through HourValueName, comma-separated; empty text when none is enabled.
std::wstring HourList(const EnabledHours& hours) {
  std::wstring list;
  for (int h = 0; h < 24; ++h)
    if (hours[h]) list += (list.empty() ? L"" : L", ") + HourValueName(h);
  return list;
}

// "DD/MM/YYYY HH:00" with the locale's separators.
std::wstring LaunchTime(base::TDateTime when) { return RunLogTimestamp(when).substr(0, 16); }

std::wstring ControlSendersText(const ServiceFacts& s) {
  // Three outcomes: not read, cannot tell with the read failure, or the names of those allowed
  // besides the system and administrators.
  if (!s.access_list) return L"not read";
  if (!s.access_list->ok()) return L"cannot tell: the access list cannot be read: " + FailureText(s.access_list->status());
  const std::vector<std::wstring> others = OthersWhoMaySendControls(s.access_list->value());
  return others.empty() ? L"nobody" : core::Joined(others, L", ");
}

void ServiceSection(Lines& out, const ServiceFacts& s, const FolderFacts& folder) {
  out.Heading(L"Service " + std::wstring(kServiceName) + L" (" + kServiceDisplayName + L")");
  if (!s.installed) {
    out.Fact(L"Installed", s.query.ok() ? L"no" : L"unknown: " + FailureText(s.query));
    return;
  }
  out.Fact(L"Installed", L"yes");
  if (!s.query.ok()) {
    out.Fact(L"State", L"unknown: " + FailureText(s.query));
    return;
  }
  out.Fact(L"State", platform::ServiceRunStateName(s.state.current_state));
  out.Fact(L"Start type", platform::ServiceStartTypeName(s.state.start_type));
  const std::wstring& path = s.state.binary_path;
  // Counts as quoted only when the path starts with a double quote; a path holding a space without
  // a leading quote gets the extra remark.
  const bool quoted = !path.empty() && path[0] == L'"';
  std::wstring quoting = quoted ? L"quoted" : L"not quoted";
  if (!quoted && path.find(L' ') != std::wstring::npos) quoting += L", although it holds a blank";
  out.Fact(L"Registered path", path + L" (" + quoting + L")");
  out.Fact(L"Registered path is this program", YesNo(folder.this_program));
  out.Fact(L"May send it controls (besides the system and administrators)", ControlSendersText(s));
}

std::wstring SwitchText(const ScheduleFacts& s) {
  // The checks run from outside in: missing key, then missing value, then empty value, and only
  // then the value itself.
  if (!s.key_found) return L"the key is missing: disabled";
  if (!s.switch_value) return L"missing: disabled";
  if (s.switch_value->empty()) return L"empty: disabled";
  return Quoted(*s.switch_value) + (s.enabled ? L": enabled" : L": disabled (only \"S\" enables)");
}

std::wstring CatchUpText(const ScheduleFacts& s) {
  if (!s.catch_up) return L"off: an hour missed while the machine was off or asleep is not made up";
  // Catch-up on but nothing missed; otherwise the missed hour is named.
  if (!s.missed) return L"on: no enabled hour missed";
  return L"on: the " + LaunchTime(*s.missed) +
         L" run has no launch recorded; a start makes it up at its first tick (about 10 s)";
}

std::wstring DelayText(const ScheduleFacts& s) {
  if (s.max_delay_minutes == 0) return L"0: scheduled runs launch at the hour's first tick";
  const uint32_t offset = s.launch_offset_seconds;
  wchar_t minutes_seconds[16];
  // The offset is shown as minutes and seconds: 754 s gives "12:34" and "(754 s)".
  std::swprintf(minutes_seconds, 16, L"%02u:%02u", offset / 60, offset % 60);
  return std::to_wstring(s.max_delay_minutes) + L" minutes: this machine launches " + minutes_seconds +
         L" into an enabled hour (" + std::to_wstring(offset) + L" s), and a catch-up that long after the start";
}

void ScheduleSection(Lines& out, const ScheduleFacts& s) {
  out.Heading(L"Configuration (HKEY_LOCAL_MACHINE\\" + std::wstring(kSettingsKey) + L", 32-bit view)");
  out.Fact(L"SERVICO", SwitchText(s));
  // A load failure ends the section, since nothing after it would be read at start.
  if (!s.load_failure.empty()) {
    out.Fact(L"Load", L"fails with \"" + s.load_failure + L"\": the service would not start");
    return;
  }
  // Without the key only the SERVICO line is shown.
  if (!s.key_found) return;
  out.Fact(L"RecuperarPerdidos", CatchUpText(s));
  out.Fact(L"RegistrarExecucoes", s.record_runs ? L"on: an Application log entry for each run" : L"off");
  out.Fact(L"AtrasoMaximo", DelayText(s));
  if (!s.any_day) {
    out.Fact(L"Hours", L"not loaded: every weekday value is 0, so no scheduled runs");
    return;
  }
  const std::wstring hours = HourList(s.hours);
  out.Fact(L"Hours", hours.empty() ? L"none enabled, so no scheduled runs" : hours);
  if (!s.next_launch) return;
  // True when the next launch is the start of the current hour, that is when the current hour is
  // enabled.
  const bool this_hour = *s.next_launch == HourBegins(s.now, HourOf(s.now));
  // With no offset only the hour is shown; with one, the exact moment from next_launch_at comes
  // first and the hour follows.
  if (s.launch_offset_seconds == 0)
    out.Fact(L"Next scheduled launch",
             LaunchTime(*s.next_launch) + (this_hour ? L" (this hour, unless already launched today)" : L""));
  else
    out.Fact(L"Next scheduled launch",
             RunLogTimestamp(*s.next_launch_at) + L" (the " + LaunchTime(*s.next_launch) + L" run at this machine's offset" +
                 (this_hour ? L", unless already launched today)" : L")"));
  out.Note(L"A start of the service within an enabled hour launches that hour again.");
}

std::wstring FolderText(const FolderFacts& f) {
  // An unknown folder shows its reason in place of a path.
  if (!f.unknown.empty()) return L"unknown: " + f.unknown;
  return f.folder + (f.own ? L" (this program's: the service is not installed)" : L" (the registered program's)");
}

// The number as read; one the poll would never match says what to write.
std::wstring CompanyText(const FileFacts& f) {
  // Blank text is checked first; a number with no digit form is shown as written. Otherwise the
  // hint follows: "12.345" with digits "12345" suggests writing 12345.
  if (core::Trim(f.company).empty()) return L"blank: no poll calls the web service";
  if (!f.company_digits) return f.company;
  return f.company + L" (not plain digits: the poll compares it as written, so no request for this installation "
                     L"matches; " +
         (f.company_digits->empty() ? std::wstring(L"write the number in digits only")
                                    : L"write " + *f.company_digits) +
         L")";
}

void FileSection(Lines& out, const FolderFacts& folder, const FileFacts& f) {
  out.Heading(L"Files");
  out.Fact(L"Folder", FolderText(folder));
  // Without a folder the paths below would have nothing to rest on, so the section stops.
  if (folder.folder.empty()) return;
  out.Fact(L"Backup program", f.program_path + (f.program_present ? L" (present)" : L" (missing)"));
  out.Fact(L"Run log", f.run_log_path);
  // Three cases: no entry, an entry later than now with its catch-up consequence, or the entry as
  // written.
  out.Fact(kRunLogExecuted, f.executed.empty()   ? L"(none)"
                            : f.executed_later_than_now ? f.executed + L" (later than now: a catch-up counts it as no launch)"
                                                        : f.executed);
  out.Fact(kRunLogError, f.error.empty() ? L"(none)" : f.error);
  out.Fact(L"Company file", f.ini_path + (f.ini_present ? L" (present)" : L" (missing)"));
  out.Fact(L"CNPJ", CompanyText(f));
}

std::wstring CallText(const CallFacts& call) {
  if (!call.failure.empty()) return L"fails: " + call.failure;
  const std::wstring& action = call.soap_action;
  // The SOAPAction is wrapped in quotes unless it already starts with one.
  return Quoted(call.answer) + L" (SOAPAction " + (action.starts_with(L'"') ? action : Quoted(action)) + L")";
}

std::wstring HostSettingText(const ServerHostSetting& h) {
  // A refused host shows the stored value, or "(unreadable)" when it is empty, followed by the
  // reason.
  if (!h.failure.empty()) return (h.stored.empty() ? L"(unreadable)" : h.stored) + L": refused: " + h.failure;
  return h.stored.empty() ? L"not set: the built-in host" : h.stored;
}

void WebSection(Lines& out, const WebFacts& w) {
  out.Heading(L"Central web service");
  out.Fact(L"ServidorBackup", HostSettingText(w.host));
  if (!w.wsdl_location.empty()) out.Fact(L"WSDL", w.wsdl_location);
  // Three network outcomes: the query failed and the poll still calls, connected, or no
  // connection, in which case the poll makes no call.
  out.Fact(L"Network", !w.connected.ok()       ? L"cannot tell: " + FailureText(w.connected.status()) +
                                                     L" (the poll still calls)"
                       : w.connected.value() ? L"connected"
                                             : L"no connection reported: the poll makes no call");
  // GatherWebFacts leaves the call unmade only when the host is refused.
  if (!w.testa.made) {
    out.Fact(L"TestaConexao", L"not called: ServidorBackup is refused");
    return;
  }
  out.Fact(L"WSDL fetched", YesNo(w.wsdl_loaded));
  if (!w.endpoint.empty()) out.Fact(L"Endpoint", w.endpoint);
  out.Fact(L"TestaConexao", CallText(w.testa));
  if (w.out_of_time)
    out.Note(L"The check ran out of its " + std::to_wstring(kStatusWebBudgetMs / 1000) +
             L" s for all exchanges together.");
  // Stated whenever the check ran, so a reader knows the poll's second call was left out on
  // purpose.
  out.Fact(L"BuscaSolic", L"not called: it would take a pending request away from the service");
}

void AccessSection(Lines& out, const std::vector<AccessFacts>& access) {
  out.Heading(L"Who may write (besides the system and administrators)");
  for (const AccessFacts& a : access) {
    // Each path shows either the read failure or the names of its writers.
    if (!a.writers.ok()) out.Fact(a.path, L"cannot tell: " + FailureText(a.writers.status()));
    else out.Fact(a.path, a.writers.value().empty() ? L"nobody" : core::Joined(a.writers.value(), L", "));
  }
}

// "yes", or "no: " / "cannot tell: " and every reason.
std::wstring TriggerText(const TriggerVerdict& v) {
  // The reasons are joined with semicolons after "no" or "cannot tell".
  switch (v.answer) {
    case TriggerAnswer::Yes: return L"yes";
    case TriggerAnswer::No: return L"no: " + core::Joined(v.reasons, L"; ");
    case TriggerAnswer::CannotTell: break;
  }
  return L"cannot tell: " + core::Joined(v.reasons, L"; ");
}

void ResultSection(Lines& out, const StatusVerdict& v) {
  // The heading and the exit code are both derived from the verdict's level.
  out.Heading(L"Result: " + LevelName(v.level) + L" (exit code " + std::to_wstring(ExitCode(v.level)) + L")");
  out.Fact(L"Scheduled runs", TriggerText(v.scheduled));
  out.Fact(L"Requested runs", TriggerText(v.requested));
  for (const std::wstring& warning : v.warnings) out.Note(L"Warning: " + warning + L".");
}

// Group policy overrides the settings key value by value; which values it
// set is told apart from the rest of the report.
void PolicySection(Lines& out, const ScheduleFacts& s, const ServerHostSetting& host) {
  // Picks names the same way the JSON's "from_policy" list does, with the host value judged by its
  // own flag.
  std::vector<std::wstring> names;
  for (const StoredValue& v : kValuesRead) {
    const bool is_host = v.name == std::wstring(kServerHostValue);
    if (is_host ? host.from_policy : s.from_policy.count(v.name) > 0) names.push_back(v.name);
  }
  // Without a policy key and with no value set by policy, the section is left out.
  if (!s.policy_found && names.empty()) return;
  out.Heading(L"Group policy (HKEY_LOCAL_MACHINE\\" + std::wstring(kPolicyKey) + L")");
  std::wstring list;
  for (const std::wstring& name : names) list += (list.empty() ? L"" : L", ") + name;
  out.Fact(L"Set by policy", names.empty() ? L"none: every value above is the settings key's" : list);
}

}  // namespace

std::wstring RenderStatus(const StatusFacts& facts, const StatusVerdict& verdict) {
  // The section order below is the order of the printed report, and the result comes last.
  Lines out;
  out.Heading(ProgramAndVersion());
  ServiceSection(out, facts.service, facts.folder);
  ScheduleSection(out, facts.schedule);
  FileSection(out, facts.folder, facts.files);
  WebSection(out, facts.web);
  PolicySection(out, facts.schedule, facts.web.host);
  AccessSection(out, facts.access);
  ResultSection(out, verdict);
  return out.Text();
}

std::wstring RenderVerdict(const StatusVerdict& verdict) {
  // Only the result section, with no program heading.
  Lines out;
  ResultSection(out, verdict);
  return out.Text();
}

}  // namespace backup
