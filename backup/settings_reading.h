#pragma once
// The service's settings as it reads them: each value from the group-policy
// key when policy sets it there, else from the settings key, with the same
// names, types and reading rules. The service writes neither.
#include <optional>
#include <string>

#include "base/registry_accessor.h"

namespace backup {

class SettingsReader {
 public:
  // `access` is for the settings key; policy is only ever read.
  explicit SettingsReader(uint32_t access);

  // Opens the main key in both places; true when either exists.
  bool OpenMain();
  // Moves both to the "Horarios" subkey; the settings one is created when
  // `create` (and its main key exists). A settings subkey that does not
  // open leaves the reads on its main key, as they always were.
  void OpenHours(bool create);
  void Close();

  bool settings_found() const { return settings_found_; }
  bool policy_found() const { return policy_found_; }
  // Whether policy holds `name` in the key open now.
  bool PolicySets(const std::wstring& name);

  // Whether the value read last came from policy.
  bool last_from_policy() const { return last_from_policy_; }
  // The reading rules of base::RegistryAccessor, policy first.
  bool ReadBool(const std::wstring& name);
  // As stored; none when missing in both places.
  std::optional<std::wstring> ReadStoredString(const std::wstring& name);
  // False when missing in both places; else the stored number is not zero.
  bool ReadOptionalBool(const std::wstring& name);
  // None when missing in both places; else the stored number.
  std::optional<int32_t> ReadOptionalInteger(const std::wstring& name);

 private:
  // Picks where `name` is read from, noting whether that is policy.
  base::RegistryAccessor& Source(const std::wstring& name);

  base::RegistryAccessor settings_;
  base::RegistryAccessor policy_;
  bool settings_found_ = false;
  bool policy_found_ = false;
  bool policy_hours_found_ = false;
  bool last_from_policy_ = false;
};

}  // namespace backup
