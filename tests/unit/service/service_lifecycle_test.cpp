/*
 * Drives the fixture's TestService through the simulated control manager and checks its status
 * reports and event-log entries: their order, which handler failures leave the service running or
 * stop it, and the text each failure logs. Most tests start the dispatcher on its own thread, send
 * controls, wait for reports or for the dispatcher to return, and then read the recorded reports
 * and log entries. The start-failure test instead runs a dispatcher of its own on the test thread.
 * Some tests replace the platform's error texts or thread creation to make a platform call fail.
 */
#include <stdexcept>

#include "base/os_errors.h"
#include "platform/threads.h"
#include "service_fixture.h"

using namespace service_test;
using service::TService;

namespace {

// One status report cut down to the fields whose sequence the start-and-stop test compares; the
// defaulted equality lets two vectors of them be compared with EXPECT_EQ.
struct Report {
  platform::ServiceRunState state;
  uint32_t accepted, check_point;
  bool operator==(const Report&) const = default;
};

// Prints a report as {state,accepted,checkpoint} so that a failed comparison shows readable
// values.
std::ostream& operator<<(std::ostream& os, const Report& r) {
  return os << "{" << static_cast<uint32_t>(r.state) << "," << r.accepted << "," << r.check_point << "}";
}

}  // namespace

