/*
 * Chooses the central web server host the service talks to. A ServidorBackup value, read through
 * SettingsReader, wins when set; otherwise the host compiled in through TAV_WSDL_HOST is used.
 * ReadServerHostSetting catches every failure into the returned setting, CentralServerHost turns a
 * failure back into an exception, and WSDLLocation builds the URL on the chosen host.
 */
#include "backup/web_service_location.h"

#include "backup/stored_names.h"
#include "backup/settings_reading.h"
#include "base/registry_accessor.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/text.h"
#include "platform/host.h"
#include "platform/registry_keys.h"

#ifndef TAV_WSDL_HOST
#error "TAV_WSDL_HOST names the central web server this build talks to"
#endif

namespace backup {
namespace {

constexpr const wchar_t* kValueName = kServerHostValue;

std::wstring Describe(const platform::RegValue& value) {
  switch (value.type) {
    case platform::RegType::Dword: {
      uint32_t n = 0;
      // Little-endian assembly of at most the first four bytes; example: bytes 2C 01 give 300.
      for (size_t i = 0; i < value.data.size() && i < 4; ++i) n |= static_cast<uint32_t>(value.data[i]) << (8 * i);
      return L"a REG_DWORD, " + std::to_wstring(n);
    }
    case platform::RegType::Qword: return L"a REG_QWORD";
    case platform::RegType::Binary: return L"a REG_BINARY of " + std::to_wstring(value.data.size()) + L" bytes";
    case platform::RegType::MultiString: return L"a REG_MULTI_SZ";
    default: return L"a value of type " + std::to_wstring(static_cast<uint32_t>(value.type));
  }
}

// What is stored, for a report: the text of a string, else its type.
std::wstring StoredText(bool from_policy) {
  platform::RegistryKeys& keys = *platform::host().registry_keys;
  auto key = from_policy ? keys.open_local_machine_native(kPolicyKey, platform::kKeyRead)
                         : keys.open_local_machine(kSettingsKey, platform::kKeyRead, false);
  // Any open or query failure yields empty text, so the report shows nothing stored.
  if (!key.ok()) return L"";
  auto value = key.value()->query(kValueName);
  if (!value.ok()) return L"";
  const platform::RegType type = value.value().type;
  if (type == platform::RegType::String || type == platform::RegType::ExpandString)
    return platform::reg_text(value.value());
  return Describe(value.value());
}

}  // namespace

// Literal concatenation, so the macro must expand to a string literal.
std::wstring BuiltInServerHost() { return L"" TAV_WSDL_HOST; }

// Read access is all it needs, so any user sees the same host as the service.
ServerHostSetting ReadServerHostSetting() {
  ServerHostSetting setting;
  try {
    SettingsReader reader(platform::kKeyRead);
    std::wstring text;
    if (reader.OpenMain()) {
      setting.from_policy = reader.PolicySets(kValueName);
      text = core::Trim(reader.ReadStoredString(kValueName).value_or(L""));
    }
    setting.stored = text;
    // An empty or whitespace-only value falls back to the built-in host. Any exception from
    // reading or from UrlHost lands in the catch below.
    setting.host = text.empty() ? BuiltInServerHost() : UrlHost(text);
  } catch (const std::exception& e) {
    setting.failure = core::ExceptionMessage(e);
    // The host is cleared so that no caller uses a partly read value. If nothing was read yet,
    // StoredText rereads the raw value so the report can show what was refused.
    setting.host.clear();
    if (setting.stored.empty()) setting.stored = StoredText(setting.from_policy);
  }
  return setting;
}

std::wstring CentralServerHost() {
  ServerHostSetting setting = ReadServerHostSetting();
  if (!setting.failure.empty()) throw core::Exception(setting.failure);
  return setting.host;
}

std::wstring WSDLLocation(const std::wstring& host) {
  return L"http://" + host + L":5660/VostraniKelvoP/Kelvo.dll/wsdl/IcoKelvo";
}

}  // namespace backup
