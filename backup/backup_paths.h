#pragma once
#include <string>

namespace backup {

// Files of the service, all beside its executable: in this program's own
// folder, or in `folder` (ending with its separator), the folder of the
// executable the service's registration names.
std::wstring BackupProgramPath();
std::wstring RunLogPath();
std::wstring CompanyIniPath();
std::wstring BackupProgramPath(const std::wstring& folder);
std::wstring RunLogPath(const std::wstring& folder);
std::wstring CompanyIniPath(const std::wstring& folder);

}  // namespace backup