TEST_F(ServiceHost, NormalStartAndStopReportInOrder) {
  Start(L"testSVC", {L"-a", L"b"});  // the name matches in any letter case
  ASSERT_TRUE(scm.wait_for_state(L"TestSvc", kRunning));
  // The service name counts as the first parameter, so two arguments give three, and it keeps the
  // letter case it was started with.
  EXPECT_EQ(svc.ParamCount(), 3);
  EXPECT_EQ(svc.Param(0), L"testSVC");
  EXPECT_EQ(svc.Param(2), L"b");
  Send(platform::kControlStop);
  ASSERT_TRUE(Finished());
  EXPECT_EQ(dispatcher_result, 0u);

  // Checkpoints rise only across the repeated start-pending reports; no control is accepted until
  // running, after which the accepted value stays 7 through stopped.
  std::vector<Report> reports;
  for (const auto& r : scm.reports(L"TestSvc")) {
    reports.push_back({r.current_state, r.controls_accepted, r.check_point});
    EXPECT_EQ(r.wait_hint, 5000u);
    EXPECT_EQ(r.service_type, 0x10u);
    EXPECT_EQ(r.win32_exit_code, 0u);
  }
  const std::vector<Report> expected = {
      {kStartPending, 0, 1}, {kStartPending, 0, 2}, {kRunning, 7, 0}, {kStopPending, 7, 0}, {kStopped, 7, 0}};
  EXPECT_EQ(reports, expected);
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(ServiceHost, StartThatIsRefusedOrRaisesEndsTheService) {
  struct Case {
    const char* name;
    std::function<void(bool&)> on_start;
    std::vector<std::wstring> log;
  };
  const Case cases[] = {
      {"refused", [](bool& started) { started = false; }, {}},
      {"raises", [](bool&) { throw core::Exception(L"registry broken"); },
       {L"Service failed on start: registry broken"}},
  };
  for (const Case& c : cases) {
    // Each case gets its own control manager and event log, overriding the fixture's, so a case
    // sees only its own reports and entries.
    platform::sim::SimulatedServiceControl own_scm;
    platform::sim::RecordedEventLog own_log;
    platform::ScopedOverride<platform::ServiceControl> s(&platform::Host::service_control, &own_scm);
    platform::ScopedOverride<platform::EventLog> l(&platform::Host::event_log, &own_log);
    // Resets the checkpoint memory so the second case again counts its start-pending reports from
    // 1.
    service::ProcessCheckPointMemory() = {};
    TestService one;
    one.SetOnStart([&](TService*, bool& started) { c.on_start(started); });
    own_scm.start_service(L"TestSvc");
    // Runs the dispatcher on the test thread; it returns success even when the start failed, since
    // the service still reached stopped.
    EXPECT_TRUE(own_scm.run_dispatcher({L"TestSvc"}, [&](const auto& a) { service::ServiceEntry({&one}, a); }).ok());
    ServiceRunStates states;
    for (const auto& r : own_scm.reports(L"TestSvc")) states.push_back(r.current_state);
    // A refusal and an exception both go from start-pending straight to stopped; only the
    // exception is logged.
    EXPECT_EQ(states, (ServiceRunStates{kStartPending, kStartPending, kStopped})) << c.name;
    std::vector<std::wstring> texts;
    for (const auto& e : own_log.entries()) texts.push_back(e.text);
    EXPECT_EQ(texts, c.log) << c.name;
  }
}

TEST_F(ServiceHost, StopThatIsRefusedOrRaisesLeavesItRunning) {
  // Counts the stop calls: the first refuses, the second throws, and any later one lets the stop
  // go through.
  int calls = 0;
  svc.SetOnStop([&](TService*, bool& stopped) {
    ++calls;
    if (calls == 1) stopped = false;
    if (calls == 2) throw std::runtime_error("worker would not end");
  });
  Start();
  ASSERT_TRUE(scm.wait_for_state(L"TestSvc", kRunning));
  Send(platform::kControlStop);  // refused
  Send(platform::kControlStop);  // raises
  Send(platform::kControlInterrogate);
  // Eight reports: three for the start, stop-pending and then running again for each of the two
  // failed stops, and one running report for the interrogate.
  ASSERT_TRUE(Reported(8));
  EXPECT_EQ(States(), (ServiceRunStates{kStartPending, kStartPending, kRunning, kStopPending, kRunning,
                                             kStopPending, kRunning, kRunning}));
  EXPECT_EQ(LogTexts(), (std::vector<std::wstring>{L"Service failed on stop: worker would not end"}));
  // The service is still running, so the dispatcher has not returned; the third stop ends it.
  EXPECT_FALSE(dispatcher_done);
  Send(platform::kControlStop);
  EXPECT_TRUE(Finished());
}

TEST_F(ServiceHost, ShutdownStopsTheServiceEvenWhenItsHandlerRaises) {
  // The shutdown handler raises an OS error, yet the service still goes through stop-pending to
  // stopped.
  svc.SetOnShutdown([](TService*) { base::RaiseOSError(5); });
  Start();
  ASSERT_TRUE(scm.wait_for_state(L"TestSvc", kRunning));
  Send(platform::kControlShutdown);
  ASSERT_TRUE(Finished());
  EXPECT_EQ(States(), (ServiceRunStates{kStartPending, kStartPending, kRunning, kStopPending, kStopped}));
  ASSERT_EQ(log.entries().size(), 1u);
  const platform::sim::EventLogEntry e = log.entries()[0];
  // An OS error's entry joins a fixed prefix holding the code, a line break, and the platform's
  // message for that code.
  EXPECT_EQ(e.text, L"Service failed on shutdown: System Error.  Code: 5.\r\n" + base::SysErrorMessage(5));
  EXPECT_EQ(e.source, L"TestSvc");
  EXPECT_EQ(e.type, 1);
  EXPECT_EQ(e.category, 0);
  EXPECT_EQ(e.event_id, 0u);
}

TEST_F(ServiceHost, EachFailingOperationIsLoggedWithItsOwnWord) {
  // Builds a handler that throws the given text; its generic parameter pack lets one lambda fit
  // each handler's signature.
  auto raise = [](const wchar_t* text) { return [text](auto&&...) { throw core::Exception(text); }; };
  svc.SetOnPause(raise(L"cannot pause"));
  svc.SetOnContinue(raise(L"cannot continue"));
  svc.on_interrogate = raise(L"cannot answer");
  int stops = 0;
  // Only the first stop throws, leaving the service running for the shutdown sent after it.
  svc.SetOnStop([&](TService*, bool&) {
    if (++stops == 1) throw core::Exception(L"cannot stop");
  });
  svc.SetOnShutdown(raise(L"cannot shut down"));
  // Serves requests until the service terminates and then throws, so the execute failure is logged
  // last, after the shutdown has stopped the service.
  svc.SetOnExecute([](TService* s) {
    while (!s->Terminated()) s->ServiceThread()->ProcessRequests(true);
    throw core::Exception(L"cannot run");
  });
  Start();
  ASSERT_TRUE(scm.wait_for_state(L"TestSvc", kRunning));
  for (uint32_t code : {platform::kControlPause, platform::kControlContinue,
                        platform::kControlInterrogate, platform::kControlStop,
                        platform::kControlShutdown})
    Send(code);
  ASSERT_TRUE(Finished());
  EXPECT_EQ(LogTexts(), (std::vector<std::wstring>{
                            L"Service failed on pause: cannot pause",
                            L"Service failed on continue: cannot continue",
                            L"Service failed on interrogate: cannot answer",
                            L"Service failed on stop: cannot stop",
                            L"Service failed on shutdown: cannot shut down",
                            L"Service failed on execute: cannot run",
                        }));
}

TEST_F(ServiceHost, CustomCodesChangeNothingAndTheirFailuresAreLogged) {
  svc.custom_failure = [](uint32_t code) {
    if (code == 201) throw core::Exception(L"not supported");
  };
  Start();
  ASSERT_TRUE(scm.wait_for_state(L"TestSvc", kRunning));
  // Code 200 passes without error; 201 throws from the custom handler.
  Send(200);
  Send(201);
  Send(platform::kControlInterrogate);  // orders the check after both
  ASSERT_TRUE(Reported(5));
  // 200 reports nothing; 201 restores (and so reports) the previous status.
  EXPECT_EQ(States(), (ServiceRunStates{kStartPending, kStartPending, kRunning, kRunning, kRunning}));
  // Both custom codes reached the handler, though only one failed.
  EXPECT_EQ(svc.journal.Count("custom"), 2u);
  EXPECT_EQ(LogTexts(), (std::vector<std::wstring>{L"Service failed in custom message(201): not supported"}));
}

TEST_F(ServiceHost, FailedPlatformCallsAreLoggedWithTheTrimmedSystemText) {
  // Replaces the platform's text for code 6; the logged text loses its trailing period, space and
  // line break.
  errors.texts[6] = L"The handle is invalid. \r\n";
  // Fails the first status report with error 6, so that report is missing and the log holds the
  // trimmed text.
  scm.faults.FailNext("set_status", 6);
  Start();
  ASSERT_TRUE(scm.wait_for_state(L"TestSvc", kRunning));
  // The first report was lost, the service went on.
  EXPECT_EQ(States(), (ServiceRunStates{kStartPending, kRunning}));
  EXPECT_EQ(LogTexts(), (std::vector<std::wstring>{L"The handle is invalid"}));
  Send(platform::kControlStop);
  ASSERT_TRUE(Finished());
}

TEST_F(ServiceHost, FailedHandlerRegistrationReportsNoStatus) {
  errors.texts[5] = L"Access is denied.";
  // With handler registration failing, no status is ever reported and only the trimmed error text
  // is logged.
  scm.faults.FailNext("register_control_handler", 5);
  Start();
  ASSERT_TRUE(Finished());
  EXPECT_TRUE(scm.reports(L"TestSvc").empty());
  EXPECT_EQ(LogTexts(), (std::vector<std::wstring>{L"Access is denied"}));
}

TEST_F(ServiceHost, EntryIgnoresUnknownNamesAndDispatcherNeedsAStart) {
  // An entry whose first argument names no service in the list leaves the service's parameters
  // empty.
  service::ServiceEntry({&svc}, {L"OtherSvc", L"x"});
  EXPECT_EQ(svc.ParamCount(), 0);
  // A dispatcher run without a preceding start_service returns 1063.
  EXPECT_EQ(scm.run_dispatcher({L"TestSvc"}, [](const auto&) {}).code(), 1063u);
  const std::wstring text = base::SysErrorMessage(1063);  // the platform's own words
  ASSERT_FALSE(text.empty());
  // The platform's message for 1063 must not end with a period.
  EXPECT_NE(text.back(), L'.');
}

namespace {

// The platform's threads, except that none can be created.
class NoNewThreads : public platform::Threads {
 public:
  // Forwards every call except thread creation to the real platform threads it wraps, which must
  // outlive this object.
  explicit NoNewThreads(platform::Threads& real) : real_(real) {}
  core::Result<std::unique_ptr<platform::ThreadHandle>> create_suspended(std::function<void()>) override {
    // Every attempt to create a thread fails with system error 8.
    return core::Status::SystemError(8);  // not enough memory
  }
  uint32_t current_thread_id() override { return real_.current_thread_id(); }
  void name_current_thread(const char* name) override { real_.name_current_thread(name); }
  void at_current_thread_exit(void (*cleanup)(void*), void* value) override {
    real_.at_current_thread_exit(cleanup, value);
  }

 private:
  platform::Threads& real_;
};

}  // namespace

// The control manager may return at the stopped report and the process end
// there: the entry is written before, and nothing touches the service after.
TEST_F(ServiceHost, AServiceThreadThatCannotBeCreatedIsLoggedBeforeStoppedIsReported) {
  // Gives code 8 a text with a final period, which the log entry leaves out.
  errors.texts[8] = L"Not enough memory.";
  NoNewThreads threads(*platform::host().threads);
  platform::ScopedOverride<platform::Threads> use_threads{&platform::Host::threads, &threads};
  Start();
  ASSERT_TRUE(Finished());
  // Only one start-pending report precedes stopped, since the service thread could not be created.
  EXPECT_EQ(States(), (ServiceRunStates{kStartPending, kStopped}));
  EXPECT_EQ(LogTexts(), (std::vector<std::wstring>{L"Service failed on execute: System Error.  Code: 8.\r\nNot enough memory"}));
}
