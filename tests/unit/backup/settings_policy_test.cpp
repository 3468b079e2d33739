// Group policy's key, in the native view, overrides the settings key value
// by value; without it the settings key reads exactly as before.
#include <gtest/gtest.h>

#include "backup/check_command.h"
#include "backup/schedule.h"
#include "backup/status_facts.h"
#include "backup/status_text.h"
#include "backup/status_verdict.h"
#include "backup/web_service_location.h"
#include "platform/host.h"
#include "platform/sim/registry_keys.h"
#include "support/failure.h"

using namespace backup;
using platform::MemoryRegistryKeys;
using platform::reg_dword;
using platform::reg_string;

namespace {

// The settings key and its hours subkey, as plain paths; the tests write them directly, the way a
// machine set up by hand holds them.
const std::wstring kMain = L"Software\\Tav7Backup";
const std::wstring kHours = L"Software\\Tav7Backup\\Horarios";
// The policy paths go through MemoryRegistryKeys::Native, so they sit in the view the reader
// consults for policy. A value written under kMain is therefore never counted as policy, and a
// value written here always is.
const std::wstring kPolicy = MemoryRegistryKeys::Native(L"Software\\Policies\\TAV\\Backup");
const std::wstring kPolicyHours = MemoryRegistryKeys::Native(L"Software\\Policies\\TAV\\Backup\\Horarios");
// All eight weekday value names. LocalSettings writes every one of them, so the local load finds
// each weekday value it asks for.
const wchar_t* const kWeekdays[] = {L"Domingo", L"Segunda", L"Ter\u00E7a", L"Quarta",
                                    L"Quinta",  L"Sexta",   L"S\u00E1bado", L"Todo Dia"};

// Formats an hour as two digits plus ":00", matching the value names in the hours key; for
// example, 9 gives "09:00" and 14 gives "14:00". For h from 0 to 23 the text is five characters
// plus the terminator, which fits the 8-wide buffer.
std::wstring Hour(int h) {
  wchar_t name[8];
  std::swprintf(name, 8, L"%02d:00", h);
  return name;
}

// Member order matters. registry is built before use points Host::registry_keys at it, and that
// override lasts for the test. enabled and slots are built before load, which is constructed on
// them, so each ReadSchedule fills these two members.
class SettingsFromPolicy : public testing::Test {
 protected:
  MemoryRegistryKeys registry;
  platform::ScopedOverride<platform::RegistryKeys> use{&platform::Host::registry_keys, &registry};
  bool enabled = false;
  // Zero-initialised, so any hour the reader does not turn on reads as disabled.
  std::array<THourSlot, 24> slots{};
  ScheduleReading load{enabled, slots};

  // A machine set up by hand: on, every day, 09:00 and 14:00.
  void LocalSettings() {
    registry.set(kMain, L"SERVICO", reg_string(L"S"));
    for (const wchar_t* day : kWeekdays) registry.set(kMain, day, reg_dword(1));
    // Writes all 24 hour values, 1 for 09:00 and 14:00 and 0 for the other 22, so no hour value is
    // missing from the load.
    for (int h = 0; h < 24; ++h) registry.set(kHours, Hour(h), reg_dword(h == 9 || h == 14));
  }
  // Returns the failure message ReadSchedule raises, or an empty string when it succeeds.
  // ScheduleAccess::Service reads as the service would.
  std::wstring Read() {
    return testing_support::FailureMessage([&] { ReadSchedule(load, ScheduleAccess::Service); });
  }
};

}  // namespace

TEST_F(SettingsFromPolicy, WithoutPolicyTheSettingsKeyReadsAsBeforeAndNothingIsMarked) {
  LocalSettings();
  EXPECT_EQ(Read(), L"");
  EXPECT_TRUE(enabled);
  // Hours 9 and 14 come from LocalSettings, and 10 stands for every hour left at 0.
  EXPECT_TRUE(slots[9].Enabled && slots[14].Enabled && !slots[10].Enabled);
  EXPECT_FALSE(load.policy_found);
  EXPECT_TRUE(load.from_policy.empty());
}

