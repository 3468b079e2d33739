#include <windows.h>

#include <gtest/gtest.h>

#include "backup/USrvBackup.h"
#include "backup/status_control_access.h"
#include "core/utf.h"
#include "platform/host.h"
#include "platform/service_database.h"

namespace {


bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A service of its own, never started, taken out again however the test ends.
struct ScratchService {
  platform::ServiceDatabase& database = *platform::host().service_database;
  platform::ScHandle manager = 0, service = 0;
  std::wstring name = L"TavAccessTest" + std::to_wstring(GetCurrentProcessId());

  ScratchService() {
    const core::Result<platform::ScHandle> m = database.open_manager(platform::kScManagerAllAccess);
    if (!m.ok()) return;
    manager = m.value();
    platform::ServiceRegistration r;
    r.name = r.display_name = name;
    r.service_type = platform::kWin32OwnProcess;
    r.start_type = platform::ServiceStartType::OnDemand;
    r.error_control = platform::ServiceErrorControl::Normal;
    r.binary_path = L"C:\\windows\\system32\\notepad.exe";
    const core::Result<platform::ScHandle> s = database.create_service(manager, r);
    if (s.ok()) service = s.value();
  }
  ~ScratchService() {
    if (service) {
      database.delete_service(service);
      database.close_handle(service);
    }
    if (manager) database.close_handle(manager);
  }
};

// What "/INSTALL" sets is what "/STATUS" reads back, and it lets nobody but
// the system and administrators send controls. Wine does not keep a list
// set on a service (SetServiceObjectSecurity succeeds and changes nothing)
// and answers every query with the same list: there the read must still
// succeed and be well formed.
TEST(Win32ServiceAccess, TheListInstalledIsTheListRead) {
  ScratchService s;
  ASSERT_NE(s.service, 0u) << "no service could be created";
  ASSERT_TRUE(s.database.set_access_list(s.service, backup::kServiceAccessList).ok());
  const core::Result<platform::ScHandle> reader = s.database.open_service(s.manager, s.name, platform::kReadControl);
  ASSERT_TRUE(reader.ok()) << reader.status().code();
  const core::Result<std::wstring> read = s.database.query_access_list(reader.value());
  s.database.close_handle(reader.value());
  ASSERT_TRUE(read.ok()) << read.status().code();
  std::printf("read back: %s\n", core::ToUtf8(read.value()).c_str());
  EXPECT_EQ(read.value().rfind(L"D:", 0), 0u) << core::ToUtf8(read.value());
  EXPECT_EQ(backup::OthersWhoMaySendControls(read.value()), std::vector<std::wstring>{});
  if (UnderWine()) GTEST_SKIP() << "Wine cannot show it: a list set on a service is not kept";
  EXPECT_NE(read.value().find(L"(A;;CCLCSWLORC;;;IU)"), std::wstring::npos) << core::ToUtf8(read.value());
}

}  // namespace
