/*
 * Implements RegistryAccessor, which keeps one open key with its path and reads or writes values
 * on it. OpenKey resolves the given path against the current one and opens it in the chosen view.
 * The typed reads go through Query and throw core::Exception with the messages the header lists.
 */
#include "base/registry_accessor.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "platform/host.h"

namespace base {
namespace {

[[noreturn]] void Fail(const wchar_t* pattern, const std::wstring& name) {
  throw core::Exception(core::Format(pattern, {name}));
}

}  // namespace

bool RegistryAccessor::OpenKey(const std::wstring& key, bool canCreate) {
  std::wstring path = key;
  // Example: with the current path A\B, "C" opens A\B\C, while "\C" opens C.
  if (!path.empty() && path[0] == L'\\') path.erase(0, 1);
  else if (!current_path_.empty()) path = current_path_ + L"\\" + path;
  platform::RegistryKeys& keys = *platform::host().registry_keys;
  auto opened = view_ == RegistryView::Native ? keys.open_local_machine_native(path, access_)
                                              : keys.open_local_machine(path, access_, canCreate);
  // On failure, current_ and current_path_ keep their old values.
  if (!opened.ok()) return false;
  current_ = std::move(opened.value());
  current_path_ = path;
  return true;
}

void RegistryAccessor::CloseKey() {
  current_.reset();
  current_path_.clear();
}

core::Result<platform::RegValue> RegistryAccessor::Query(const std::wstring& name) {
  // With no key open, every read behaves as a missing value.
  if (!current_) return core::Status::SystemError(platform::kRegistryNotFound);
  return current_->query(name);
}

int32_t RegistryAccessor::ReadInteger(const std::wstring& name) {
  auto read = Query(name);
  const platform::RegValue& value = read.value();
  if (!read.ok() || value.data.size() > 4) Fail(L"Failed to get data for '%s'", name);
  if (value.type != platform::RegType::Dword) Fail(L"Invalid data type for '%s'", name);
  uint32_t number = 0;
  // Little-endian, then reinterpreted as signed: bytes 01 00 00 80 give a negative number.
  for (size_t i = 0; i < value.data.size(); ++i) number |= static_cast<uint32_t>(value.data[i]) << (8 * i);
  return static_cast<int32_t>(number);
}

std::wstring RegistryAccessor::ReadString(const std::wstring& name) {
  auto read = Query(name);
  const platform::RegValue& value = read.value();
  // A missing or empty value returns "" before the type is checked, so an empty value of any type
  // reads as blank.
  if (!read.ok() || value.data.empty()) return L"";
  if (value.type != platform::RegType::String && value.type != platform::RegType::ExpandString)
    Fail(L"Invalid data type for '%s'", name);
  return platform::reg_text(value);
}

// Any query failure, not only absence, reads as not existing.
bool RegistryAccessor::ValueExists(const std::wstring& name) { return Query(name).ok(); }

void RegistryAccessor::WriteString(const std::wstring& name, const std::wstring& value) {
  if (!current_ || !current_->write(name, platform::reg_string(value)).ok())
    Fail(L"Failed to set data for '%s'", name);
}

}  // namespace base
