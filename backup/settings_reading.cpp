/*
 * Reads each setting from the policy key when that key holds it, and from the settings key
 * otherwise, through two registry accessors that move in step. OpenMain runs first, OpenHours may
 * then move both to the hours subkey, and Close releases both. Every read goes through Source,
 * which picks the key and records whether the value came from policy.
 */
#include "backup/settings_reading.h"

#include "backup/stored_names.h"
#include "platform/registry_keys.h"

namespace backup {

SettingsReader::SettingsReader(uint32_t access)
    : settings_(access), policy_(platform::kKeyRead, base::RegistryView::Native) {}

bool SettingsReader::OpenMain() {
  settings_found_ = settings_.OpenKey(L"\\" + std::wstring(kSettingsKey), false);
  policy_found_ = policy_.OpenKey(L"\\" + std::wstring(kPolicyKey), false);
  return settings_found_ || policy_found_;
}

void SettingsReader::OpenHours(bool create) {
  // Outcome ignored: reads then hit the main key. A missing settings key is
  // not created behind a machine configured by policy alone.
  if (settings_found_) settings_.OpenKey(L"\\" + HoursKey(), create);
  policy_hours_found_ = policy_found_ && policy_.OpenKey(L"\\" + PolicyHoursKey(), false);
  // Closing policy when it has no hours subkey means PolicySets, which needs a current key, sends
  // every hours read to the settings key.
  if (!policy_hours_found_) policy_.CloseKey();
}

void SettingsReader::Close() {
  settings_.CloseKey();
  policy_.CloseKey();
}

bool SettingsReader::PolicySets(const std::wstring& name) {
  return policy_.HasCurrentKey() && policy_.ValueExists(name);
}

base::RegistryAccessor& SettingsReader::Source(const std::wstring& name) {
  last_from_policy_ = PolicySets(name);
  return last_from_policy_ ? policy_ : settings_;
}

bool SettingsReader::ReadBool(const std::wstring& name) { return Source(name).ReadBool(name); }

std::optional<std::wstring> SettingsReader::ReadStoredString(const std::wstring& name) {
  base::RegistryAccessor& source = Source(name);
  std::wstring text = source.ReadString(name);
  // An empty text counts as missing only when the value is absent as well, so a stored empty
  // string comes back as an empty string.
  if (text.empty() && !source.ValueExists(name)) return std::nullopt;
  return text;
}

bool SettingsReader::ReadOptionalBool(const std::wstring& name) {
  base::RegistryAccessor& source = Source(name);
  return source.ValueExists(name) && source.ReadBool(name);
}

std::optional<int32_t> SettingsReader::ReadOptionalInteger(const std::wstring& name) {
  base::RegistryAccessor& source = Source(name);
  if (!source.ValueExists(name)) return std::nullopt;
  return source.ReadInteger(name);
}

}  // namespace backup
