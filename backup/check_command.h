#pragma once
// "/CHECK ServidorBackup=VALUE": the service's own rule applied to a value
// before a deployment stores it; changes nothing.
#include <string>

namespace backup {

// ERROR_INVALID_DATA: the value would stop the service at its start.
inline constexpr int kCheckRefused = 13;
// ERROR_INVALID_PARAMETER: not a "NAME=VALUE" of a setting "/CHECK" knows.
inline constexpr int kCheckUnknownSetting = 87;

// The text for the administrator and the exit code: 0 when the service
// would take the value.
struct CheckOutcome {
  std::wstring text;
  int exit_code = 0;
};
CheckOutcome CheckSetting(const std::wstring& argument);

// CheckSetting, shown as "/STATUS" shows its report.
int RunCheckCommand(const std::wstring& argument);

}  // namespace backup
