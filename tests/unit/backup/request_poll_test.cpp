/*
 * Tests RunRequestPoll, one pass of the remote backup-request check, through four callbacks: arm
 * or disarm the timer, obtain the web client, launch the backup, and open or close the web time
 * budget. The fixture puts the executable in a temporary directory, overrides the host's process,
 * locale and connectivity for its lifetime, and records every step in a journal. Each test writes
 * backup.ini with the company number and sets the fake's answers and failures, then compares the
 * exact sequence of events. Poll also checks that every poll closes its budget.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "backup/request_poll.h"
#include "fake_kelvo.h"
#include "platform/host.h"
#include "platform/sim/connectivity.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

using namespace backup;
using namespace backup_test;
using testing_support::FixedLocale;
using Events = std::vector<std::string>;

namespace {

// The order the tests require: the timer is disarmed before any web work, then the client is
// obtained, TestaConexao and BuscaSolic run, the launch happens if the answer matches, and finally
// the timer is re-armed and the client released.
const Events kFullPollWithLaunch = {"disarm", "obtain", "TestaConexao", "BuscaSolic", "launch", "arm", "release"};
const Events kFullPollNoLaunch = {"disarm", "obtain", "TestaConexao", "BuscaSolic", "arm", "release"};

// Casting each wide character to char is good enough only for the ASCII text these tests print.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// One poll with the executable in a directory of its own, a chosen locale
// and network state, and every step of the module recorded in order.
class RequestPoll : public testing::Test {
 protected:
  testing_support::TempDir dir{"tav poll dir"};
  testing_support::FakeProcess process;
  FixedLocale locale = FixedLocale::BrazilianPortuguese();
  platform::sim::SimulatedConnectivity network;
  // The overrides are declared after the fakes they point to, so they are destroyed first and the
  // host never points at a destroyed fake.
  platform::ScopedOverride<platform::ProcessInfo> use_process{&platform::Host::process, &process};
  platform::ScopedOverride<platform::Locale> use_locale{&platform::Host::locale, &locale};
  platform::ScopedOverride<platform::Connectivity> use_network{&platform::Host::connectivity, &network};
  Journal journal;
  FakeKelvo kelvo{journal};
  bool fail_launch = false;
  std::wstring request;  // what the launch was told

  void SetUp() override { process.exe = dir.file(L"SrvBackupVostrani.exe"); }

  void WriteIni(const std::string& content) { std::ofstream(dir.path() / "backup.ini") << content; }
  void Company(const std::string& cnpj) { WriteIni("[EMPRESA]\r\nCNPJ=" + cnpj + "\r\n"); }

  // The journal is cleared first, so the events returned belong to this poll only. The launch
  // callback keeps the text it was given and can throw, to show that a failed launch is swallowed.
  Events Poll() {
    journal.Clear();
    RunRequestPoll({[this](bool on) { journal.Add(on ? "arm" : "disarm"); },
                       [this] { return kelvo.Obtain(); },
                       [this](const std::wstring& asked) {
                         journal.Add("launch");
                         request = asked;
                         if (fail_launch) throw core::Exception(L"launch failed");
                         return true;
                       },
                       [this](bool on) { budget_open = on; }});
    EXPECT_FALSE(budget_open) << "every poll ends its web budget";
    return journal.Events();
  }

  bool budget_open = false;
};

}  // namespace

TEST_F(RequestPoll, AnswerDecidesTheLaunchInEitherLocale) {
  struct Case {
    const char* cnpj;
    const wchar_t* answer;
    bool launches;
  } cases[] = {
      {"11222333000181", L"REQ|11222333000181|X", true},
      {"11222333000181", L"REQ|11.222.333/0001-81", true},
      {"98765432000110", L"REQ|98.765.432/0001-10|X", true},
      {"98765432000110", L"REQ| 98765432000110 |", true},
      {"98765432000110", L"REQ|11222333000181", true},   // addressed to every installation
      {"98765432000110", L"REQ|11.222.333/0001-81", true},
      {"98765432000110", L"REQ|98765432000111", false},
      {"98765432000110", L"REQ 98765432000110", false},  // no field after a "|"
      {"98765432000110", L"REQ||98765432000110", false},
      {"98765432000110", L"REQ|", false},
      {"98765432000110", L"98765432000110|REQ", false},  // only the field after the first "|" counts
      {"98.765.432/0001-10", L"REQ|98.765.432/0001-10", false},  // a formatted number never matches
      {"98.765.432/0001-10", L"REQ|11222333000181", true},
      {"\"98765432000110\"", L"REQ|98765432000110", true},  // the profile read drops the quotes
  };
  // Every case runs under both decimal separators, to show the number matching does not depend on
  // the locale.
  for (wchar_t separator : {L',', L'.'}) {
    locale.decimal_sep = separator;
    for (const auto& c : cases) {
      Company(c.cnpj);
      // busca is the answer the fake gives to BuscaSolic.
      kelvo.busca = c.answer;
      request.clear();
      EXPECT_EQ(Poll(), c.launches ? kFullPollWithLaunch : kFullPollNoLaunch)
          << c.cnpj << " / " << Narrow(c.answer) << " / separator " << char(separator);
      // The run entry tells the request as the server sent it.
      EXPECT_EQ(request, c.launches ? c.answer : L"");
    }
  }
}

TEST_F(RequestPoll, NothingToAskSkipsTheWebAndLeavesTheTimerAlone) {
  struct Case {
    const char* name;
    std::optional<std::string> ini;
    bool connected;
  } cases[] = {
      {"no backup.ini", std::nullopt, true},
      {"no EMPRESA section", "[OUTRA]\r\nCNPJ=98765432000110\r\n", true},
      {"no CNPJ key", "[EMPRESA]\r\nNOME=x\r\n", true},
      {"blank CNPJ", "[EMPRESA]\r\nCNPJ=   \r\n", true},
      {"no connection", "[EMPRESA]\r\nCNPJ=98765432000110\r\n", false},
  };
  for (const auto& c : cases) {
    // The previous case's backup.ini is removed first so it cannot carry over. Removing a file
    // that is not there just returns false.
    std::filesystem::remove(dir.path() / "backup.ini");
    if (c.ini) WriteIni(*c.ini);
    network.set_connected(c.connected);
    kelvo.busca = L"REQ|11222333000181";
    // An empty sequence means not even the timer is disarmed when there is no number or no
    // connection.
    EXPECT_EQ(Poll(), Events{}) << c.name;
  }
}

TEST_F(RequestPoll, ConnectivityIsAskedOnlyOnceANumberIsSet) {
  // A poll with no backup.ini must not query connectivity at all. Only the poll after Company()
  // adds one check.
  const int before = network.checks();
  Poll();
  EXPECT_EQ(network.checks(), before);
  Company("98765432000110");
  Poll();
  EXPECT_EQ(network.checks(), before + 1);
}

TEST_F(RequestPoll, CheckThatCannotTellStillAsks) {
  Company("98765432000110");
  // The connectivity check fails on every call from now on, and the poll still goes on to ask the
  // server.
  network.faults.FailNext("connected", 0x80004005, platform::sim::FaultPlan::Repeat::FromThenOn);
  kelvo.busca = L"REQ|98765432000110";
  EXPECT_EQ(Poll(), kFullPollWithLaunch);
}

TEST_F(RequestPoll, BlankAnswersEndThePollWithoutALaunch) {
  Company("98765432000110");
  kelvo.testa = L" \t\r\n";
  kelvo.busca = L"REQ|98765432000110";
  // A whitespace-only TestaConexao answer stops the poll before BuscaSolic. The timer is still
  // re-armed and the client released.
  EXPECT_EQ(Poll(), (Events{"disarm", "obtain", "TestaConexao", "arm", "release"}));
  kelvo.testa = L"OK";
  kelvo.busca = L"  ";
  EXPECT_EQ(Poll(), kFullPollNoLaunch);
}

TEST_F(RequestPoll, FailuresAreSwallowedAndTheTimerReArmed) {
  Company("98765432000110");
  kelvo.busca = L"REQ|98765432000110";
  kelvo.fail_obtain = true;
  // When obtaining the client fails there is no "release" event, since nothing was obtained. A
  // TestaConexao failure still releases the client.
  EXPECT_EQ(Poll(), (Events{"disarm", "obtain", "arm"}));
  kelvo.fail_obtain = false;
  kelvo.fail_testa = true;
  EXPECT_EQ(Poll(), (Events{"disarm", "obtain", "TestaConexao", "arm", "release"}));
  kelvo.fail_testa = false;
  fail_launch = true;
  EXPECT_EQ(Poll(), kFullPollWithLaunch);
}

TEST(PipeField, TakesTheTrimmedTextAfterTheNthBar) {
  struct Case {
    int n;
    const wchar_t* text;
    const wchar_t* field;
  } cases[] = {
      {1, L"REQ|123|X", L"123"}, {2, L"REQ|123|X", L"X"},   {1, L"REQ", L""},    {3, L"a|b", L""},
      {1, L"a||b", L""},         {1, L"a|", L""},            {1, L"|x", L"x"},    {1, L"a| \t7 \r|b", L"7"},
      {1, L"", L""},             {2, L"a|b|", L""},
  };
  // For example, n=1 with "a| \t7 \r|b" takes " \t7 \r", and trimming leaves "7". An empty field
  // or a missing bar gives "".
  for (const auto& c : cases) EXPECT_EQ(PipeField(c.n, c.text), c.field) << c.n << " " << Narrow(c.text);
}

// All web exchanges of a poll share one time budget; the launch it may lead
// to is no web exchange and runs outside it.
TEST_F(RequestPoll, TheWebBudgetCoversTheCallsAndEndsBeforeTheLaunch) {
  Company("11222333000181");
  // Like Poll, but the budget callback writes to the journal, so the position where the budget
  // opens and closes can be seen among the calls.
  auto poll = [&] {
    journal.Clear();
    RunRequestPoll({[this](bool on) { journal.Add(on ? "arm" : "disarm"); }, [this] { return kelvo.Obtain(); },
                       [this](const std::wstring&) {
                         journal.Add("launch");
                         return true;
                       },
                       [this](bool on) { journal.Add(on ? "budget" : "budget ends"); }});
    return journal.Events();
  };
  kelvo.busca = L"REQ|11222333000181";
  EXPECT_EQ(poll(), (Events{"disarm", "budget", "obtain", "TestaConexao", "BuscaSolic", "budget ends", "launch",
                            "arm", "release"}));
  kelvo.fail_testa = true;
  // When TestaConexao fails, the budget still ends before the timer is re-armed.
  EXPECT_EQ(poll(), (Events{"disarm", "budget", "obtain", "TestaConexao", "budget ends", "arm", "release"}));
}
