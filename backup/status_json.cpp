/*
 * Turns the gathered status facts and the verdict into one JSON object, written through a single
 * JsonWriter whose calls must come in document order. Each helper writes its key, then opens and
 * closes its own object or array, so the call sequence in RenderStatusJson fixes the member order
 * of the output. Data that is absent is written as null rather than left out: empty text through
 * TextMember, missing times through TimeMember and a success status through ErrorMember. A reader
 * therefore sees the same keys whatever the machine's state.
 */
#include "backup/status_json.h"

#include <cwchar>

#include "backup/USrvBackup.h"
#include "backup/status_control_access.h"
#include "backup/stored_names.h"
#include "base/os_errors.h"
#include "core/json_writer.h"
#include "core/text.h"
#include "core/version.h"

namespace backup {
namespace {

using core::JsonWriter;

// Local time, "YYYY-MM-DDTHH:MM:SS", as PowerShell and most agents parse it.
std::wstring IsoTime(base::TDateTime when) {
  // DecodeDateTime splits the value into calendar fields; each field is widened to unsigned so it
  // matches its %u conversion.
  const platform::LocalTime t = base::DecodeDateTime(when);
  // A four-digit year gives 19 characters, well within the 32 the size argument allows.
  wchar_t text[32];
  std::swprintf(text, 32, L"%04u-%02u-%02uT%02u:%02u:%02u", unsigned{t.year}, unsigned{t.month}, unsigned{t.day},
                unsigned{t.hour}, unsigned{t.minute}, unsigned{t.second});
  // The array converts to std::wstring up to its terminator.
  return text;
}

// An empty optional becomes null, so the key is present either way.
void TimeMember(JsonWriter& w, const std::wstring& name, const std::optional<base::TDateTime>& when) {
  if (when) w.Member(name, IsoTime(*when));
  else w.NullMember(name);
}

// Empty text and unset text both become null, so a reader cannot tell them apart.
void TextMember(JsonWriter& w, const std::wstring& name, const std::wstring& text) {
  if (text.empty()) w.NullMember(name);
  else w.Member(name, text);
}

// {"code": n, "message": "..."}
void ErrorMember(JsonWriter& w, const std::wstring& name, const core::Status& status) {
  // The key is written first so that both the null branch and the object branch complete the pair;
  // a success status gives null, not code 0.
  w.Key(name);
  if (status.ok()) {
    w.Null();
    return;
  }
  w.BeginObject();
  w.Member(L"code", status.code());
  // The message comes from the system's error text for the same code.
  w.Member(L"message", base::SysErrorMessage(status.code()));
  w.EndObject();
}

// CannotTell, and any value outside the enum, falls through the switch to "cannot tell".
std::wstring AnswerName(TriggerAnswer answer) {
  switch (answer) {
    case TriggerAnswer::Yes: return L"yes";
    case TriggerAnswer::No: return L"no";
    case TriggerAnswer::CannotTell: break;
  }
  return L"cannot tell";
}

// Writes the answer word and the reasons as one object under the given key.
void Trigger(JsonWriter& w, const std::wstring& name, const TriggerVerdict& v) {
  w.Key(name);
  w.BeginObject();
  w.Member(L"answer", AnswerName(v.answer));
  w.Member(L"reasons", v.reasons);
  w.EndObject();
}

// Both level and exit_code are derived from v.level, so the two cannot disagree.
void Result(JsonWriter& w, const StatusVerdict& v) {
  w.Key(L"result");
  w.BeginObject();
  w.Member(L"level", LevelName(v.level));
  w.Member(L"exit_code", ExitCode(v.level));
  Trigger(w, L"scheduled", v.scheduled);
  Trigger(w, L"requested", v.requested);
  w.Member(L"warnings", v.warnings);
  w.EndObject();
}

void ControlSenders(JsonWriter& w, const ServiceFacts& s) {
  w.Key(L"control_senders");
  // An unset access list makes "control_senders" itself null; a list that failed to read gives an
  // object with null lists and a filled error.
  if (!s.access_list) return w.Null();
  w.BeginObject();
  if (s.access_list->ok()) {
    w.Member(L"access_list", s.access_list->value());
    w.Member(L"others", OthersWhoMaySendControls(s.access_list->value()));
  } else {
    w.NullMember(L"access_list");
    w.NullMember(L"others");
  }
  // Ok is passed when the list was read, so "error" becomes null exactly when the lists are
  // present.
  ErrorMember(w, L"error", s.access_list->ok() ? core::Status::Ok() : s.access_list->status());
  w.EndObject();
}

void Service(JsonWriter& w, const ServiceFacts& s, const FolderFacts& folder) {
  w.Key(L"service");
  w.BeginObject();
  w.Member(L"name", std::wstring(kServiceName));
  w.Member(L"installed", s.installed);
  ErrorMember(w, L"error", s.query);
  // State and start type mean something only when the service exists and the query succeeded. For
  // example, not installed with a successful query gives installed false, error null and state
  // null.
  const bool known = s.installed && s.query.ok();
  if (known) w.Member(L"state", static_cast<uint32_t>(s.state.current_state));
  else w.NullMember(L"state");
  if (known) w.Member(L"start_type", static_cast<uint32_t>(s.state.start_type));
  else w.NullMember(L"start_type");
  // An empty path reaches TextMember and becomes null.
  TextMember(w, L"registered_path", known ? s.state.binary_path : L"");
  // Taken from the folder facts, so it is written even when the service is not installed.
  w.Member(L"registered_path_is_this_program", folder.this_program);
  ControlSenders(w, s);
  w.EndObject();
}

// Any name missing from the policy set is reported as "registry", including names that were never
// read.
std::wstring SourceOf(const ScheduleFacts& s, const std::wstring& name) {
  return s.from_policy.count(name) ? L"policy" : L"registry";
}

// One setting: its value and where it came from.
template <class T>
void Setting(JsonWriter& w, const ScheduleFacts& s, const std::wstring& name, const T& value) {
  // The type of value picks the writer overload used for "value".
  w.Key(name);
  w.BeginObject();
  w.Member(L"value", value);
  w.Member(L"source", SourceOf(s, name));
  w.EndObject();
}

// Every value policy set, "ServidorBackup" among them, as the text lists them.
std::vector<std::wstring> SetByPolicy(const ScheduleFacts& s, const ServerHostSetting& host) {
  std::vector<std::wstring> names;
  // Follows the order of kValuesRead. The host value is checked against host.from_policy because
  // the schedule's policy set does not track it.
  for (const StoredValue& v : kValuesRead) {
    const bool is_host = v.name == std::wstring(kServerHostValue);
    if (is_host ? host.from_policy : s.from_policy.count(v.name) > 0) names.push_back(v.name);
  }
  return names;
}

void Settings(JsonWriter& w, const ScheduleFacts& s, const ServerHostSetting& host) {
  w.Key(L"settings");
  w.BeginObject();
  w.Member(L"key_found", s.key_found);
  TextMember(w, L"load_failure", s.load_failure);
  // Written by hand because the value is optional and the object carries an extra "enabled"
  // member.
  w.Key(L"SERVICO");
  w.BeginObject();
  if (s.switch_value) w.Member(L"value", *s.switch_value);
  else w.NullMember(L"value");
  w.Member(L"enabled", s.enabled);
  w.Member(L"source", SourceOf(s, L"SERVICO"));
  w.EndObject();
  w.Member(L"any_day", s.any_day);
  w.Key(L"hours");
  w.BeginArray();
  // Lists enabled hours as numbers; with hours 2 and 14 enabled it gives [2,14], and with none it
  // gives an empty array.
  for (int h = 0; h < 24; ++h)
    if (s.hours[h]) w.Number(h);
  w.EndArray();
  Setting(w, s, L"RecuperarPerdidos", s.catch_up);
  Setting(w, s, L"RegistrarExecucoes", s.record_runs);
  Setting(w, s, L"AtrasoMaximo", s.max_delay_minutes);
  w.Member(L"policy_found", s.policy_found);
  w.Member(L"from_policy", SetByPolicy(s, host));
  w.EndObject();
}

void Schedule(JsonWriter& w, const ScheduleFacts& s) {
  w.Key(L"schedule");
  w.BeginObject();
  // next_launch_hour is the enabled hour's start; next_launch is the moment with this machine's
  // offset, as the text report shows them.
  w.Member(L"now", IsoTime(s.now));
  w.Member(L"launch_offset_seconds", s.launch_offset_seconds);
  TimeMember(w, L"next_launch_hour", s.next_launch);
  TimeMember(w, L"next_launch", s.next_launch_at);
  TimeMember(w, L"missed_hour", s.missed);
  w.EndObject();
}

void Files(JsonWriter& w, const FolderFacts& folder, const FileFacts& f) {
  w.Key(L"files");
  w.BeginObject();
  TextMember(w, L"folder", folder.folder);
  TextMember(w, L"folder_unknown", folder.unknown);
  w.Member(L"folder_is_this_programs", folder.own);
  TextMember(w, L"backup_program", f.program_path);
  w.Member(L"backup_program_present", f.program_present);
  TextMember(w, L"run_log", f.run_log_path);
  TextMember(w, L"EXECUTADO", f.executed);
  w.Member(L"executed_later_than_now", f.executed_later_than_now);
  TextMember(w, L"ERRO", f.error);
  TextMember(w, L"company_file", f.ini_path);
  w.Member(L"company_file_present", f.ini_present);
  w.Member(L"CNPJ", f.company);
  // Null when no plain-digit form was computed.
  if (f.company_digits) w.Member(L"CNPJ_digits", *f.company_digits);
  else w.NullMember(L"CNPJ_digits");
  w.EndObject();
}

void Call(JsonWriter& w, const std::wstring& name, const CallFacts& c) {
  w.Key(name);
  // A call that was never made is null rather than an object with empty fields.
  if (!c.made) return w.Null();
  w.BeginObject();
  TextMember(w, L"soap_action", c.soap_action);
  w.Member(L"answer", c.answer);
  TextMember(w, L"failure", c.failure);
  w.EndObject();
}

void Web(JsonWriter& w, const WebFacts& web) {
  w.Key(L"web");
  w.BeginObject();
  TextMember(w, L"ServidorBackup", web.host.stored);
  TextMember(w, L"ServidorBackup_refused", web.host.failure);
  // Derived from host.from_policy directly, since SourceOf only knows the schedule's policy set.
  w.Member(L"ServidorBackup_source", std::wstring(web.host.from_policy ? L"policy" : L"registry"));
  TextMember(w, L"wsdl", web.wsdl_location);
  // A failed connectivity query gives null, which keeps "cannot tell" apart from false.
  if (web.connected.ok()) w.Member(L"connected", web.connected.value());
  else w.NullMember(L"connected");
  w.Member(L"wsdl_fetched", web.wsdl_loaded);
  TextMember(w, L"endpoint", web.endpoint);
  Call(w, L"TestaConexao", web.testa);
  w.Member(L"out_of_time", web.out_of_time);
  w.EndObject();
}

void Writers(JsonWriter& w, const std::vector<AccessFacts>& access) {
  w.Key(L"writers");
  w.BeginArray();
  // One object per path, in the order the access facts were gathered.
  for (const AccessFacts& a : access) {
    w.BeginObject();
    w.Member(L"path", a.path);
    if (a.writers.ok()) w.Member(L"others", a.writers.value());
    else w.NullMember(L"others");
    ErrorMember(w, L"error", a.writers.ok() ? core::Status::Ok() : a.writers.status());
    w.EndObject();
  }
  w.EndArray();
}

}  // namespace

// The call order below is the member order of the output.
std::wstring RenderStatusJson(const StatusFacts& facts, const StatusVerdict& verdict) {
  JsonWriter w;
  w.BeginObject();
  w.Member(L"version", kStatusJsonVersion);
  w.Member(L"program", std::wstring(L"SrvBackupVostrani.exe"));
  w.Member(L"program_version", std::wstring(core::kProductVersion));
  Result(w, verdict);
  Service(w, facts.service, facts.folder);
  Settings(w, facts.schedule, facts.web.host);
  Schedule(w, facts.schedule);
  Files(w, facts.folder, facts.files);
  Web(w, facts.web);
  Writers(w, facts.access);
  w.EndObject();
  // Appends the line end promised for the single-line output.
  return w.Text() + L"\n";
}

}  // namespace backup
