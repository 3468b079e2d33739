#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"

typedef void* HINTERNET;
typedef int BOOL;
typedef unsigned long DWORD;

namespace platform::win32 {

// Which way a request makes its WinHTTP calls: the way Windows documents,
// or with the workarounds that Wine needs (http_wine_workarounds.cpp).
enum class WinHttpPath { Plain, WineWorkarounds };

// The path for this process: the workarounds only under Wine.
WinHttpPath DefaultWinHttpPath();

class WinHttpClient : public Http {
 public:
  explicit WinHttpClient(WinHttpPath path = DefaultWinHttpPath()) : path_(path) {}
  core::Result<HttpUrl> crack_url(const std::wstring& url) override;
  core::Result<std::unique_ptr<HttpConnection>> connect(const HttpConnectOptions& options) override;
  std::wstring error_text(uint32_t code) override;

 private:
  WinHttpPath path_;
};

// What one call that waits on the network works with; the calls own it, as
// under Wine the call may outlive the request that made it.
struct CallBuffers {
  std::string out;        // bytes to send
  std::vector<char> in;   // bytes read
  DWORD count = 0;        // bytes written or read
};

// How the calls of one request are made and how it is ended. The request
// handle is theirs from the start, and closed when they are destroyed.
class WinHttpCalls {
 public:
  using Call = std::function<BOOL(HINTERNET, CallBuffers&)>;
  virtual ~WinHttpCalls() = default;
  // A call that does not wait on the network, made on the caller's thread.
  virtual core::Status quick(const std::function<BOOL(HINTERNET)>& call) = 0;
  // A call that waits on the network, with `out` in the buffers; ends early
  // when abort() comes. On success the buffers hold its results.
  virtual core::Status wait(std::string_view out, Call call) = 0;
  virtual const CallBuffers& buffers() const = 0;
  // Thread-safe, never blocks.
  virtual void abort(core::FailureKind why, uint32_t code = 0) = 0;
};

// Where a request goes, for the Wine path to find its connection again.
struct WinHttpTarget {
  std::wstring host;
  uint16_t port = 0;
};

// The calls of the way Windows documents (http.cpp) and of the Wine path.
std::unique_ptr<WinHttpCalls> MakePlainCalls(HINTERNET request);
std::unique_ptr<WinHttpCalls> MakeWineCalls(HINTERNET request, const WinHttpTarget& target);

// WinHTTP's error number (or the socket's) as the seam reports it.
core::Status FromWinHttp(DWORD code);

}  // namespace platform::win32
