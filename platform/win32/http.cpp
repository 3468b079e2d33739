// platform/http.h on WinHTTP.
// HTTP through WinHTTP, in its synchronous mode. A request's calls go
// through WinHttpCalls: on Windows the plain way it documents, made on the
// caller's thread, where abort() closes the request handle; under Wine the
// way http_wine_workarounds.cpp makes them, as Wine needs. How long an
// exchange lives is not decided here: the caller aborts it.
#include "platform/win32/http.h"

#include "core/text.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform::win32 {

using core::FailureKind;
using core::Status;
namespace err = http_error;

// Sorts a WinHTTP error into the failure kinds callers act on. A time-out becomes the
// ended-exchange status for DeadlinePassed. Resend, client certificate and unknown authority get
// their own kinds. Any other code passes through as a system error. A code of 0 becomes kInternal,
// so a failed call with no last error still reads as a failure.
Status FromWinHttp(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // Wine passes the socket's own code through
      return http_exchange_ended(FailureKind::DeadlinePassed);
    case ERROR_WINHTTP_RESEND_REQUEST: return Status::Failure(FailureKind::Resend, err::kResendRequest);
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
      return Status::Failure(FailureKind::ClientCertificateNeeded, err::kClientCertificateNeeded);
    case ERROR_WINHTTP_SECURE_INVALID_CA:
      return Status::Failure(FailureKind::UnknownCertificateAuthority, err::kUnknownCertificateAuthority);
    case 0: return Status::SystemError(err::kInternal);
    default: return Status::SystemError(code);
  }
}

namespace {

// The way Windows documents: the calls block the caller's thread, and
// closing the request handle from another thread ends the one in flight.
class PlainCalls : public WinHttpCalls {
 public:
  // The request handle belongs to this object from here on; every path that closes it goes through
  // CloseLocked.
  explicit PlainCalls(HINTERNET request) : handle_(request) {}
  // Closes the handle unless an abort has already done so; CloseLocked does nothing the second
  // time.
  ~PlainCalls() override {
    std::lock_guard lock(mutex_);
    CloseLocked(FailureKind::Cancelled, 0);
  }

  // The lock is held across the whole call, so an abort waits for it instead of closing the handle
  // underneath it. Only short calls belong here. The error is read inside the lock, before
  // anything else can change it.
  Status quick(const std::function<BOOL(HINTERNET)>& call) override {
    std::lock_guard lock(mutex_);
    if (!handle_) return Closed();
    if (call(handle_)) return Status::Ok();
    return FromWinHttp(GetLastError());
  }

  // The handle is copied under the lock but the call runs without it, so abort() from another
  // thread can close the handle while the call blocks, which ends the call.
  Status wait(std::string_view out, Call call) override {
    HINTERNET h = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (!handle_) return Closed();
      h = handle_;
    }
    // buffers_ is written without the lock, and abort() never touches it, so a request's blocking
    // calls must come one at a time.
    buffers_.out.assign(out);
    buffers_.count = 0;
    // An abort between here and the call closes the handle first; WinHTTP
    // then refuses the call as one on an invalid handle.
    const BOOL ok = call(h, buffers_);
    // The last error is taken straight after the call, before locking the mutex could change it.
    const DWORD error = ok ? 0 : GetLastError();
    std::lock_guard lock(mutex_);
    // A handle closed while the call ran outweighs the call's own result. An aborted exchange
    // therefore reports why it was aborted, not the invalid-handle error WinHTTP gave.
    if (!handle_) return Closed();
    return ok ? Status::Ok() : FromWinHttp(error);
  }

  const CallBuffers& buffers() const override { return buffers_; }

  void abort(FailureKind why, uint32_t code) override {
    std::lock_guard lock(mutex_);
    CloseLocked(why, code);
  }

