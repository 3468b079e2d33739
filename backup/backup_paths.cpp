/*
 * Builds the service's file paths by appending fixed file names to a folder. The one-argument
 * forms need the folder to end with its separator; the others use the executable's own directory.
 */
#include "backup/backup_paths.h"

#include "base/paths.h"

namespace backup {

std::wstring BackupProgramPath(const std::wstring& folder) { return folder + L"backup_vostrani.exe"; }
std::wstring RunLogPath(const std::wstring& folder) { return folder + L"LOGSrvBackup.ini"; }
std::wstring CompanyIniPath(const std::wstring& folder) { return folder + L"backup.ini"; }

std::wstring BackupProgramPath() { return BackupProgramPath(base::ExecutableDirectory()); }
std::wstring RunLogPath() { return RunLogPath(base::ExecutableDirectory()); }
std::wstring CompanyIniPath() { return CompanyIniPath(base::ExecutableDirectory()); }

}  // namespace backup
