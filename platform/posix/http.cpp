// platform/http.h on libcurl.
// HTTP through libcurl. A connection is one multi handle, whose connection
// cache carries keep-alive between requests; a request is collected and then
// performed in receive_response(), with the answer's body kept in memory up
// to the caller's cap.
#include "platform/posix/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/text.h"
#include "core/utf.h"

namespace platform::posix {

namespace {

using core::FailureKind;
using core::Status;
namespace err = http_error;

std::string Narrow(const std::wstring& text) { return core::ToUtf8(text); }

// Longest single wait for the network before curl's state is looked at
// again; not a limit of the exchange.
constexpr int kPollMs = 1000;

// The response head taken at most: WinHTTP's documented default.
constexpr size_t kMaxHeadBytes = 64 * 1024;

// Maps a curl result onto the seam's status. A timeout ends the exchange with DeadlinePassed, the
// two certificate cases carry their own FailureKind, and any code not listed becomes the generic
// connection error.
Status FromCurl(CURLcode code) {
  switch (code) {
    case CURLE_OK: return Status::Ok();
    case CURLE_OPERATION_TIMEDOUT: return http_exchange_ended(FailureKind::DeadlinePassed);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return Status::SystemError(err::kNameNotResolved);
    case CURLE_COULDNT_CONNECT: return Status::SystemError(err::kCannotConnect);
    case CURLE_PEER_FAILED_VERIFICATION:
      return Status::Failure(FailureKind::UnknownCertificateAuthority, err::kUnknownCertificateAuthority);
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CLIENTCERT:
      return Status::Failure(FailureKind::ClientCertificateNeeded, err::kClientCertificateNeeded);
    case CURLE_SSL_CONNECT_ERROR: return Status::SystemError(err::kSecureFailure);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL: return Status::SystemError(err::kInvalidServerResponse);
    case CURLE_OUT_OF_MEMORY: return Status::SystemError(err::kOutOfHandles);
    default: return Status::SystemError(err::kConnectionError);
  }
}

// A request runs on its connection's multi handle. add_header, send and write only collect lines
// and body, and nothing reaches the network until receive_response. After that, status, headers
// and body are all served from memory.
class CurlRequest : public HttpRequest {
 public:
  // curl_easy_init may return null. Configure then does nothing, and valid() lets open_request
  // refuse the request.
  CurlRequest(CURLM* multi, const HttpConnectOptions& connection, const HttpRequestOptions& options)
      : multi_(multi),
        easy_(curl_easy_init()),
        options_(options) {
    Configure(connection);
  }
  // The header list is freed first and then the easy handle. The multi handle belongs to the
  // connection and is not touched here.
  ~CurlRequest() override {
    curl_slist_free_all(headers_);
    if (easy_) curl_easy_cleanup(easy_);
  }

  bool valid() const { return easy_ != nullptr; }

  Status add_header(const std::wstring& line) override {
    std::string text = Narrow(line);
    // "Name:" alone would remove curl's own header; "Name;" sends it empty.
    if (!text.empty() && text.back() == ':') text.back() = ';';
    curl_slist* more = curl_slist_append(headers_, text.c_str());
    // When curl_slist_append fails, the old list is left intact, so headers_ is replaced only on
    // success.
    if (!more) return Status::SystemError(err::kOutOfHandles);
    headers_ = more;
    return Status::Ok();
  }

  // The body is collected and sent whole: curl announces its length itself.
  Status send(std::string_view first_piece, uint64_t) override {
    // send replaces any earlier body. The announced total length goes unused because the body is
    // sent whole.
    if (Status s = Aborted(); !s.ok()) return s;
    body_.assign(first_piece);
    return Status::Ok();
  }

  Status write(std::string_view piece) override {
    if (Status s = Aborted(); !s.ok()) return s;
    body_.append(piece);
    return Status::Ok();
  }

