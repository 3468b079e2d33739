/*
 * Runs whole service processes through service::RunServiceProcess with a simulated command line,
 * control manager, event log and dialogs. The tests check how the arguments choose between
 * installing, uninstalling, status, help and running the services, what exit code each run gives,
 * and where failures are reported. Each run creates one PlainService module in its setup callback.
 * To run as a service, a test starts PlainSvc on the simulated manager, and a helper thread waits
 * until it runs and sends a stop, which ends the run. Without that start, the run logs one entry
 * and exits with 0.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/os_errors.h"
#include "core/utf.h"
#include "process_fixture.h"
#include "service/service_application.h"
#include "support/wait_until.h"
#include "event_loop/application.h"
#include "event_loop/timer.h"

using namespace process_test;
using namespace std::chrono_literals;
using service::TServiceApplication;

namespace {

constexpr auto kRunning = platform::ServiceRunState::Running, kStopped = platform::ServiceRunState::Stopped;

class ServiceApplication : public ServiceProcess {
 protected:
  // The process's life with `line` after the program's path; its exit code.
  int RunProcess(const std::wstring& arguments,
                 const std::function<void(TServiceApplication&)>& also = {}) {
    // Puts the quoted kExecutable first, so the arguments follow the program's path.
    process.line = L"\"" + kExecutable + L"\" " + arguments;
    // CreateForm fills module with the new PlainService, and also lets a test add handlers or
    // throw during setup.
    return service::RunServiceProcess([&](TServiceApplication& app) {
      PlainService* module = nullptr;
      app.CreateForm(module);
      if (also) also(app);
    });
  }

  // Stops the service once it runs, after `while_running` on this thread.
  std::thread StopWhenRunning(std::function<void()> while_running = {}) {
    // while_running is captured by value because the thread outlives this call; the caller must
    // join it.
    return std::thread([this, while_running] {
      // Waits until the simulated manager shows PlainSvc running, so the stop cannot arrive before
      // the service starts.
      ASSERT_TRUE(scm.wait_for_state(L"PlainSvc", kRunning));
      if (while_running) while_running();
      scm.send_control(L"PlainSvc", platform::kControlStop);
    });
  }

  // Checks that every entry has the executable's name as source, type 1, and category and id 0,
  // then returns just the texts.
  std::vector<std::wstring> EntriesOfTheApplication() const {
    std::vector<std::wstring> texts;
    for (const auto& e : log.entries()) {
      EXPECT_EQ(e.source, kExecutableName);
      EXPECT_EQ(e.type, 1);
      EXPECT_EQ(e.category, 0);
      EXPECT_EQ(e.event_id, 0u);
      texts.push_back(e.text);
    }
    return texts;
  }
};

TEST(CommandLine, SplitsAtBlanksWithQuotesGroupingAndRemoved) {
  // Leading blanks are skipped and quotes group and are removed: "\"a b\"c" becomes "a bc", an
  // empty pair "\"\"" gives an empty argument, and a tab separates like a blank.
  EXPECT_EQ(service::CommandLineArguments(L"  \"C:\\Program Files\\a.exe\"  /x \"a b\"c \"\" \t-y"),
            (std::vector<std::wstring>{L"C:\\Program Files\\a.exe", L"/x", L"a bc", L"", L"-y"}));
}

TEST_F(ServiceApplication, SwitchesAreDashOrSlashAndTheNameInAnyCase) {
  struct Case {
    const wchar_t* arguments;
    bool install;
  };
  // A switch is one dash or slash followed by the exact name in any case, with quotes removed
  // first, so "/ins\"tall\"" matches while ":yes", a doubled prefix, no prefix or a longer name do
  // not.
  const Case cases[] = {
      {L"/INSTALL", true},          {L"-install", true},        {L"/InStAlL /silent", true},
      {L"\"/install\"", true},      {L"/ins\"tall\"", true},     {L"/install:yes", false},
      {L"//install", false},        {L"--install", false},      {L"install", false},
      {L"/installer", false},       {L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments, c.arguments + wcslen(c.arguments)));
    process.line = L"\"" + kExecutable + L"\" " + c.arguments;
    event_loop::TApplication application;
    TServiceApplication app(application);
    EXPECT_EQ(app.HasSwitch(L"INSTALL"), c.install);
    EXPECT_EQ(app.Installing(), c.install);
  }
  // The quoted program path contains "/install" but is the first argument, which is never read as
  // a switch.
  process.line = L"\"C:\\dir /install\\SrvBackupVostrani.exe\"";
  event_loop::TApplication application;
  EXPECT_FALSE(TServiceApplication(application).HasSwitch(L"install")) << "the program's own path is no switch";
}

TEST_F(ServiceApplication, StartedByHandWritesOneEntryForTheDispatcherAndEndsWithZero) {
  // Without a start on the simulated manager, the dispatcher call fails; the process logs that
  // system text, 1063, once, shows no box, reports nothing and still exits with 0.
  EXPECT_EQ(RunProcess(L""), 0);
  EXPECT_EQ(EntriesOfTheApplication(), (std::vector<std::wstring>{base::SysErrorMessage(1063)}));
  EXPECT_TRUE(dialogs.shown().empty());
  EXPECT_TRUE(scm.reports(L"PlainSvc").empty());
}

TEST_F(ServiceApplication, UnrecognisedSwitchesRunAsAService) {
  // Unknown switches are ignored, so the process takes the service path, logs the same single
  // entry and installs nothing.
  EXPECT_EQ(RunProcess(L"/install:yes --uninstall"), 0);
  EXPECT_EQ(EntriesOfTheApplication().size(), 1u);
  EXPECT_TRUE(database.services().empty());
}

TEST_F(ServiceApplication, RunsTheServiceUntilItStopsAndSurvivesTheEndOfALogon) {
  scm.start_service(L"PlainSvc");
  std::atomic<bool> loop_alive_after_logoff{false};
  std::thread controller = StopWhenRunning([&] {
    event_loop::TApplication* application = event_loop::Application();
    // Posts the end-session message a logoff sends to the application window, then queues work on
    // the main thread; that work running shows the loop did not end.
    event_loop::PostToWindow(application->Handle(), event_loop::kEndSessionMessage, 0, 0);
    std::atomic<bool> ran{false};
    application->QueueOnMainThread([&] { ran = true; });
    loop_alive_after_logoff = testing_support::WaitUntil([&] { return ran.load(); });
  });
  EXPECT_EQ(RunProcess(L""), 0);
  controller.join();
  EXPECT_TRUE(loop_alive_after_logoff);
  EXPECT_TRUE(scm.wait_for_state(L"PlainSvc", kStopped, 0ms));
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(ServiceApplication, ExceptionsOnTheMainThreadAreLoggedAndTheLoopGoesOn) {
  scm.start_service(L"PlainSvc");
  std::thread controller = StopWhenRunning([&] {
    testing_support::WaitUntil([&] { return log.entries().size() >= 2; });
  });
  std::atomic<int> ticks{0};
  event_loop::TTimer timer;
  EXPECT_EQ(RunProcess(L"", [&](TServiceApplication&) {
              timer.SetOnTimer([&](core::TComponent*) {
                const int tick = ++ticks;
                // EAbort is dropped without an entry; the other tick exception and the one from
                // queued main-thread work are each logged once, and the loop keeps running until
                // the stop.
                if (tick == 1) throw core::EAbort(L"dropped");
                if (tick == 2) throw core::Exception(L"tick failed");
                if (tick == 3)
                  event_loop::Application()->QueueOnMainThread([] { throw std::runtime_error("queued failed"); });
              });
              timer.SetInterval(1);
            }),
            0);
  // The timer outlives RunProcess; disabling it keeps it from ticking once the run is over.
  timer.SetEnabled(false);
  controller.join();
  EXPECT_EQ(EntriesOfTheApplication(), (std::vector<std::wstring>{L"tick failed", L"queued failed"}));
}

TEST_F(ServiceApplication, InstallTakesPrecedenceAndSilentHidesOnlySuccess) {
  // With both switches, install wins; not silent, its success shows one box.
  EXPECT_EQ(RunProcess(L"/UNINSTALL -Install"), 0);
  EXPECT_EQ(database.services().size(), 1u);
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].text, L"Service installed successfully");

  // The exit code is the code the registration returned: 1073 for a repeated install, 1060 for
  // uninstalling a missing service, 5 when the manager cannot be opened; none of these reach the
  // event log.
  EXPECT_EQ(RunProcess(L"/install /silent"), 1073);
  EXPECT_EQ(dialogs.shown().size(), 2u) << "the failure is shown";
  EXPECT_EQ(RunProcess(L"/uninstall /silent"), 0);
  EXPECT_EQ(dialogs.shown().size(), 2u);
  EXPECT_TRUE(database.services().empty());
  EXPECT_EQ(RunProcess(L"/uninstall /silent"), 1060);
  database.faults.FailNext("open_manager", 5);
  EXPECT_EQ(RunProcess(L"/install"), 5) << "without rights";
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(ServiceApplication, ASuccessfulInstallTellsItsWarningsEvenWhenSilent) {
  auto warn = [](TServiceApplication& app) {
    app.InstallWarnings = [] { return std::vector<std::wstring>{L"C:\\TAV may be written by BUILTIN\\Users"}; };
  };
  EXPECT_EQ(RunProcess(L"/install", warn), 0);
  ASSERT_EQ(dialogs.shown().size(), 2u);
  EXPECT_EQ(dialogs.shown()[1].caption, L"Warning");
  // The warning gets "Warning: " before it and a full stop and newline after, in a second box
  // after the success box.
  EXPECT_EQ(dialogs.shown()[1].text, L"Warning: C:\\TAV may be written by BUILTIN\\Users.\n");
  EXPECT_EQ(RunProcess(L"/uninstall /silent", warn), 0) << "an uninstall has nothing to warn of";
  EXPECT_EQ(RunProcess(L"/install /silent", warn), 0);
  EXPECT_EQ(dialogs.shown().size(), 2u);
  // Under /silent the warning skips the box and goes to write_error with caption "Warning", so the
  // prefix appears twice.
  EXPECT_EQ(dialogs.errors(), (std::vector<std::wstring>{L"Warning: Warning: C:\\TAV may be written by BUILTIN\\Users.\n"}));
}

TEST_F(ServiceApplication, EscapingExceptionsShowTheApplicationErrorBoxAndEndWithOne) {
  RecordingDialogs boxes;
  platform::ScopedOverride<platform::Dialogs> use_boxes{&platform::Host::dialogs, &boxes};
  // The box names the exception class, the module's file name and an address, then the message,
  // each line ending in CRLF.
  const std::wstring text =
      L"Exception EConvertError in module SrvBackupVostrani.exe at 0000000000000000.\r\nno module.\r\n";
  auto fail = [](TServiceApplication&) { throw core::EConvertError(L"no module."); };
  EXPECT_EQ(RunProcess(L"", fail), 1);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].caption, L"Application Error");
  EXPECT_EQ(boxes.shown()[0].text, text);
  EXPECT_EQ(boxes.shown()[0].icon, platform::DialogIcon::Error);
  EXPECT_TRUE(log.entries().empty());

  // In a service nobody could close the box: the process would never end.
  boxes.visible = false;
  // With no visible window station the same text goes to the event log and standard error instead,
  // and the exit code stays 1.
  EXPECT_EQ(RunProcess(L"", fail), 1);
  EXPECT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(EntriesOfTheApplication(), std::vector<std::wstring>{text});
  EXPECT_EQ(boxes.errors(), std::vector<std::wstring>{L"Application Error: " + text});
}

TEST_F(ServiceApplication, ModulesAreOwnedAndCountedAndReleasedAtExit) {
  event_loop::TApplication application;
  TServiceApplication app(application);
  PlainService* module = nullptr;
  app.CreateForm(module);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->Application(), &app);
  EXPECT_EQ(app.ServiceCount(), 1);
  EXPECT_EQ(module->ServiceTypeCode(), 0x10u);
  // ReleaseAtExit frees the modules the application owns: the count drops to 0 and PlainService's
  // destructor clears instance.
  app.ReleaseAtExit();
  EXPECT_EQ(app.ServiceCount(), 0);
  EXPECT_EQ(PlainService::instance, nullptr);
}

}  // namespace

// Status and help replace the service run, and the handler's return value becomes the exit code;
// "/statusx", "//status" and a bare "status" fall through to the service run.
TEST_F(ServiceApplication, StatusAndHelpRunInsteadOfTheServicesAndGiveTheExitCode) {
  struct Case {
    const wchar_t* arguments;
    const char* ran;  // "status", "help", or "" for the services
    int exit_code;
  } cases[] = {
      {L"/STATUS", "status", 2}, {L"-status", "status", 2}, {L"/Help", "help", 0},   {L"/?", "help", 0},
      {L"-?", "help", 0},        {L"/statusx", "", 0},      {L"//status", "", 0},   {L"status", "", 0},
  };
  for (const auto& c : cases) {
    std::string ran;
    const size_t entries_before = log.entries().size();
    const int exit_code = RunProcess(c.arguments, [&](TServiceApplication& app) {
      app.OnStatus = [&] { ran = "status"; return 2; };
      app.OnHelp = [&] { ran = "help"; return 0; };
    });
    EXPECT_EQ(ran, c.ran) << core::ToUtf8(c.arguments);
    EXPECT_EQ(exit_code, c.exit_code) << core::ToUtf8(c.arguments);
    // Only the services' run asks the control manager, and gets 1063 here.
    EXPECT_EQ(log.entries().size() - entries_before, std::string(c.ran).empty() ? 1u : 0u)
        << core::ToUtf8(c.arguments);
    // Each pass is a run of its own, so the queue is drained before the next one, not only at the
    // end of the test.
    TearDown();
  }
}