 private:
  // The reason is stored before the handle is cleared, so Closed() reports it to every later call.
  // A second close keeps the first reason.
  void CloseLocked(FailureKind why, uint32_t code) {
    if (!handle_) return;
    closed_why_ = why;
    closed_code_ = code;
    WinHttpCloseHandle(handle_);
    handle_ = nullptr;
  }
  // A nonzero code from abort becomes a Failure of that kind carrying the code; without a code,
  // only the kind goes to http_exchange_ended.
  Status Closed() const {
    if (closed_code_) return Status::Failure(closed_why_, closed_code_);
    return http_exchange_ended(closed_why_);
  }

  std::mutex mutex_;
  HINTERNET handle_;
  FailureKind closed_why_ = FailureKind::None;
  uint32_t closed_code_ = 0;
  CallBuffers buffers_;
};

class WinHttpRequest : public HttpRequest {
 public:
  explicit WinHttpRequest(std::unique_ptr<WinHttpCalls> calls) : calls_(std::move(calls)) {}

  Status add_header(const std::wstring& line) override {
    return calls_->quick([&](HINTERNET h) {
      // A length of -1 tells WinHTTP that the line ends at its null terminator.
      return WinHttpAddRequestHeaders(h, line.c_str(), static_cast<DWORD>(-1L), WINHTTP_ADDREQ_FLAG_ADD);
    });
  }

  Status send(std::string_view first_piece, uint64_t total_length) override {
    // The first piece travels in the send call itself, and total_length announces the whole body.
    // The rest must follow through write() before receive_response.
    return calls_->wait(first_piece, [total = static_cast<DWORD>(total_length)](HINTERNET h, CallBuffers& b) {
      // An empty piece is sent as WINHTTP_NO_REQUEST_DATA rather than as a pointer into an empty
      // string.
      void* data = b.out.empty() ? WINHTTP_NO_REQUEST_DATA : b.out.data();
      return WinHttpSendRequest(h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, static_cast<DWORD>(b.out.size()),
                                total, 0);
    });
  }

  Status write(std::string_view piece) override {
    // WinHttpWriteData may take fewer bytes than offered, so the loop sends the rest again. For
    // example, a 10000-byte piece taken 8192 then 1808 needs two calls.
    while (!piece.empty()) {
      Status s = calls_->wait(piece, [](HINTERNET h, CallBuffers& b) {
        return WinHttpWriteData(h, b.out.data(), static_cast<DWORD>(b.out.size()), &b.count);
      });
      if (!s.ok()) return s;
      const DWORD written = calls_->buffers().count;
      // A write that takes nothing would loop forever, so it ends the exchange as
      // kConnectionError.
      if (written == 0) return Status::SystemError(err::kConnectionError);
      piece.remove_prefix(std::min<size_t>(written, piece.size()));
    }
    return Status::Ok();
  }

  Status receive_response() override {
    return calls_->wait({}, [](HINTERNET h, CallBuffers&) { return WinHttpReceiveResponse(h, nullptr); });
  }

