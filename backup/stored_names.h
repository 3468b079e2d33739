#pragma once
// Where the service's settings and its run log are kept. Administrators,
// installers and existing machines use these names: they never change.
#include <string>

namespace backup {

// Under HKEY_LOCAL_MACHINE, in the 32-bit view.
inline constexpr wchar_t kSettingsKey[] = L"Software\\Tav7Backup";
// The hours of the schedule, a subkey of the settings key.
inline constexpr wchar_t kHoursSubkey[] = L"Horarios";
inline std::wstring HoursKey() { return std::wstring(kSettingsKey) + L"\\" + kHoursSubkey; }

// Optional values of the settings key, read at each start; missing or 0
// leaves the service as it was without them.
// "RegistrarExecucoes": non-zero writes an Application log entry for each run.
inline constexpr wchar_t kRecordRunsValue[] = L"RegistrarExecucoes";
// "AtrasoMaximo": 0 to 59 minutes over which a fleet's launches spread.
inline constexpr wchar_t kMaxDelayValue[] = L"AtrasoMaximo";

// Group policy's copy of the settings, in the native view: the same value
// names, read value by value before the settings key; only read.
inline constexpr wchar_t kPolicyKey[] = L"Software\\Policies\\TAV\\Backup";
inline std::wstring PolicyHoursKey() { return std::wstring(kPolicyKey) + L"\\" + kHoursSubkey; }

// The values of the settings key that are not in a table of their own.
inline constexpr wchar_t kSwitchValue[] = L"SERVICO";
inline constexpr wchar_t kServerHostValue[] = L"ServidorBackup";
inline constexpr wchar_t kCatchUpValue[] = L"RecuperarPerdidos";

// Every value the service reads, once each, with its type. The group-policy
// template (packaging/TavSrvBackup.admx) must carry exactly these; a test
// keeps the two in step, so a new setting is one line here and its policy.
enum class StoredType { String, Dword };
struct StoredValue {
  const wchar_t* subkey;  // "" for the main key, else kHoursSubkey
  const wchar_t* name;
  StoredType type;
};
inline constexpr StoredValue kValuesRead[] = {
    {L"", kSwitchValue, StoredType::String},
    {L"", L"Domingo", StoredType::Dword},
    {L"", L"Segunda", StoredType::Dword},
    {L"", L"Ter\u00E7a", StoredType::Dword},
    {L"", L"Quarta", StoredType::Dword},
    {L"", L"Quinta", StoredType::Dword},
    {L"", L"Sexta", StoredType::Dword},
    {L"", L"S\u00E1bado", StoredType::Dword},
    {L"", L"Todo Dia", StoredType::Dword},
    {L"", kServerHostValue, StoredType::String},
    {L"", kCatchUpValue, StoredType::Dword},
    {L"", kRecordRunsValue, StoredType::Dword},
    {L"", kMaxDelayValue, StoredType::Dword},
    {kHoursSubkey, L"00:00", StoredType::Dword},
    {kHoursSubkey, L"01:00", StoredType::Dword},
    {kHoursSubkey, L"02:00", StoredType::Dword},
    {kHoursSubkey, L"03:00", StoredType::Dword},
    {kHoursSubkey, L"04:00", StoredType::Dword},
    {kHoursSubkey, L"05:00", StoredType::Dword},
    {kHoursSubkey, L"06:00", StoredType::Dword},
    {kHoursSubkey, L"07:00", StoredType::Dword},
    {kHoursSubkey, L"08:00", StoredType::Dword},
    {kHoursSubkey, L"09:00", StoredType::Dword},
    {kHoursSubkey, L"10:00", StoredType::Dword},
    {kHoursSubkey, L"11:00", StoredType::Dword},
    {kHoursSubkey, L"12:00", StoredType::Dword},
    {kHoursSubkey, L"13:00", StoredType::Dword},
    {kHoursSubkey, L"14:00", StoredType::Dword},
    {kHoursSubkey, L"15:00", StoredType::Dword},
    {kHoursSubkey, L"16:00", StoredType::Dword},
    {kHoursSubkey, L"17:00", StoredType::Dword},
    {kHoursSubkey, L"18:00", StoredType::Dword},
    {kHoursSubkey, L"19:00", StoredType::Dword},
    {kHoursSubkey, L"20:00", StoredType::Dword},
    {kHoursSubkey, L"21:00", StoredType::Dword},
    {kHoursSubkey, L"22:00", StoredType::Dword},
    {kHoursSubkey, L"23:00", StoredType::Dword},
};

// The run log's one section and the values the launcher writes there.
inline constexpr wchar_t kRunLogSection[] = L"BACKUP";
inline constexpr wchar_t kRunLogExecuted[] = L"EXECUTADO";
inline constexpr wchar_t kRunLogError[] = L"ERRO";

}  // namespace backup
