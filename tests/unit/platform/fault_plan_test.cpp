/*
 * Tests FaultPlan, which makes chosen calls of named operations fail with chosen codes. It also
 * checks that each simulated platform service fails through its plan on every operation it
 * declares. A plan is built from the names it accepts. Fail and FailNext schedule failures, and
 * each simulated call asks Next for its operation, getting ok (code 0) or the planned code.
 * Planning an undeclared name throws std::invalid_argument and plans nothing; calling Next on one
 * ends the process. WalkDeclared runs each service's table of calls with one planned failure per
 * operation.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "platform/sim/fault_plan.h"
#include "platform/sim/registry_keys.h"
#include "platform/sim/event_log.h"
#include "platform/sim/connectivity.h"
#include "platform/sim/file_access.h"
#include "platform/sim/service_control.h"
#include "platform/sim/service_database.h"
#include "support/fakes.h"

using platform::sim::FaultPlan;

namespace {

using Call = std::function<core::Status()>;

// Plans a failure of each operation in turn: its next call fails with that
// code, once. The table must walk exactly what the stand-in declared, so a
// declared name no call reaches, or a call nobody declared, shows here.
void WalkDeclared(FaultPlan& faults, const std::map<std::string, Call>& calls) {
  // Comparing sets ignores order. A name declared but missing from the table, or in the table but
  // not declared, fails the comparison.
  std::set<std::string> walked;
  for (const auto& entry : calls) walked.insert(entry.first);
  EXPECT_EQ(walked, faults.operations());
  // Codes start at 7101 and rise by one per operation, so each operation fails with a code no
  // other operation uses.
  uint32_t code = 7100;
  // std::map walks the table in key order, not the order it is written.
  for (const auto& [operation, call] : calls) {
    SCOPED_TRACE(operation);
    faults.FailNext(operation, ++code);
    // The first call after FailNext must return the planned code. The second must not, because a
    // FailNext plan is used up after one call.
    EXPECT_EQ(call().code(), code);
    EXPECT_NE(call().code(), code) << "planned once, failed again";
  }
}

}  // namespace

// The count is kept per operation, even though the calls interleave. Fail("write", 2, 5) fails
// only the 2nd write, giving {0, 5, 0, 0}. FromThenOn fails open from its 3rd call onward, giving
// {0, 0, 2, 2}. FailNext after that hits only the 5th write. The "other" operation was never
// planned, so it stays ok.
TEST(FaultPlan, FailsTheNthCallOnceOrFromThenOnPerOperation) {
  FaultPlan plan{"write", "open", "other"};
  plan.Fail("write", 2, 5);
  plan.Fail("open", 3, 2, FaultPlan::Repeat::FromThenOn);
  std::vector<uint32_t> writes, opens;
  for (int i = 0; i < 4; ++i) {
    writes.push_back(plan.Next("write").code());
    opens.push_back(plan.Next("open").code());
  }
  EXPECT_EQ(writes, (std::vector<uint32_t>{0, 5, 0, 0}));
  EXPECT_EQ(opens, (std::vector<uint32_t>{0, 0, 2, 2}));
  plan.FailNext("write", 32);
  EXPECT_EQ(plan.Next("write").code(), 32u);
  EXPECT_TRUE(plan.Next("write").ok());
  EXPECT_TRUE(plan.Next("other").ok());
}

// A name is accepted only if it matches a declared one exactly, including case. The error lists
// the declared names.
TEST(FaultPlan, RefusesAnOperationNobodyDeclared) {
  FaultPlan plan{"open_key", "write_value"};
  try {
    plan.FailNext("open_keys", 5);
    FAIL() << "a misspelt operation was planned";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "no operation \"open_keys\" can fail here; declared: open_key, write_value");
  }
  EXPECT_THROW(plan.Fail("Write_value", 1, 5), std::invalid_argument);
  // Both refused plans must leave open_key unplanned.
  EXPECT_TRUE(plan.Next("open_key").ok()) << "a refused plan must leave nothing planned";
#if GTEST_HAS_DEATH_TEST
  // Death tests exist only where gtest supports them.
  EXPECT_DEATH((void)plan.Next("query_value"), "asked about \"query_value\", which it never declared");
#endif
}

// The counter gives each creating call a new key, Software\New1, New2 and so on, so it never finds
// a key made by an earlier call. query_value and write_value open the key first, and the open is
// not planned to fail.
TEST(FaultPlanOfStandIns, MemoryRegistryKeys) {
  platform::sim::MemoryRegistryKeys registry;
  registry.set(L"Software\\Test", L"v", platform::reg_dword(1));
  int fresh = 0;
  auto open = [&](bool create) {
    return registry.open_local_machine(create ? L"Software\\New" + std::to_wstring(++fresh) : L"Software\\Test",
                                       platform::kKeyAllAccess, create);
  };
  WalkDeclared(registry.faults, {
      {"open_key", [&] { return open(false).status(); }},
      {"create_key", [&] { return open(true).status(); }},
      {"query_value", [&] { return open(false).value()->query(L"v").status(); }},
      {"write_value", [&] { return open(false).value()->write(L"v", platform::reg_dword(2)); }},
  });
}

// A source is registered before the walk, so report has a handle. The register_source call uses
// another name.
TEST(FaultPlanOfStandIns, RecordedEventLog) {
  platform::sim::RecordedEventLog log;
  const platform::EventSourceHandle source = log.register_source(L"Test").value();
  WalkDeclared(log.faults, {
      {"register_source", [&] { return log.register_source(L"Other").status(); }},
      {"report", [&] { return log.report(source, 4, 0, 1, L"text"); }},
  });
}

TEST(FaultPlanOfStandIns, SimulatedConnectivity) {
  platform::sim::SimulatedConnectivity network;
  WalkDeclared(network.faults, {{"connected", [&] { return network.connected().status(); }}});
}

TEST(FaultPlanOfStandIns, SimulatedFileAccess) {
  platform::sim::SimulatedFileAccess access;
  WalkDeclared(access.faults, {{"untrusted_writers", [&] { return access.untrusted_writers(L"C:\\x").status(); }}});
}

// register_control_handler is called with a null handler, and set_status with a default status.
TEST(FaultPlanOfStandIns, SimulatedServiceControl) {
  platform::sim::SimulatedServiceControl scm;
  WalkDeclared(scm.faults, {
      {"register_control_handler", [&] { return scm.register_control_handler(L"Svc", nullptr).status(); }},
      {"set_status", [&] { return scm.set_status(1, {}); }},
  });
}

// The manager and Service1 are made before the walk, while nothing is planned. The counter gives
// every create_service call a fresh name, and delete_service deletes a service it has just
// created, so Service1 stays for the calls that use it.
TEST(FaultPlanOfStandIns, SimulatedServiceDatabase) {
  platform::sim::SimulatedServiceDatabase database;
  const platform::ScHandle manager = database.open_manager(platform::kScManagerAllAccess).value();
  int fresh = 0;
  auto create = [&] {
    platform::ServiceRegistration r;
    r.name = L"Service" + std::to_wstring(++fresh);
    return database.create_service(manager, r);
  };
  const platform::ScHandle service = create().value();
  WalkDeclared(database.faults, {
      {"open_manager", [&] { return database.open_manager(platform::kScManagerAllAccess).status(); }},
      {"create_service", [&] { return create().status(); }},
      {"open_service", [&] { return database.open_service(manager, L"Service1", platform::kServiceAllAccess).status(); }},
      {"delete_service", [&] { return database.delete_service(create().value()); }},
      {"set_description", [&] { return database.set_description(service, L"text"); }},
      {"set_failure_actions", [&] { return database.set_failure_actions(service, {}); }},
      {"query_failure_actions", [&] { return database.query_failure_actions(service).status(); }},
      {"query_service", [&] { return database.query_service(service).status(); }},
      {"stop_service", [&] {
         // Service1 is set running before each stop, so both calls of the walk find a running
         // service.
         database.set_state(L"Service1", platform::ServiceRunState::Running);
         return database.stop_service(service);
       }},
      {"register_event_source", [&] { return database.register_event_source(L"Src", L"C:\\x.exe"); }},
      {"remove_event_source", [&] { return database.remove_event_source(L"Src"); }},
      {"send_control", [&] { return database.send_control(service, 128); }},
      {"set_access_list", [&] { return database.set_access_list(service, L"D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)"); }},
      {"query_access_list", [&] {
         // A new kReadControl handle is opened each time, because the test never keeps one.
         return database.query_access_list(database.open_service(manager, L"Service1", platform::kReadControl).value())
             .status();
       }},
  });
}

// start_hidden is called with an empty second argument.
TEST(FaultPlanOfStandIns, RecordingShell) {
  testing_support::RecordingShell shell;
  WalkDeclared(shell.faults, {{"start_hidden", [&] { return shell.start_hidden(L"a.exe", L"", L"C:\\"); }}});
}