  // The body pointer is set here, not in send, because write may still have grown body_. curl does
  // not copy POSTFIELDS, so body_ must stay unchanged until Perform returns. Only POST passes a
  // body. The header list is attached last so lines added after construction go out too.
  Status receive_response() override {
    if (Status s = Aborted(); !s.ok()) return s;
    if (options_.verb == L"POST") {
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body_.data());
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    }
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    // received_ becomes true only after a successful exchange. Status, reason and header lookups
    // therefore report header-not-found after a failure.
    outcome_ = Perform();
    if (!outcome_.ok()) return outcome_;
    received_ = true;
    return Status::Ok();
  }

  core::Result<uint32_t> status_code() override {
    if (!received_) return Status::SystemError(err::kHeaderNotFound);
    return status_;
  }

  core::Result<std::wstring> status_text() override {
    if (!received_) return Status::SystemError(err::kHeaderNotFound);
    return status_text_;
  }

  // Names match ASCII case-insensitively, and the first matching header wins. Only the final
  // answer's headers are present, because OnHeader clears them at each status line.
  core::Result<std::wstring> header(const std::wstring& name) override {
    if (received_) {
      const std::string wanted = Narrow(name);
      for (const auto& [key, value] : response_headers_)
        if (core::SameTextAscii(core::FromUtf8(key), core::FromUtf8(wanted))) return core::FromUtf8(value);
    }
    return Status::SystemError(err::kHeaderNotFound);
  }

  core::Result<size_t> read(char* buffer, size_t size) override {
    if (Status s = Aborted(); !s.ok()) return s;
    // read_at_ walks through the kept body across successive calls. Once it reaches the end, read
    // returns 0.
    size_t n = std::min(size, response_.size() - read_at_);
    std::copy_n(response_.data() + read_at_, n, buffer);
    read_at_ += n;
    return n;
  }

  // Only the first abort's reason is stored, because the exchange from 0 can succeed just once.
  // curl_multi_wakeup interrupts a poll under way in Perform, so the abort is seen within one
  // round.
  void abort(FailureKind why) override {
    int expected = 0;
    abort_kind_.compare_exchange_strong(expected, static_cast<int>(why));
    curl_multi_wakeup(multi_);
  }