  core::Result<uint32_t> status_code() override {
    DWORD code = 0, size = sizeof code;
    Status s = calls_->quick([&](HINTERNET h) {
      return WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX);
    });
    if (!s.ok()) return s;
    return static_cast<uint32_t>(code);
  }

  core::Result<std::wstring> status_text() override { return Query(WINHTTP_QUERY_STATUS_TEXT, nullptr); }

  core::Result<std::wstring> header(const std::wstring& name) override {
    return Query(WINHTTP_QUERY_CUSTOM, name.c_str());
  }

  // Reads until WinHTTP reports the end with a read of 0 bytes, which is
  // also what lets it keep the connection for the next request.
  core::Result<size_t> read(char* buffer, size_t size) override {
    Status s = calls_->wait({}, [size](HINTERNET h, CallBuffers& b) {
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(h, &available)) return FALSE;
      // Reads at most what is waiting and at most size, but never less than 1 byte. An empty
      // answer therefore still makes a read that can report the end with 0. For example, size 4096
      // with 100 bytes available reads 100.
      b.in.resize(std::max<size_t>(1, std::min<size_t>(size, available)));
      return WinHttpReadData(h, b.in.data(), static_cast<DWORD>(b.in.size()), &b.count);
    });
    if (!s.ok()) return s;
    const CallBuffers& b = calls_->buffers();
    // The count is bounded by size again before copying into the caller's buffer.
    const size_t got = std::min<size_t>(b.count, size);
    std::copy_n(b.in.data(), got, buffer);
    return got;
  }

  void abort(FailureKind why) override { calls_->abort(why); }

 private:
  // Tries a 256-character buffer first, then once more with the size WinHTTP asked for plus one
  // character, unless that size is over 64 KiB. Sizes are in bytes and are divided by
  // sizeof(wchar_t). A value that still does not fit after the second try is reported as
  // kHeaderNotFound.
  core::Result<std::wstring> Query(DWORD level, const wchar_t* name) {
    std::vector<wchar_t> text(256);
    for (int attempt = 0; attempt < 2; ++attempt) {
      DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
      DWORD error = 0;
      Status s = calls_->quick([&](HINTERNET h) {
        BOOL ok = WinHttpQueryHeaders(h, level, name ? name : WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                                      WINHTTP_NO_HEADER_INDEX);
        error = ok ? 0 : GetLastError();
        // Puts the error back so that quick() maps the same code; the copy in error is what the
        // retry test reads.
        SetLastError(error);
        return ok;
      });
      if (s.ok()) return std::wstring(text.data(), size / sizeof(wchar_t));
      if (error != ERROR_INSUFFICIENT_BUFFER || size > 65536) return s;
      text.resize(size / sizeof(wchar_t) + 1);
    }
    return Status::SystemError(err::kHeaderNotFound);
  }

  std::unique_ptr<WinHttpCalls> calls_;
};

// WinHTTP's documented default, set so that no setting of the machine can
// raise it (Wine accepts it but does not enforce it).
constexpr DWORD kMaxResponseHeadBytes = 64 * 1024;

// Each limit through its own option as well: the options alone end a wait
// for a silent server under Wine, and the response's head has a time-out
// that WinHttpSetTimeouts does not set.
void SetTimeouts(HINTERNET request, const HttpLimits& limits) {
  // Sets the four limits through the one call and again through separate options; the
  // response-head time-out can only be set as an option.
  WinHttpSetTimeouts(request, static_cast<int>(limits.resolve_ms), static_cast<int>(limits.connect_ms),
                     static_cast<int>(limits.send_ms), static_cast<int>(limits.receive_ms));
  const struct {
    DWORD option, value;
  } options[] = {
      {WINHTTP_OPTION_RESOLVE_TIMEOUT, limits.resolve_ms},
      {WINHTTP_OPTION_CONNECT_TIMEOUT, limits.connect_ms},
      {WINHTTP_OPTION_SEND_TIMEOUT, limits.send_ms},
      {WINHTTP_OPTION_RECEIVE_TIMEOUT, limits.receive_ms},
      {WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, limits.receive_ms},
  };
  for (auto o : options) {
    DWORD value = o.value;
    WinHttpSetOption(request, o.option, &value, sizeof value);
  }
}

class WinHttpConnection : public HttpConnection {
 public:
  // Copies the host, port and credentials out of options, so every request can use them after the
  // caller's options are gone.
  WinHttpConnection(HINTERNET session, HINTERNET connection, const HttpConnectOptions& options, WinHttpPath path)
      : session_(session), connection_(connection), host_(options.host), port_(options.port), user_(options.user),
        password_(options.password), path_(path) {}
  // The connection is closed before the session it was opened from.
  ~WinHttpConnection() override {
    WinHttpCloseHandle(connection_);
    WinHttpCloseHandle(session_);
  }

