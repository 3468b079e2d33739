// The two ways the WinHTTP client makes its calls, against the real (Wine)
// WinHTTP and a real server on loopback: the plain way Windows documents,
// and the one with Wine's workarounds. What Wine cannot show of the plain
// way is skipped under Wine, saying so.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/format.h"
#include "core/utf.h"
#include "platform/host.h"
#include "platform/win32/http.h"
#include "soap/http_transport.h"
#include "support/http_test_server.h"

using platform::win32::WinHttpClient;
using platform::win32::WinHttpPath;
using soap::ESOAPHTTPException;
using soap::THTTPReqResp;
using testing_support::HttpReceived;
using testing_support::HttpReply;
using testing_support::HttpTestServer;

namespace {

const std::string kEnvelope = "<?xml version=\"1.0\"?><Envelope/>";

bool UnderWine() { return platform::win32::DefaultWinHttpPath() == WinHttpPath::WineWorkarounds; }

std::wstring TimedOut() { return platform::host().http->error_text(platform::http_error::kTimeout); }

template <class Call>
long long Timed(Call call) {
  const auto start = std::chrono::steady_clock::now();
  call();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// The transport on one path of the WinHTTP client.
class OnPath {
 public:
  explicit OnPath(WinHttpPath path) : client_(path) {}
  WinHttpClient client_;
  platform::ScopedOverride<platform::Http> use_{&platform::Host::http, &client_};
};

class PlainPath : public testing::Test {
 protected:
  PlainPath() {
    node.SetURL(core::FromUtf8(server.Url("/soap")));
    node.ConnectTimeout = 1000;
    node.SendTimeout = 1000;
    node.ReceiveTimeout = 1000;
    node.ExchangeDeadline = 1500;
  }
  OnPath path{WinHttpPath::Plain};
  HttpReply reply;
  HttpTestServer server{[this](const HttpReceived&) { return reply; }};
  THTTPReqResp node;
};

// A listener whose queue of connections is full: a new connection to it
// waits in its connect until the client's connect limit ends it, and so
// holds a call that no search for its socket can find.
class FullListener {
 public:
  FullListener() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
    listen(listener_, 1);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    for (int i = 0; i < 4; ++i) {
      SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      u_long nonblocking = 1;
      ioctlsocket(client, FIONBIO, &nonblocking);
      connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
      clients_.push_back(client);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the handshakes settle
  }
  ~FullListener() {
    for (SOCKET client : clients_) closesocket(client);
    closesocket(listener_);
    WSACleanup();
  }
  int port() const { return port_; }

 private:
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::vector<SOCKET> clients_;
};

}  // namespace

// What the plain path shows under Wine too: answers, refusals, the body cap,
// the step limits that WinHTTP keeps itself, and a cancel before sending.
TEST_F(PlainPath, CarriesExchangesAndTheirLimits) {
  reply.body = "<answer/>";
  EXPECT_EQ(node.Execute(kEnvelope), "<answer/>");

  server.WhileHandlerHeld([&] {
    reply = {};
    reply.status = 404;
    reply.reason = "Not Found";
  });
  try {
    node.Execute(kEnvelope);
    ADD_FAILURE() << "a 404 was taken";
  } catch (const ESOAPHTTPException& e) {
    EXPECT_EQ(e.StatusCode, 404);
  }

  server.WhileHandlerHeld([&] { reply = HttpReply::Of(HttpReply::Mode::Endless); });
  try {
    node.Execute(kEnvelope);
    ADD_FAILURE() << "an endless answer was taken";
  } catch (const ESOAPHTTPException& e) {
    EXPECT_EQ(e.Message().rfind(L"The response is larger than ", 0), 0u) << core::ToUtf8(e.Message());
  }

  server.WhileHandlerHeld([&] { reply = HttpReply::Of(HttpReply::Mode::Hang); });
  try {
    node.Execute(kEnvelope);
    ADD_FAILURE() << "a hung server answered";
  } catch (const ESOAPHTTPException& e) {
    EXPECT_EQ(e.Message().rfind(TimedOut(), 0), 0u) << core::ToUtf8(e.Message());
  }

  server.WhileHandlerHeld([&] { reply = {}; });
  node.Cancellation().Cancel();
  const size_t asked = server.Requests().size();
  EXPECT_THROW(node.Execute(kEnvelope), core::EAbort);
  EXPECT_EQ(server.Requests().size(), asked);
  node.Cancellation().Reset();
  EXPECT_NO_THROW(node.Execute(kEnvelope));
}

// On Windows closing the request handle ends the call in flight, so the
// deadline ends a hung exchange although the receive limit is far off.
TEST_F(PlainPath, TheDeadlineEndsABlockedCallByClosingItsHandle) {
  if (UnderWine()) GTEST_SKIP() << "Wine cannot show it: closing the handle does not end a blocked call";
  reply.mode = HttpReply::Mode::Hang;
  node.ReceiveTimeout = 60000;
  const long long ms = Timed([&] {
    try {
      node.Execute(kEnvelope);
      ADD_FAILURE() << "a hung server answered";
    } catch (const ESOAPHTTPException& e) {
      EXPECT_EQ(e.Message().rfind(TimedOut(), 0), 0u) << core::ToUtf8(e.Message());
    }
  });
  EXPECT_LT(ms, 6000);
}

// On Windows WinHTTP refuses a head above the 64 KiB it is told to take.
TEST_F(PlainPath, AHeadAboveItsCapIsRefusedByWinHttp) {
  if (UnderWine()) GTEST_SKIP() << "Wine cannot show it: the head-size option is not enforced";
  reply.mode = HttpReply::Mode::HeadFlood;
  node.ExchangeDeadline = 60000;
  node.ReceiveTimeout = 60000;
  const long long ms = Timed([&] { EXPECT_THROW(node.Execute(kEnvelope), ESOAPHTTPException); });
  EXPECT_LT(ms, 6000) << "refused at the cap, not at a deadline";
}

// A new exchange with a server waits while a stranded call still holds a
// connection to it; that wait is the exchange's, so the poll's budget ends
// it like any other.
TEST(WineHttpPath, AStrandedExchangesWaitCountsAgainstTheBudget) {
  OnPath path{WinHttpPath::WineWorkarounds};
  FullListener listener;
  THTTPReqResp node;
  node.SetURL(core::Format(L"http://127.0.0.1:%d/soap", {int64_t{listener.port()}}));
  node.ConnectTimeout = 4000;    // the stranded connect holds this long
  node.ExchangeDeadline = 300;   // the caller leaves it long before
  EXPECT_THROW(node.Execute(kEnvelope), ESOAPHTTPException);

  node.ExchangeDeadline = 0;      // now only the budget is shorter than the wait
  node.Cancellation().StartBudget(500);
  const long long ms = Timed([&] {
    try {
      node.Execute(kEnvelope);
      ADD_FAILURE() << "answered";
    } catch (const ESOAPHTTPException& e) {
      EXPECT_EQ(e.Message().rfind(TimedOut(), 0), 0u) << core::ToUtf8(e.Message());
    }
  });
  EXPECT_EQ(node.Cancellation().BudgetLeft(), 0u);
  // Outside the budget the wait alone would take its full 3 s.
  EXPECT_LT(ms, 2500) << "the wait for the stranded call outlived the budget";
  node.Cancellation().EndBudget();
}