 private:
  void Configure(const HttpConnectOptions& connection) {
    if (!easy_) return;
    const std::string url = std::string(options_.secure ? "https://" : "http://") + Narrow(connection.host) + ":" +
                            std::to_string(connection.port) + Narrow(options_.path);
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    // Stops curl from using signals, which a process running several threads cannot share safely.
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // curl copies string options, so the temporaries from Narrow may end with each call.
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, Narrow(connection.agent).c_str());
    if (!connection.proxy.empty()) {
      curl_easy_setopt(easy_, CURLOPT_PROXY, Narrow(connection.proxy).c_str());
      curl_easy_setopt(easy_, CURLOPT_NOPROXY, Narrow(connection.proxy_bypass).c_str());
    }
    if (!connection.user.empty()) {
      curl_easy_setopt(easy_, CURLOPT_USERNAME, Narrow(connection.user).c_str());
      curl_easy_setopt(easy_, CURLOPT_PASSWORD, Narrow(connection.password).c_str());
      curl_easy_setopt(easy_, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }
    if (options_.verb == L"GET") curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    // The caller's header lines only: no Accept unless asked, no Expect.
    headers_ = curl_slist_append(headers_, options_.accept_any ? "Accept: */*" : "Accept:");
    headers_ = curl_slist_append(headers_, "Expect:");
    // Without keep-alive the server is asked to close, and curl does not return the connection to
    // the multi handle's cache.
    if (!options_.keep_alive) {
      headers_ = curl_slist_append(headers_, "Connection: close");
      curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
    }
    if (options_.ignore_certificate_errors) {
      curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 0L);
      curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    const HttpLimits& limits = options_.limits;
    // The connect timeout covers name lookup and connecting together: resolve 5000 plus connect
    // 10000 gives 15000 ms.
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.resolve_ms + limits.connect_ms));
    // Silence longer than the send or receive limit ends the exchange.
    const long idle_s = static_cast<long>((std::max(limits.send_ms, limits.receive_ms) + 999) / 1000);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, idle_s);
    // Both callbacks receive this request, which is heap-allocated by open_request and so stays at
    // one address while performed.
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlRequest::OnHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlRequest::OnBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  }

  // Zero means not aborted; any other value is the FailureKind given to the first abort.
  Status Aborted() const {
    int kind = abort_kind_.load();
    if (kind == 0) return Status::Ok();
    return http_exchange_ended(static_cast<FailureKind>(kind));
  }

  // Drives the easy handle until curl reports it done. Each round lets curl progress, drains
  // completion messages, checks for an abort and then polls. The handle is removed on every way
  // out, so the multi handle keeps its connection cache for the next request.
  Status Perform() {
    curl_multi_add_handle(multi_, easy_);
    CURLcode result = CURLE_OK;
    for (bool done = false; !done;) {
      int running = 0;
      curl_multi_perform(multi_, &running);
      int queued = 0;
      // Completion messages for any other easy handle are read and dropped.
      while (CURLMsg* message = curl_multi_info_read(multi_, &queued))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
          result = message->data.result;
          done = true;
        }
      if (done) break;
      if (Status s = Aborted(); !s.ok()) {
        curl_multi_remove_handle(multi_, easy_);
        return s;
      }
      // abort() wakes the poll; curl's own timers shorten it.
      curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr);
    }
    curl_multi_remove_handle(multi_, easy_);
    // OnBody returning 0 makes curl end with CURLE_WRITE_ERROR. When the cap caused it, the
    // exchange counts as a success holding body_cap + 1 bytes.
    if (result == CURLE_WRITE_ERROR && capped_) return Status::Ok();  // the caller refuses the size
    // Checked before the curl result, because refusing a head also makes curl fail with a code
    // FromCurl would only map to a generic error.
    if (head_refused_) return Status::SystemError(err::kInvalidServerResponse);
    return FromCurl(result);
  }

  // A status line without a reason phrase, or a head above WinHTTP's
  // default cap, is refused as WinHTTP refuses it.
  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* request = static_cast<CurlRequest*>(self);
    // head_bytes_ is never reset, so heads of interim answers and redirects count against the same
    // cap.
    request->head_bytes_ += size * count;
    if (request->head_bytes_ > kMaxHeadBytes) {
      request->head_refused_ = true;
      return 0;
    }
    const std::string line = core::WithoutTrailingLineBreaks(std::string(data, size * count));
    // rfind at position 0 tests whether the line starts with "HTTP/".
    if (line.rfind("HTTP/", 0) == 0) {  // a new answer (after 100 or a redirect)
      request->response_headers_.clear();
      size_t code_at = line.find(' ');
      size_t text_at = code_at == std::string::npos ? std::string::npos : line.find(' ', code_at + 1);
      // "HTTP/1.1 200" has no space after the code and is refused. "HTTP/1.1 200 OK" gives status
      // 200 and text "OK".
      if (text_at == std::string::npos) {
        request->head_refused_ = true;
        return 0;
      }
      request->status_ = code_at == std::string::npos ? 0 : std::strtoul(line.c_str() + code_at + 1, nullptr, 10);
      request->status_text_ = text_at == std::string::npos ? L"" : core::FromUtf8(line.substr(text_at + 1));
    } else if (size_t colon = line.find(':'); colon != std::string::npos) {
      size_t value_at = line.find_first_not_of(" \t", colon + 1);
      request->response_headers_.emplace_back(line.substr(0, colon),
                                              value_at == std::string::npos ? "" : line.substr(value_at));
    }
    return size * count;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* request = static_cast<CurlRequest*>(self);
    const size_t n = size * count;
    // room stays at zero once the body reaches the cap. With cap 100, 90 kept and a 25-byte piece,
    // room is 10, so 11 bytes are appended (101 in all), capped_ is set and 0 is returned.
    const size_t room = request->options_.body_cap - std::min(request->options_.body_cap, request->response_.size());
    if (n > room) {
      // Keep one byte past the cap so the caller sees the excess, then stop.
      request->response_.append(data, std::min(n, room + 1));
      request->capped_ = true;
      return 0;
    }
    request->response_.append(data, n);
    return n;
  }

  // Borrowed from the owning CurlConnection and never freed by the request.
  CURLM* multi_;
  CURL* easy_;
  HttpRequestOptions options_;
  curl_slist* headers_ = nullptr;
  std::string body_;
  // Written by abort and read by Aborted during Perform, hence atomic.
  std::atomic<int> abort_kind_{0};
  Status outcome_;
  bool received_ = false;
  bool capped_ = false;
  size_t head_bytes_ = 0;
  bool head_refused_ = false;
  uint32_t status_ = 0;
  std::wstring status_text_;
  std::vector<std::pair<std::string, std::string>> response_headers_;
  std::string response_;
  size_t read_at_ = 0;
};

