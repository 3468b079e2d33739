/*
 * Checks a "ServidorBackup=VALUE" argument against the host rule the service applies at start,
 * stores nothing, and reports the verdict with an exit code. The name matches without regard to
 * case. A missing "=" or another name gives the usage text and 87, an empty value is accepted, and
 * a value UrlHost raises on gives its message and 13.
 */
#include "backup/check_command.h"

#include "backup/server_host_rule.h"
#include "backup/status_command.h"
#include "backup/stored_names.h"
#include "core/exceptions.h"
#include "core/text.h"

namespace backup {

CheckOutcome CheckSetting(const std::wstring& argument) {
  const size_t equals = argument.find(L'=');
  const std::wstring name = argument.substr(0, equals);
  // Without "=", substr takes the whole argument as the name, but npos alone already routes it to
  // the usage text.
  if (equals == std::wstring::npos || !core::SameTextIgnoringCase(name, kServerHostValue))
    return {L"Usage: /CHECK ServidorBackup=VALUE (checks the value as the service would read it; changes nothing)\n",
            kCheckUnknownSetting};
  // Trimmed as the service trims what it reads; empty means the built-in host.
  const std::wstring value = core::Trim(argument.substr(equals + 1));
  if (value.empty()) return {L"ServidorBackup: empty: the built-in host is used\n", 0};
  try {
    // UrlHost's result shows the host form the service would call.
    return {L"ServidorBackup: \"" + value + L"\" is usable as " + UrlHost(value) + L"\n", 0};
  } catch (const std::exception& e) {
    return {core::ExceptionMessage(e) + L"\n", kCheckRefused};
  }
}

int RunCheckCommand(const std::wstring& argument) {
  const CheckOutcome outcome = CheckSetting(argument);
  ShowToAdministrator(outcome.text);
  return outcome.exit_code;
}

}  // namespace backup
