#pragma once
#include <string>

#include "core/version.h"

namespace backup {

// Which build answered: a report may come from a copy other than the one installed.
inline std::wstring ProgramAndVersion() { return L"SrvBackupVostrani.exe " + std::wstring(core::kProductVersion); }

}  // namespace backup