  core::Result<std::unique_ptr<HttpRequest>> open_request(const HttpRequestOptions& options) override {
    // The accept types form a null-terminated list; this one allows any type.
    const wchar_t* any[] = {L"*/*", nullptr};
    HINTERNET request =
        WinHttpOpenRequest(connection_, options.verb.c_str(), options.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                           options.accept_any ? any : WINHTTP_DEFAULT_ACCEPT_TYPES,
                           options.secure ? WINHTTP_FLAG_SECURE : 0);
    if (!request) return FromWinHttp(GetLastError());
    SetTimeouts(request, options.limits);
    // The option needs a DWORD it can point to, so the constant is copied into one.
    DWORD head_cap = kMaxResponseHeadBytes;
    WinHttpSetOption(request, WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, &head_cap, sizeof head_cap);
    // A status of 300 or more is the caller's to judge, not a redirection to follow.
    DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof redirects);
    if (!options.keep_alive) {
      DWORD feature = WINHTTP_DISABLE_KEEP_ALIVE;
      WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature);
    }
    if (options.ignore_certificate_errors) {
      DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                    SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
      WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);  // outcome ignored
    }
    if (!user_.empty()) {
      WinHttpSetOption(request, WINHTTP_OPTION_USERNAME, const_cast<wchar_t*>(user_.c_str()),
                       static_cast<DWORD>(user_.size()));
      WinHttpSetOption(request, WINHTTP_OPTION_PASSWORD, const_cast<wchar_t*>(password_.c_str()),
                       static_cast<DWORD>(password_.size()));
    }
    // Plain builds the documented calls. Any other path builds the Wine calls, which also need the
    // host and port.
    auto calls = path_ == WinHttpPath::Plain ? MakePlainCalls(request)
                                             : MakeWineCalls(request, {host_, port_});
    if (!calls) return Status::SystemError(err::kOutOfHandles);  // and the handle is closed
    return std::unique_ptr<HttpRequest>(std::make_unique<WinHttpRequest>(std::move(calls)));
  }

 private:
  HINTERNET session_;
  HINTERNET connection_;
  std::wstring host_;
  uint16_t port_;
  std::wstring user_, password_;
  WinHttpPath path_;
};

}  // namespace

// make_unique throws rather than returning null, so only the Wine maker can trigger the null check
// in open_request.
std::unique_ptr<WinHttpCalls> MakePlainCalls(HINTERNET request) { return std::make_unique<PlainCalls>(request); }

namespace {

// The fragment names a place in the answer; it is never sent.
HttpUrl WithPathToSend(HttpUrl url) {
  // For example, "/a/b?x=1#top" becomes "/a/b?x=1", and an empty path becomes "/".
  if (size_t hash = url.path.find(L'#'); hash != std::wstring::npos) url.path.erase(hash);
  if (url.path.empty()) url.path = L"/";
  return url;
}

bool IsAddressCharacter(wchar_t c) {
  // Hex digits, colons and dots cover IPv6 literals and their embedded IPv4 form; any other
  // character, such as a zone suffix with %, is refused.
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F') || c == L':' || c == L'.';
}

// Wine's WinHttpCrackUrl takes "[" for the host of "http://[::1]:8080/x".
// The literal keeps its brackets: WinHttpConnect takes it so and writes the
// Host header right.
core::Result<HttpUrl> CrackBracketedHost(const std::wstring& url) {
  const size_t scheme_end = url.find(L"://");
  const size_t close = url.find(L']');
  if (scheme_end == std::wstring::npos || close == std::wstring::npos || close < scheme_end + 5)
    return Status::SystemError(err::kInvalidUrl);
  const std::wstring scheme = url.substr(0, scheme_end);
  HttpUrl result;
  if (_wcsicmp(scheme.c_str(), L"https") == 0) result.secure = true;
  else if (_wcsicmp(scheme.c_str(), L"http") != 0) return Status::SystemError(err::kUnrecognizedScheme);
  // Keeps both brackets: from index 7, the length 11 - 4 - 2 = 5 gives "[::1]".
  result.host = url.substr(scheme_end + 3, close - scheme_end - 2);
  if (!std::all_of(result.host.begin() + 1, result.host.end() - 1, IsAddressCharacter))
    return Status::SystemError(err::kInvalidUrl);
  size_t at = close + 1;
  result.port = result.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  if (at < url.size() && url[at] == L':') {
    unsigned long port = 0;
    size_t digits = 0;
    // At most six digits are read and anything over 65535 is refused. ":80800" fails here, and a
    // seventh digit fails the check after the loop.
    for (++at; at < url.size() && url[at] >= L'0' && url[at] <= L'9' && digits < 6; ++at, ++digits)
      port = port * 10 + (url[at] - L'0');
    if (digits == 0 || port == 0 || port > 65535) return Status::SystemError(err::kInvalidUrl);
    result.port = static_cast<uint16_t>(port);
  }
  if (at < url.size() && url[at] != L'/' && url[at] != L'?' && url[at] != L'#')
    return Status::SystemError(err::kInvalidUrl);
  result.path = url.substr(at);
  return result;
}

}  // namespace

