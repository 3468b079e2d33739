// SrvBackupVostrani.exe: the backup service's process. It only wires the
// pieces together.
#include "backup/USrvBackup.h"
#include "backup/run_command.h"
#include "backup/check_command.h"
#include "backup/status_command.h"
#include "backup/status_verdict.h"
#include "platform/host.h"
#include "service/installation.h"
#include "service/service_application.h"

int main() {
  platform::install_default_host();
  // The lambda builds the service module through the application and attaches the handlers the
  // command-line switches reach.
  return service::RunServiceProcess([](service::TServiceApplication& application) {
    backup::TTavSrvBackup* TavSrvBackup = nullptr;
    // CreateForm fills the null pointer with the new module, whose constructor makes it the module
    // the control entry point reaches.
    application.CreateForm(TavSrvBackup);
    // Needed before any installation, since ServiceAfterInstall calls it with no check.
    TavSrvBackup->DescribeService = &service::SetServiceDescription;
    application.OnStatus = [&application] {
      // The "/STATUS" report is JSON when the JSON switch is present, otherwise text.
      return backup::RunStatusCommand(application.HasSwitch(L"JSON") ? backup::StatusFormat::Json
                                                                     : backup::StatusFormat::Text);
    };
    application.OnHelp = &backup::RunHelpCommand;
    application.OnRun = &backup::RunNowCommand;
    application.OnCheck = &backup::RunCheckCommand;
    application.InstallWarnings = &backup::AccessWarnings;
  });
}
