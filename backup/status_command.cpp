/*
 * Runs "/STATUS" and "/HELP". The status path gathers the facts, judges them and renders them as
 * text or JSON. Both commands show their text through ShowToAdministrator, which tries the console
 * first and falls back to a dialog. Any exception while gathering, judging or rendering becomes an
 * UNKNOWN result, with its message in the chosen format.
 */
#include "backup/status_command.h"

#include "backup/USrvBackup.h"
#include "backup/help_text.h"
#include "core/json_writer.h"
#include "backup/status_facts.h"
#include "backup/status_json.h"
#include "backup/status_text.h"
#include "backup/status_verdict.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/host.h"
#include "service/administrator_message.h"
#include "service/service.h"

namespace backup {

void ShowToAdministrator(const std::wstring& text) {
  // The dialog is reached only when the console write fails, so the text is never shown in both
  // places.
  if (platform::host().console->write_text(text).ok()) return;
  service::TellAdministrator(kServiceDisplayName, text, platform::DialogIcon::Information);
}

namespace {

// A reader still finds the version and the result where it looks for them.
std::wstring GatheringFailedJson(const std::wstring& why) {
  core::JsonWriter w;
  w.BeginObject();
  w.Member(L"version", kStatusJsonVersion);
  w.Key(L"result");
  w.BeginObject();
  w.Member(L"level", LevelName(StatusLevel::Unknown));
  w.Member(L"exit_code", ExitCode(StatusLevel::Unknown));
  w.EndObject();
  w.Member(L"failure", L"The status could not be gathered: " + why);
  w.EndObject();
  return w.Text() + L"\n";
}

}  // namespace

// A check that cannot finish says UNKNOWN, never a code monitoring reads
// as a verdict on the service.
int RunStatusCommand(StatusFormat format) {
  try {
    const StatusFacts facts = GatherStatus();
    const StatusVerdict verdict = Judge(facts);
    // The one verdict feeds both the rendered text and the exit code, so the two cannot disagree.
    ShowToAdministrator(format == StatusFormat::Json ? RenderStatusJson(facts, verdict) : RenderStatus(facts, verdict));
    return ExitCode(verdict.level);
  } catch (...) {
    const std::wstring why = service::CurrentExceptionMessage();
    ShowToAdministrator(format == StatusFormat::Json ? GatheringFailedJson(why)
                                                     : L"The status could not be gathered: " + why + L"\n");
    return ExitCode(StatusLevel::Unknown);
  }
}

int RunHelpCommand() {
  ShowToAdministrator(HelpText());
  return 0;
}

}  // namespace backup