// One multi handle per connection. Its requests use that handle without owning it, so they must
// not outlive the connection.
class CurlConnection : public HttpConnection {
 public:
  explicit CurlConnection(const HttpConnectOptions& options) : options_(options), multi_(curl_multi_init()) {}
  ~CurlConnection() override {
    if (multi_) curl_multi_cleanup(multi_);
  }
  bool valid() const { return multi_ != nullptr; }

  core::Result<std::unique_ptr<HttpRequest>> open_request(const HttpRequestOptions& options) override {
    auto request = std::make_unique<CurlRequest>(multi_, options_, options);
    if (!request->valid()) return Status::SystemError(err::kOutOfHandles);
    return std::unique_ptr<HttpRequest>(std::move(request));
  }

 private:
  HttpConnectOptions options_;
  CURLM* multi_;
};

// Part returns an empty string when curl has no such part, for example a URL without a query.
struct CurlUrl {
  CURLU* handle = curl_url();
  ~CurlUrl() { curl_url_cleanup(handle); }
  std::string Part(CURLUPart part, unsigned flags = 0) const {
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, flags) != CURLUE_OK) return "";
    std::string result = text;
    curl_free(text);
    return result;
  }
};

}  // namespace

// curl's global setup runs once for each CurlHttp object.
CurlHttp::CurlHttp() { curl_global_init(CURL_GLOBAL_DEFAULT); }

core::Result<HttpUrl> CurlHttp::crack_url(const std::wstring& url) {
  CurlUrl parsed;
  // Accepting any scheme lets an ftp URL, say, fail as an unrecognized scheme rather than as an
  // invalid URL.
  CURLUcode code = curl_url_set(parsed.handle, CURLUPART_URL, Narrow(url).c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) return Status::SystemError(err::kInvalidUrl);
  const std::wstring scheme = core::FromUtf8(parsed.Part(CURLUPART_SCHEME));
  HttpUrl result;
  if (core::SameTextAscii(scheme, L"https")) result.secure = true;
  else if (!core::SameTextAscii(scheme, L"http")) return Status::SystemError(err::kUnrecognizedScheme);
  result.host = core::FromUtf8(parsed.Part(CURLUPART_HOST));
  if (result.host.empty()) return Status::SystemError(err::kInvalidUrl);
  result.port = static_cast<uint16_t>(std::stoul(parsed.Part(CURLUPART_PORT, CURLU_DEFAULT_PORT)));
  std::string path = parsed.Part(CURLUPART_PATH);
  std::string query = parsed.Part(CURLUPART_QUERY);
  if (path.empty()) path = "/";
  if (!query.empty()) path += "?" + query;
  result.path = core::FromUtf8(path);
  return result;
}

core::Result<std::unique_ptr<HttpConnection>> CurlHttp::connect(const HttpConnectOptions& options) {
  auto connection = std::make_unique<CurlConnection>(options);
  if (!connection->valid()) return Status::SystemError(err::kOutOfHandles);
  return std::unique_ptr<HttpConnection>(std::move(connection));
}

std::wstring CurlHttp::error_text(uint32_t code) { return http_error_fallback_text(code); }

}  // namespace platform::posix
