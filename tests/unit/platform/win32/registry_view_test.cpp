/*
 * Tests backup's LoadSchedule against the real registry. The fixture writes service and schedule
 * settings under HKLM\Software\Tav7Backup in the 32-bit view. The tests check which view is read,
 * how a wrong-typed or missing value is named, and how values in the 64-bit policy key override
 * local ones value by value. LoadSchedule fills the globals ServiceEnabled and HourSlots; SetUp
 * clears them so no earlier test can leave them set.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "backup/schedule.h"
#include "support/failure.h"

using namespace backup;

namespace {

constexpr wchar_t kMain[] = L"Software\\Tav7Backup";
// Written out, not taken from the code's table: a misspelt name must fail here.
constexpr const wchar_t* kWeekdayValues[] = {L"Domingo", L"Segunda", L"Ter\u00E7a", L"Quarta",
                                             L"Quinta",  L"Sexta",   L"S\u00E1bado", L"Todo Dia"};

// Settings written straight into the 32-bit view, removed afterwards.
class RealRegistry : public testing::Test {
 protected:
  HKEY main_ = nullptr;
  HKEY hours_ = nullptr;

  // "SERVICO" is "S", only the third day value is 1, and of the hour values "00:00" to "23:00"
  // only "14:00" is 1.
  void SetUp() override {
    ServiceEnabled = false;
    HourSlots = {};
    ASSERT_EQ(Create(kMain, &main_), ERROR_SUCCESS);
    ASSERT_EQ(Create(L"Software\\Tav7Backup\\Horarios", &hours_), ERROR_SUCCESS);
    SetString(main_, L"SERVICO", L"S");
    for (const wchar_t* day : kWeekdayValues) SetDword(main_, day, day == kWeekdayValues[2]);
    for (int h = 0; h < 24; ++h) {
      wchar_t name[8];
      // "%02d:00" gives five characters, e.g. "14:00", which fit in 8 with the NUL.
      wsprintfW(name, L"%02d:00", h);
      SetDword(hours_, name, h == 14);
    }
  }
  // Handles are closed before the keys are deleted. The child is deleted before the parent, and
  // both with KEY_WOW64_32KEY to reach the view they were created in.
  void TearDown() override {
    RegCloseKey(hours_);
    RegCloseKey(main_);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Tav7Backup\\Horarios", KEY_WOW64_32KEY, 0);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kMain, KEY_WOW64_32KEY, 0);
  }
  // KEY_WOW64_32KEY places the key in the 32-bit view whichever bitness the test runs at.
  static LONG Create(const wchar_t* path, HKEY* key) {
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, key,
                           nullptr);
  }
  static void SetDword(HKEY key, const wchar_t* name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  // The size includes the terminating NUL: "S" takes (1 + 1) * 2 = 4 bytes.
  static void SetString(HKEY key, const wchar_t* name, const wchar_t* text) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
  }
};

}  // namespace

TEST_F(RealRegistry, LoadReadsTheThirtyTwoBitView) {
  LoadSchedule();
  EXPECT_TRUE(ServiceEnabled);
  for (int h = 0; h < 24; ++h) EXPECT_EQ(HourSlots[h].Enabled, h == 14) << h;

  // The same path in the 64-bit view is another key: the settings are not there.
  HKEY native = nullptr;
  // If the path also opens in the 64-bit view, it must not hold SERVICO there.
  LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMain, 0, KEY_READ | KEY_WOW64_64KEY, &native);
  if (rc == ERROR_SUCCESS) {
    DWORD type = 0;
    EXPECT_NE(RegQueryValueExW(native, L"SERVICO", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    RegCloseKey(native);
  }
}

TEST_F(RealRegistry, ValueOfTheWrongTypeNamesItself) {
  // A String where a DWORD is read must be reported by the value's name.
  SetString(main_, L"Domingo", L"1");
  EXPECT_EQ(testing_support::FailureMessage(LoadSchedule), L"Invalid data type for 'Domingo'");
}

TEST_F(RealRegistry, MissingAccentedWeekdayNamesItself) {
  RegDeleteValueW(main_, L"S\u00E1bado");
  // The name with the accent must come through exactly in the message.
  EXPECT_EQ(testing_support::FailureMessage(LoadSchedule), L"Failed to get data for 'S\u00E1bado'");
}

// Group policy writes the machine's own (64-bit) view; the service reads it
// there first, value by value. (Software\Policies is one key in both views.)
TEST_F(RealRegistry, PolicyInTheNativeViewWinsValueByValue) {
  // The policy key is created in the 64-bit view: 14:00 turns a local 1 off and 15:00 turns a
  // local 0 on. SERVICO has no policy value, so the local one stays.
  constexpr wchar_t kPolicyHours[] = L"Software\\Policies\\TAV\\Backup\\Horarios";
  HKEY policy = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPolicyHours, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                            nullptr, &policy, nullptr),
            ERROR_SUCCESS);
  SetDword(policy, L"14:00", 0);
  SetDword(policy, L"15:00", 1);
  RegCloseKey(policy);

  LoadSchedule();
  EXPECT_TRUE(ServiceEnabled) << "not set by policy: the local value";
  EXPECT_FALSE(HourSlots[14].Enabled);
  EXPECT_TRUE(HourSlots[15].Enabled);

  // The hours key is deleted before its parent, because a key with subkeys cannot be deleted this
  // way.
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kPolicyHours, KEY_WOW64_64KEY, 0);
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Policies\\TAV\\Backup", KEY_WOW64_64KEY, 0);
}