// Policy sets only three values. 14:00 set to 0 turns off an hour that is on locally, and 16:00
// set to 1 adds one that is off locally; every other value keeps its local reading.
TEST_F(SettingsFromPolicy, EachValuePolicySetsWinsAndIsMarkedTheRestStaysLocal) {
  LocalSettings();
  registry.set(kPolicyHours, L"14:00", reg_dword(0));
  registry.set(kPolicyHours, L"16:00", reg_dword(1));
  registry.set(kPolicy, L"RecuperarPerdidos", reg_dword(1));
  EXPECT_EQ(Read(), L"");
  EXPECT_TRUE(slots[9].Enabled) << "not set by policy: the local value";
  EXPECT_FALSE(slots[14].Enabled) << "policy turns the local hour off";
  EXPECT_TRUE(slots[16].Enabled);
  EXPECT_TRUE(load.catch_up);
  EXPECT_TRUE(enabled);
  // from_policy holds exactly the names policy supplied, and none of the values read locally.
  EXPECT_EQ(load.from_policy, (std::set<std::wstring>{L"14:00", L"16:00", L"RecuperarPerdidos"}));

  // The same load object is read a second time. Adding SERVICO "N" under policy turns the service
  // off even though the local value is "S", and SERVICO joins the names marked as coming from
  // policy.
  registry.set(kPolicy, L"SERVICO", reg_string(L"N"));
  EXPECT_EQ(Read(), L"");
  EXPECT_FALSE(enabled);
  EXPECT_EQ(load.from_policy.count(L"SERVICO"), 1u);
}

TEST_F(SettingsFromPolicy, PolicyValuesFollowTheSameRules) {
  LocalSettings();
  // The local weekday values are DWORDs; here policy stores one as a string. The reader refuses it
  // with the same message a wrongly typed local value gets.
  registry.set(kPolicy, L"Domingo", reg_string(L"1"));
  EXPECT_EQ(Read(), L"Invalid data type for 'Domingo'");
}

TEST_F(SettingsFromPolicy, PolicyAloneConfiguresAMachineAndWritesNothing) {
  registry.set(kPolicy, L"SERVICO", reg_string(L"S"));
  for (const wchar_t* day : kWeekdays) registry.set(kPolicy, day, reg_dword(day == std::wstring(L"Todo Dia")));
  for (int h = 0; h < 24; ++h) registry.set(kPolicyHours, Hour(h), reg_dword(h == 3));
  EXPECT_EQ(Read(), L"");
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(slots[3].Enabled);
  EXPECT_FALSE(registry.key_exists(kMain)) << "the settings key is not created behind policy";
}

// The policy key exists but holds nothing, and there is no settings key. key_found stays false and
// the service stays off, just as with no keys at all.
TEST_F(SettingsFromPolicy, AnEmptyPolicyKeyWithoutSettingsLeavesTheServiceOffAsAMissingKeyDid) {
  registry.create_key(kPolicy);
  EXPECT_EQ(Read(), L"");
  EXPECT_FALSE(load.key_found);
  EXPECT_FALSE(enabled);
}

// Three reads of the server host: the local string, then a policy string that wins, then a policy
// DWORD that is refused. The refused read still reports from_policy and describes the policy's
// value, not the local one.
TEST_F(SettingsFromPolicy, ServerHostFromPolicyWinsAndIsMarked) {
  registry.set(kMain, L"ServidorBackup", reg_string(L"local.example"));
  ServerHostSetting local = ReadServerHostSetting();
  EXPECT_EQ(local.host, L"local.example");
  EXPECT_FALSE(local.from_policy);

  registry.set(kPolicy, L"ServidorBackup", reg_string(L"policy.example"));
  ServerHostSetting policy = ReadServerHostSetting();
  EXPECT_EQ(policy.host, L"policy.example");
  EXPECT_TRUE(policy.from_policy);

  registry.set(kPolicy, L"ServidorBackup", reg_dword(1));
  ServerHostSetting refused = ReadServerHostSetting();
  EXPECT_EQ(refused.failure, L"Invalid data type for 'ServidorBackup'");
  EXPECT_EQ(refused.stored, L"a REG_DWORD, 1") << "what policy stored, not the local value";
  EXPECT_TRUE(refused.from_policy);
}

