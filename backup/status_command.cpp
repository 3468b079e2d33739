#include "backup/status_command.h"

#include "backup/USrvBackup.h"
#include "backup/help_text.h"
#include "backup/status_facts.h"
#include "backup/status_text.h"
#include "backup/status_verdict.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/host.h"
#include "service/administrator_message.h"
#include "service/service.h"

namespace backup {

void ShowToAdministrator(const std::wstring& text) {
  if (platform::host().console->write_text(text).ok()) return;
  service::TellAdministrator(kServiceDisplayName, text, platform::DialogIcon::Information);
}

// A check that cannot finish says UNKNOWN, never a code monitoring reads
// as a verdict on the service.
int RunStatusCommand() {
  try {
    const StatusFacts facts = GatherStatus();
    const StatusVerdict verdict = Judge(facts);
    ShowToAdministrator(RenderStatus(facts, verdict));
    return ExitCode(verdict.level);
  } catch (...) {
    ShowToAdministrator(L"The status could not be gathered: " + service::CurrentExceptionMessage() + L"\n");
    return ExitCode(StatusLevel::Unknown);
  }
}

int RunHelpCommand() {
  ShowToAdministrator(HelpText());
  return 0;
}

}  // namespace backup