core::Result<HttpUrl> WinHttpClient::crack_url(const std::wstring& url) {
  // At the end of the string, url[scheme_end + 3] reads std::wstring's terminating null, which is
  // not '['.
  if (const size_t scheme_end = url.find(L"://"); scheme_end != std::wstring::npos && url[scheme_end + 3] == L'[') {
    auto result = CrackBracketedHost(url);
    if (!result.ok()) return result;
    return WithPathToSend(std::move(result.value()));
  }
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // Lengths of -1 ask WinHttpCrackUrl to point each part into url rather than copy it out.
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = parts.dwSchemeLength =
      static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    DWORD code = GetLastError();
    return Status::SystemError(code == ERROR_WINHTTP_UNRECOGNIZED_SCHEME ? err::kUnrecognizedScheme
                                                                           : err::kInvalidUrl);
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return Status::SystemError(err::kUnrecognizedScheme);
  HttpUrl result;
  result.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  result.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  if (result.host.empty()) return Status::SystemError(err::kInvalidUrl);
  // nPort holds the scheme's default port when the URL names none.
  result.port = parts.nPort;
  result.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  // The extra info (query and fragment) is joined to the path; WithPathToSend then drops the
  // fragment.
  if (parts.lpszExtraInfo) result.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  return WithPathToSend(std::move(result));
}

core::Result<std::unique_ptr<HttpConnection>> WinHttpClient::connect(const HttpConnectOptions& options) {
  // A proxy bypass list is passed only with a named proxy; without a named proxy the machine's
  // default proxy setting applies.
  const bool named = !options.proxy.empty();
  HINTERNET session =
      WinHttpOpen(options.agent.c_str(), named ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                  named ? options.proxy.c_str() : WINHTTP_NO_PROXY_NAME,
                  named && !options.proxy_bypass.empty() ? options.proxy_bypass.c_str() : WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return FromWinHttp(GetLastError());
  HINTERNET connection = WinHttpConnect(session, options.host.c_str(), options.port, 0);
  if (!connection) {
    // The code is read before the session is closed, because closing it could replace the last
    // error.
    const DWORD code = GetLastError();
    WinHttpCloseHandle(session);
    return FromWinHttp(code);
  }
  return std::unique_ptr<HttpConnection>(std::make_unique<WinHttpConnection>(session, connection, options, path_));
}

std::wstring WinHttpClient::error_text(uint32_t code) {
  wchar_t buffer[256] = {};
  // Looks in winhttp.dll's messages and then the system's, without filling inserts. A message that
  // is unknown or longer than 256 characters gives a length of 0, which leads to the fallback
  // text.
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                GetModuleHandleW(L"winhttp.dll"), code, 0, buffer, 256, nullptr);
  const std::wstring text = core::WithoutTrailingLineBreaks(std::wstring(buffer, length));
  return text.empty() ? http_error_fallback_text(code) : text;
}

}  // namespace platform::win32