// CheckSetting takes a "name=value" argument. The name matches in any case ("servidorbackup"), the
// value is trimmed, an IPv6 address comes back in brackets, and an empty value means the built-in
// host. A scheme, port or path is refused with kCheckRefused. An unknown name, or an empty
// argument, gives kCheckUnknownSetting.
TEST(CheckCommand, AppliesTheServicesOwnRuleAndNamesTheRefusal) {
  struct Case {
    const wchar_t* argument;
    int exit_code;
    const wchar_t* text;
  } cases[] = {
      {L"ServidorBackup=backup.example", 0, L"ServidorBackup: \"backup.example\" is usable as backup.example\n"},
      {L"servidorbackup= ::1 ", 0, L"ServidorBackup: \"::1\" is usable as [::1]\n"},
      {L"ServidorBackup=", 0, L"ServidorBackup: empty: the built-in host is used\n"},
      {L"ServidorBackup=http://server:5660/x", kCheckRefused,
       L"Invalid 'ServidorBackup': \"http://server:5660/x\" is not a host name or an address (no scheme, port or "
       L"path)\n"},
      {L"ServidorBackup=..::", kCheckRefused,
       L"Invalid 'ServidorBackup': \"..::\" is not a host name or an address (no scheme, port or path)\n"},
      {L"Servico=S", kCheckUnknownSetting, nullptr},
      {L"", kCheckUnknownSetting, nullptr},
  };
  for (const auto& c : cases) {
    // Narrows the wide argument by copying each wchar_t into a char, which holds for the ASCII
    // arguments above.
    SCOPED_TRACE(std::string(c.argument, c.argument + std::wcslen(c.argument)));
    const CheckOutcome outcome = CheckSetting(c.argument);
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    // For the unknown-setting cases the text is null, and only the exit code is compared.
    if (c.text) EXPECT_EQ(outcome.text, c.text);
  }
}

// Kept apart from the rest of the report, so it carries over to any layout.
TEST(StatusFromPolicy, NamesEveryValuePolicySetAndNothingWithoutPolicy) {
  // Default facts have policy_found false, so the report has no group policy section at all.
  StatusFacts facts;
  // The local lambda shadows backup::RenderStatus, so each call renders the facts together with
  // Judge's verdict on them.
  const auto RenderStatus = [](const StatusFacts& f) { return backup::RenderStatus(f, Judge(f)); };
  EXPECT_EQ(RenderStatus(facts).find(L"Group policy"), std::wstring::npos);

  // Policy was found but set nothing, and the section says so.
  facts.schedule.policy_found = true;
  EXPECT_NE(RenderStatus(facts).find(L"Group policy (HKEY_LOCAL_MACHINE\\Software\\Policies\\TAV\\Backup)\n"
                                     L"  Set by policy: none: every value above is the settings key's\n"),
            std::wstring::npos);

  facts.schedule.from_policy = {L"SERVICO", L"14:00"};
  facts.web.host.from_policy = true;
  // The listing follows the report's own order of settings. It is not the sorted order of the set,
  // where "14:00" would come first, and the host's flag places ServidorBackup between the two
  // schedule names.
  EXPECT_NE(RenderStatus(facts).find(L"  Set by policy: SERVICO, ServidorBackup, 14:00\n"), std::wstring::npos);
}
