/*
 * Drives RegisterAll, the install and uninstall path, against the simulated control manager
 * database, event log and recording dialogs that the ServiceProcess fixture plugs into the host.
 * Each test calls RegisterAll with a list of services, an install flag and a silent flag. It then
 * reads back the database's services, event sources, call record and open handle count, the dialog
 * or standard-error texts, and the returned code. Faults are injected by name through
 * faults.FailNext before the call they should hit. Hooks on the service record whether a service
 * was present when they ran.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/os_errors.h"
#include "process_fixture.h"
#include "service/installation.h"

using namespace process_test;
using service::RegisterAll;
using service::TService;

namespace {

// The text starts with a "System Error.  Code: N." header and a CRLF, as one test checks, so
// expected texts are built from it rather than spelled out.
std::wstring SystemErrorText(uint32_t code) { return base::OSErrorMessage(code); }

// Adds a default PlainSvc module and a log of hook calls to the shared process fixture; svc is
// built with no application.
class Installation : public ServiceProcess {
 protected:
  PlainService svc{nullptr};
  std::vector<std::string> hooks;

  // Each hook records its own name and whether the database holds a service at that moment, so a
  // test can tell which side of the registration change it ran on.
  void RecordHooks() {
    svc.SetBeforeInstall([this](TService*) { hooks.push_back("before install:" + Installed()); });
    svc.SetAfterInstall([this](TService*) { hooks.push_back("after install:" + Installed()); });
    svc.SetBeforeUninstall([this](TService*) { hooks.push_back("before uninstall:" + Installed()); });
    svc.SetAfterUninstall([this](TService*) { hooks.push_back("after uninstall:" + Installed()); });
  }
  // Looks at every service in the database, not only svc; the tests that use it keep at most one
  // registered.
  std::string Installed() const { return database.services().empty() ? "absent" : "present"; }

  // Joins caption and text with "|" so one vector comparison checks both, in the order they were
  // shown.
  std::vector<std::wstring> Texts() const {
    std::vector<std::wstring> texts;
    for (const auto& d : dialogs.shown()) texts.push_back(d.caption + L"|" + d.text);
    return texts;
  }
};

TEST_F(Installation, RegistersTheServiceQuotedWithItsEventSourcesAndSaysSo) {
  RegisterAll({&svc}, true, false);

  const auto services = database.services();
  ASSERT_EQ(services.size(), 1u);
  const platform::ServiceRegistration& r = services[0].registration;
  EXPECT_EQ(r.name, L"PlainSvc");
  EXPECT_EQ(r.display_name, L"Plain Servi\u00E7o");
  EXPECT_EQ(r.access, 0xF01FFu);
  EXPECT_EQ(r.service_type, 0x10u);
  EXPECT_EQ(r.start_type, 2u);
  EXPECT_EQ(r.error_control, 1u);
  // kExecutable holds a blank, so the binary path is registered with quotes around it.
  EXPECT_EQ(r.binary_path, L"\"" + kExecutable + L"\"");
  EXPECT_EQ(r.load_group, L"");
  EXPECT_FALSE(r.tag.has_value());
  EXPECT_EQ(r.dependencies, L"");
  EXPECT_FALSE(r.account.has_value());
  EXPECT_EQ(r.password, L"");
  // Two sources are registered, one under the service name and one under the executable's file
  // name, both pointing at the executable.
  EXPECT_EQ(database.event_sources(),
            (std::map<std::wstring, std::wstring>{{L"PlainSvc", kExecutable}, {kExecutableName, kExecutable}}));
  EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"Information|Service installed successfully"}));
  EXPECT_EQ(dialogs.shown()[0].icon, platform::DialogIcon::Information);
  // Every handle opened on the simulated manager must be closed again by the time RegisterAll
  // returns.
  EXPECT_EQ(database.open_handles(), 0u);

  // Uninstall, not silent: removes the service and both sources, then reports success in an
  // information box.
  RegisterAll({&svc}, false, false);
  EXPECT_TRUE(database.services().empty());
  EXPECT_TRUE(database.event_sources().empty());
  EXPECT_EQ(Texts().back(), L"Information|Service uninstalled successfully");
  EXPECT_EQ(database.open_handles(), 0u);
}

// Quoting depends on a blank alone: "C:\TAV\srv.exe" has none and stays as it is, while
// "C:\Program Files\srv.exe" has one and is wrapped in double quotes.
TEST_F(Installation, ServiceCommandIsQuotedOnlyWhenItHoldsABlank) {
  EXPECT_EQ(service::ServiceCommand(L"C:\\TAV\\srv.exe"), L"C:\\TAV\\srv.exe");
  EXPECT_EQ(service::ServiceCommand(L"C:\\Program Files\\srv.exe"), L"\"C:\\Program Files\\srv.exe\"");
}

// Silent install then uninstall: before install sees no service and after install sees it, then
// the reverse for uninstall.
TEST_F(Installation, HooksRunInOrderAroundTheRegistration) {
  RecordHooks();
  RegisterAll({&svc}, true, true);
  RegisterAll({&svc}, false, true);
  EXPECT_EQ(hooks, (std::vector<std::string>{"before install:absent", "after install:present",
                                             "before uninstall:present", "after uninstall:absent"}));
  EXPECT_TRUE(dialogs.shown().empty()) << "silent runs that succeed show nothing";
}

TEST_F(Installation, FailuresShowTheirDialogEvenWhenSilentAndGiveTheSystemCode) {
  const std::wstring exists = SystemErrorText(1073), missing = SystemErrorText(1060);
  // The first install succeeds with 0, a repeat fails with 1073, the first uninstall succeeds and
  // a second fails with 1060; each failure shows an error box although silent.
  EXPECT_EQ(RegisterAll({&svc}, true, true), 0u);
  EXPECT_EQ(RegisterAll({&svc}, true, true), 1073u);
  EXPECT_EQ(RegisterAll({&svc}, false, true), 0u);
  EXPECT_EQ(RegisterAll({&svc}, false, true), 1060u);
  EXPECT_EQ(Texts(), (std::vector<std::wstring>{
                         L"Error|Service \"Plain Servi\u00E7o\" failed to install with error: \"" + exists + L"\"",
                         L"Error|Service \"Plain Servi\u00E7o\" failed to uninstall with error: \"" + missing + L"\""}));
  EXPECT_EQ(dialogs.shown()[0].icon, platform::DialogIcon::Error);
  EXPECT_EQ(exists.rfind(L"System Error.  Code: 1073.\r\n", 0), 0u);
  EXPECT_EQ(database.open_handles(), 0u);
  // A failure shown in a box is not also written to the event log.
  EXPECT_TRUE(log.entries().empty()) << "a person at the desktop saw it";
}

// A tool running as the system account in session 0 has no desktop a
// person sees: a box would wait for ever.
TEST_F(Installation, WithoutAVisibleWindowStationTheTextGoesToStandardErrorAndTheEventLog) {
  // With no visible window station, messages go to write_error as "caption: text" instead of
  // boxes, and only the failure also becomes an event log entry.
  dialogs.visible = false;
  EXPECT_EQ(RegisterAll({&svc}, true, false), 0u);
  EXPECT_EQ(RegisterAll({&svc}, true, false), 1073u);
  EXPECT_TRUE(dialogs.shown().empty());
  const std::wstring failure =
      L"Service \"Plain Servi\u00E7o\" failed to install with error: \"" + SystemErrorText(1073) + L"\"";
  // The success line appears too, because this run is not silent.
  EXPECT_EQ(dialogs.errors(),
            (std::vector<std::wstring>{L"Information: Service installed successfully", L"Error: " + failure}));
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].text, failure);
  EXPECT_EQ(log.entries()[0].source, kExecutableName);
  EXPECT_EQ(log.entries()[0].type, 1);
}

// The second install fails on the existing service and changes nothing: the first display name and
// both sources stay.
TEST_F(Installation, SecondInstallLeavesTheFirstRegistrationAlone) {
  RegisterAll({&svc}, true, true);
  svc.SetDisplayName(L"Another name");
  RegisterAll({&svc}, true, true);
  ASSERT_EQ(database.services().size(), 1u);
  EXPECT_EQ(database.services()[0].registration.display_name, L"Plain Servi\u00E7o");
  EXPECT_EQ(database.event_sources().size(), 2u);
}

TEST_F(Installation, AFailureAfterCreationTakesTheServiceOutAgain) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::wstring error;
    uint32_t code;
  };
  // Two failures after creation: a throwing after-install hook gives code 1627 and the exception's
  // message, and a source registration failing with 5 gives that code and its system text.
  const Case cases[] = {
      {"after install raises",
       [this] { svc.SetAfterInstall([](TService*) { throw core::Exception(L"Failed to set data for 'Description'"); }); },
       L"Failed to set data for 'Description'", 1627},
      {"an event source cannot be registered", [this] { database.faults.FailNext("register_event_source", 5); },
       SystemErrorText(5), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the hook an earlier pass set, so the source fault case runs without a throwing hook.
    svc.SetAfterInstall({});
    c.arrange();
    // Counts the boxes so far, so each case checks that it added exactly one.
    const size_t shown = dialogs.shown().size();
    EXPECT_EQ(RegisterAll({&svc}, true, false), c.code);
    EXPECT_TRUE(database.services().empty());
    EXPECT_TRUE(database.event_sources().empty());
    ASSERT_EQ(dialogs.shown().size(), shown + 1);
    EXPECT_EQ(dialogs.shown().back().text,
              L"Service \"Plain Servi\u00E7o\" failed to install with error: \"" + c.error + L"\"");
    EXPECT_EQ(database.open_handles(), 0u);
  }
}

// The service is gone once deleted, whatever happens to its sources after.
TEST_F(Installation, AnEventSourceLeftBehindIsReportedAndTheRestOfTheUninstallStillRuns) {
  RecordHooks();
  RegisterAll({&svc}, true, true);
  // Only the first remove_event_source call fails, so PlainSvc's source stays while the
  // executable-name source is still removed; the after-uninstall hook still runs and the run
  // returns 5.
  database.faults.FailNext("remove_event_source", 5);
  EXPECT_EQ(RegisterAll({&svc}, false, false), 5u);
  EXPECT_TRUE(database.services().empty());
  EXPECT_EQ(database.event_sources(), (std::map<std::wstring, std::wstring>{{L"PlainSvc", kExecutable}}))
      << "the second source is removed all the same";
  EXPECT_EQ(hooks.back(), "after uninstall:absent");
  EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"Error|Service \"Plain Servi\u00E7o\" was removed, but its event source "
                                                L"\"PlainSvc\" could not be: \"" + base::SysErrorMessage(5) + L"\""}));
}

TEST_F(Installation, SetsRecoveryActionsOrTakesTheServiceOutWhenItCannot) {
  RegisterAll({&svc}, true, true);
  ASSERT_EQ(database.services().size(), 1u);
  // A fresh install stores on the service the failure actions given here.
  EXPECT_EQ(database.services()[0].failure_actions, (platform::FailureActions{86400, {60000, 60000}}));
  RegisterAll({&svc}, false, true);

  // If failure actions cannot be set, the just-created service and its sources are removed, and
  // the failure is shown although silent.
  database.faults.FailNext("set_failure_actions", 5);
  RegisterAll({&svc}, true, true);
  EXPECT_TRUE(database.services().empty());
  EXPECT_TRUE(database.event_sources().empty());
  EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"Error|Service \"Plain Servi\u00E7o\" failed to install with error: \"" +
                                                SystemErrorText(5) + L"\""}));
  EXPECT_EQ(database.open_handles(), 0u);
}

// Uses a fresh database per case, so earlier cases leave nothing behind. A throwing before-install
// leaves no service, a throwing before-uninstall leaves it in place, and a throwing
// after-uninstall comes after the deletion, so the service is already gone.
TEST_F(Installation, HookFailuresAreReportedPerOperation) {
  struct Case {
    const char* hook;
    bool install;
    const char* installed_after;
  };
  for (const Case c : {Case{"before install", true, "absent"}, Case{"before uninstall", false, "present"},
                       Case{"after uninstall", false, "absent"}}) {
    SCOPED_TRACE(c.hook);
    PlainService one(nullptr);
    platform::SimulatedServiceDatabase fresh;
    platform::ScopedOverride<platform::ServiceDatabase> use_fresh{&platform::Host::service_database, &fresh};
    // Uninstall cases need the service present first; this install is silent and adds no box.
    if (!c.install) RegisterAll({&one}, true, true);
    auto raise = [](TService*) { throw core::Exception(L"hook refused"); };
    if (std::string(c.hook) == "before install") one.SetBeforeInstall(raise);
    if (std::string(c.hook) == "before uninstall") one.SetBeforeUninstall(raise);
    if (std::string(c.hook) == "after uninstall") one.SetAfterUninstall(raise);
    const size_t shown = dialogs.shown().size();
    RegisterAll({&one}, c.install, false);
    ASSERT_EQ(dialogs.shown().size(), shown + 1);
    EXPECT_NE(dialogs.shown().back().text.find(L"\"hook refused\""), std::wstring::npos);
    EXPECT_EQ(fresh.services().empty() ? "absent" : "present", std::string(c.installed_after));
  }
}

TEST_F(Installation, OneFailingServiceDoesNotStopTheOthers) {
  PlainService other(nullptr);
  other.SetName(L"OtherSvc");
  RegisterAll({&svc}, true, true);
  // svc is already installed, so installing svc and OtherSvc fails for svc with 1073 yet still
  // registers OtherSvc; the run returns the failing code and shows no success box for OtherSvc.
  EXPECT_EQ(RegisterAll({&svc, &other}, true, false), 1073u);
  EXPECT_EQ(database.services().size(), 2u);
  ASSERT_EQ(dialogs.shown().size(), 1u) << "the failure only, no success";
  EXPECT_EQ(dialogs.shown()[0].caption, L"Error");
}

TEST_F(Installation, ManagerThatCannotBeOpenedIsAFailureOfEachService) {
  // A manager that cannot be opened becomes a per-service failure with the same code and text, and
  // nothing is registered.
  database.faults.FailNext("open_manager", 5);
  EXPECT_EQ(RegisterAll({&svc}, true, false), 5u);
  EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"Error|Service \"Plain Servi\u00E7o\" failed to install with error: \"" +
                                                SystemErrorText(5) + L"\""}));
  EXPECT_TRUE(database.services().empty());
}

TEST_F(Installation, TagIsAskedForOnlyWhenPositiveAndTakesTheAssignedValue) {
  struct Case {
    uint32_t tag_before;
    bool asked;
    uint32_t tag_after;
  };
  database.set_next_tag(42);
  // Tag 0 asks for no tag and keeps 0; 0x80000000, negative as a signed 32-bit value, asks for
  // none and is kept; 7 asks for one and takes the 42 the database hands out next.
  for (const Case c : {Case{0, false, 0}, Case{0x80000000u, false, 0x80000000u}, Case{7, true, 42}}) {
    SCOPED_TRACE(c.tag_before);
    PlainService one(nullptr);
    one.SetTagID(c.tag_before);
    RegisterAll({&one}, true, true);
    ASSERT_EQ(database.services().size(), 1u);
    EXPECT_EQ(database.services()[0].registration.tag.has_value(), c.asked);
    EXPECT_EQ(one.TagID(), c.tag_after);
    RegisterAll({&one}, false, true);
  }
}

TEST_F(Installation, RegistrationFollowsTheServiceProperties) {
  svc.SetStartType(service::TStartType::stBoot);
  svc.SetErrorSeverity(service::TErrorSeverity::esCritical);
  svc.SetLoadGroup(L"Group");
  svc.SetServiceStartName(L".\\backup");
  svc.SetPassword(L"secret");
  svc.Dependencies() = {{L"Tcpip", false}, {L"NetGroup", true}};
  svc.SetDisplayName(L"");
  RegisterAll({&svc}, true, true);
  const platform::ServiceRegistration r = database.services().at(0).registration;
  // stBoot registers as start type 2, the same value a default install gets.
  EXPECT_EQ(r.start_type, 2u) << "boot start is automatic start for a process";
  EXPECT_EQ(r.error_control, 3u);
  EXPECT_EQ(r.load_group, L"Group");
  // The start name is passed as the account, and the password is passed as given.
  EXPECT_EQ(r.account, std::optional<std::wstring>(L".\\backup"));
  EXPECT_EQ(r.password, L"secret");
  // Dependencies form a list ended by an extra NUL: "Tcpip", NUL, then the entry flagged true as
  // "+NetGroup", NUL, then the closing NUL, 17 characters in all.
  EXPECT_EQ(r.dependencies, std::wstring(L"Tcpip\0+NetGroup\0\0", 17));
  // An empty display name falls back to the service name.
  EXPECT_EQ(r.display_name, L"PlainSvc");
}

TEST_F(Installation, DescriptionGoesToTheNamedService) {
  RegisterAll({&svc}, true, true);
  // The service is found as "plainsvc" although it was registered as "PlainSvc"; an unknown name
  // throws core::EOSError carrying 1060, and no handle stays open either way.
  service::SetServiceDescription(L"plainsvc", L"TAV Backup - v1.00");
  EXPECT_EQ(database.services().at(0).description, L"TAV Backup - v1.00");
  try {
    service::SetServiceDescription(L"NoSuchSvc", L"x");
    FAIL() << "no exception";
  } catch (const core::EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), 1060u);
  }
  EXPECT_EQ(database.open_handles(), 0u);
}

}  // namespace

// Deleting a running service only marks it: it would go on launching
// backups until the machine restarts. The uninstall stops it first.
TEST_F(Installation, UninstallStopsARunningServiceAndWaitsBeforeDeletingIt) {
  RegisterAll({&svc}, true, true);
  database.set_state(L"PlainSvc", 4);  // running
  // The simulated service reports stopped only after 8 status queries, so the uninstall has to
  // poll before deleting.
  database.set_stop_delay(L"PlainSvc", 8);

  EXPECT_EQ(RegisterAll({&svc}, false, true), 0u);

  EXPECT_TRUE(database.services().empty());
  const std::vector<std::string> calls = database.calls();
  const auto stop = std::find(calls.begin(), calls.end(), "stop_service");
  const auto del = std::find(calls.begin(), calls.end(), "delete_service");
  ASSERT_NE(stop, calls.end());
  ASSERT_NE(del, calls.end());
  EXPECT_LT(stop, del);
  // Exactly 8 query_service calls fall between stop_service and delete_service, so the deletion
  // came with the first stopped report.
  EXPECT_EQ(std::count(stop, del, "query_service"), 8) << "deleted only once it reported stopped";
  EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(Installation, AServiceThatDoesNotStopIsStillDeletedAndTheUninstallSaysItRuns) {
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "not silent");
    RegisterAll({&svc}, true, true);
    database.set_state(L"PlainSvc", 4);
    // With nullopt the service never reports stopped: the uninstall waits kStopWaitMs in total,
    // deletes anyway and returns 1053 with an error box, silent or not.
    database.set_stop_delay(L"PlainSvc", std::nullopt);
    // Sleeps are summed per pass, so those of the previous pass are dropped.
    process.sleeps.clear();
    const size_t shown = dialogs.shown().size();

    EXPECT_EQ(RegisterAll({&svc}, false, silent), 1053u);

    EXPECT_TRUE(database.services().empty()) << "marked for deletion all the same";
    uint64_t slept = 0;
    for (uint32_t ms : process.sleeps) slept += ms;
    EXPECT_EQ(slept, service::kStopWaitMs);
    ASSERT_EQ(dialogs.shown().size(), shown + 1);
    EXPECT_EQ(Texts().back(), L"Error|Service \"Plain Servi\u00E7o\" was removed, but it still runs: it did not stop "
                              L"within 30 seconds, and the control manager takes it away once it stops or the "
                              L"machine restarts");
  }
}

// A service that is not running gets no stop call and no waiting.
TEST_F(Installation, AStoppedServiceIsDeletedWithoutAStop) {
  RegisterAll({&svc}, true, true);
  EXPECT_EQ(RegisterAll({&svc}, false, true), 0u);
  const std::vector<std::string> calls = database.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "stop_service"), 0);
  EXPECT_TRUE(process.sleeps.empty());
}
