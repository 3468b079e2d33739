#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/registry_keys.h"
#include "platform/sim/fault_plan.h"

namespace platform {

// An in-memory registry: the host backend's stand-in for the Windows
// registry, and the fake that portable tests fill. Key paths and value names
// match without regard to case, as on Windows.
class MemoryRegistryKeys : public RegistryKeys {
 public:
  core::Result<std::unique_ptr<RegistryKey>> open_local_machine(const std::wstring& path, uint32_t access,
                                                                bool create) override;
  core::Result<std::unique_ptr<RegistryKey>> open_local_machine_native(const std::wstring& path,
                                                                       uint32_t access) override;
  // The path the test API takes for a key of the native view, kept apart
  // from the 32-bit view's keys (most of HKLM\Software differs between
  // the two on 64-bit Windows; Software\Policies is one of the few shared).
  static std::wstring Native(const std::wstring& path) { return L"<native>\\" + path; }

  // Test API.
  void set(const std::wstring& path, const std::wstring& name, const RegValue& value);
  void create_key(const std::wstring& path);
  void remove_value(const std::wstring& path, const std::wstring& name);
  void clear();
  bool key_exists(const std::wstring& path) const;
  std::optional<RegValue> get(const std::wstring& path, const std::wstring& name) const;
  // "open_key" is every open, "create_key" an open with create of a key that
  // does not exist yet.
  FaultPlan faults{"open_key", "create_key", "query_value", "write_value"};

 private:
  friend class MemoryKey;
  static std::wstring Fold(const std::wstring& text);
  static std::wstring Normalize(const std::wstring& path);

  mutable std::mutex mutex_;
  std::set<std::wstring> keys_;
  std::map<std::pair<std::wstring, std::wstring>, RegValue> values_;
};

}  // namespace platform
