// The Wine workarounds of the WinHTTP client, all of them, each beside the
// Wine behaviour it answers and the test that pins it. They run only where
// ntdll exports wine_get_version: on Windows a request takes the plain path
// that WinHTTP documents (http.cpp), where closing the request handle ends a
// blocked call (its error 12017 is documented as an operation whose handle
// was closed before it completed) and the head-size option is enforced, so
// Windows pays for no extra thread, no memory sampling and no search of the
// process's handles, and nothing acts on sockets that WinHTTP owns. The
// price: what Windows runs is not what the end-to-end runs under Wine show.
// Both paths are built and tested under Wine
// (tests/unit/platform/win32/http_paths_test.cpp); what Wine cannot show of
// the plain path is marked there.
//
// 1. Closing the request handle does not end a blocked WinHTTP call, in the
//    synchronous and the asynchronous mode alike (Wine 8), nor its
//    connection: the calls that wait on the network run on a worker thread
//    of the request, and the caller stops waiting when abort() comes; the
//    worker, which owns its buffers, finishes on its own. Pinned by
//    Transport.HungAndDrippingServersEndAtTheDeadline and
//    Transport.CancelEndsTheExchangeInFlightAndLaterOnesUntilReset.
// 2. The head-size option (WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE) is
//    accepted but not enforced: Wine reads a head of any size into memory
//    as fast as a server sends it. A call during which the process grows by
//    32 MiB is ended as an unparsable answer. Pinned by
//    Transport.HeadDripAndFloodEndByTheDeadlineAndLeaveNothingBehind.
// 3. Shutting a socket down does not wake a receive already waiting on it:
//    the stranded call's connection is shut down and its I/O cancelled, so
//    the worker and the connection end within moments instead of whenever
//    the server likes. Pinned by the same head drip test (no connection and
//    no thread left behind).
// While a stranded call still holds a connection to a server, a new
// exchange with it waits (at most 3 s, and inside the caller's deadline and
// budget, which abort the wait) so that a hostile server cannot pile up
// threads. Pinned by WineHttpPath.AStrandedExchangesWaitCountsAgainstTheBudget.
#include "platform/win32/http.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <winhttp.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform::win32 {

WinHttpPath DefaultWinHttpPath() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const bool wine = ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  return wine ? WinHttpPath::WineWorkarounds : WinHttpPath::Plain;
}

namespace {

using core::FailureKind;
using core::Status;
namespace err = http_error;

// (2) No head and no 16 KiB read is anywhere near this growth.
constexpr size_t kMaxGrowthInOneCall = 32u * 1024u * 1024u;
constexpr auto kMemoryCheckEvery = std::chrono::milliseconds(50);

// A stranded call ends within moments once its connection is shut down.
constexpr uint32_t kStrandedWaitMs = 3000;

// Resident bytes (Wine reports no private bytes).
size_t WorkingSetBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.WorkingSetSize : 0;
}

// Both ends of one TCP connection, as WinHTTP reports them once connected.
struct Endpoints {
  bool remote_known = false, local_known = false;
  sockaddr_storage local{}, remote{};
};

bool SameAddress(const sockaddr_storage& a, const sockaddr_storage& b) {
  if (a.ss_family != b.ss_family) return false;
  if (a.ss_family == AF_INET) {
    const auto& x = reinterpret_cast<const sockaddr_in&>(a);
    const auto& y = reinterpret_cast<const sockaddr_in&>(b);
    return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
  }
  if (a.ss_family == AF_INET6) {
    const auto& x = reinterpret_cast<const sockaddr_in6&>(a);
    const auto& y = reinterpret_cast<const sockaddr_in6&>(b);
    return x.sin6_port == y.sin6_port && memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
  }
  return false;
}

// Whether `socket` (a handle of our own) is that very connection; with
// only the server's end known, any connection to the server.
bool IsConnection(SOCKET socket, const Endpoints& ends) {
  sockaddr_storage peer{}, self{};
  int peer_length = sizeof peer, self_length = sizeof self;
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) return false;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&self), &self_length) != 0) return false;
  return SameAddress(peer, ends.remote) && (!ends.local_known || SameAddress(self, ends.local));
}

// The handle values this process has, as the system lists them.
std::vector<UINT_PTR> OwnHandleValues() {
  struct Entry {  // SYSTEM_HANDLE_TABLE_ENTRY_INFO_EX
    void* object;
    ULONG_PTR process_id;
    ULONG_PTR value;
    ULONG access;
    USHORT creator_back_trace;
    USHORT type;
    ULONG attributes;
    ULONG reserved;
  };
  struct Table {  // SYSTEM_HANDLE_INFORMATION_EX
    ULONG_PTR count;
    ULONG_PTR reserved;
    Entry entries[1];
  };
  constexpr ULONG kExtendedHandleInformation = 64;
  constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
  using Query = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  std::vector<UINT_PTR> values;
  if (!query) return values;
  std::vector<unsigned char> buffer(1 << 16);
  LONG status = kInfoLengthMismatch;
  for (int attempt = 0; attempt < 8 && status == kInfoLengthMismatch; ++attempt) {
    ULONG needed = 0;
    status = query(kExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kInfoLengthMismatch) buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
  }
  if (status < 0) return values;
  const auto* table = reinterpret_cast<const Table*>(buffer.data());
  const size_t fits = (buffer.size() - offsetof(Table, entries)) / sizeof(Entry);
  const ULONG_PTR self = GetCurrentProcessId();
  for (size_t i = 0; i < std::min<size_t>(table->count, fits); ++i)
    if (table->entries[i].process_id == self) values.push_back(table->entries[i].value);
  return values;
}

// Whether two handles name one object (CompareObjectHandles, looked up as
// it is recent in Windows and in Wine).
bool SameObject(HANDLE a, HANDLE b) {
  using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
  static const auto compare = reinterpret_cast<Compare>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CompareObjectHandles")));
  return compare && compare(a, b);
}

// (3) WinHTTP does not hand out its sockets, so the handles the process
// has are searched for the one connection. A value is first duplicated,
// so that its object is held; it is acted on only when the value, checked
// as that connection, still names the object held, and only through the
// duplicate: a value closed and reused meanwhile by another thread is never
// touched. Runs on the caller's thread, under no lock.
void ShutDownConnection(const Endpoints& ends) {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started || !ends.remote_known) return;
  const HANDLE self = GetCurrentProcess();
  for (UINT_PTR value : OwnHandleValues()) {
    HANDLE held = nullptr;
    const HANDLE named = reinterpret_cast<HANDLE>(value);
    if (!DuplicateHandle(self, named, self, &held, 0, FALSE, DUPLICATE_SAME_ACCESS)) continue;
    if (IsConnection(reinterpret_cast<SOCKET>(named), ends) && SameObject(held, named)) {
      shutdown(reinterpret_cast<SOCKET>(held), SD_BOTH);
      CancelIoEx(held, nullptr);  // a shutdown alone does not wake a receive already waiting
    }
    CloseHandle(held);
  }
}

// The stranded calls by server. Every request holds it, so it outlives
// every worker, the detached ones at process exit included.
class StrandedCalls {
 public:
  static std::shared_ptr<StrandedCalls> Shared() {
    static const std::shared_ptr<StrandedCalls> shared = std::make_shared<StrandedCalls>();
    return shared;
  }
  void Add(const std::wstring& server) {
    std::lock_guard lock(mutex_);
    ++by_server_[server];
  }
  void Remove(const std::wstring& server) {
    std::lock_guard lock(mutex_);
    auto at = by_server_.find(server);
    if (at != by_server_.end() && --at->second <= 0) by_server_.erase(at);
    changed_.notify_all();
  }
  void Wake() {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
  enum class Waited { None, TimedOut, Aborted };
  Waited WaitUntilNone(const std::wstring& server, uint32_t wait_ms, const std::atomic<bool>& aborted) {
    std::unique_lock lock(mutex_);
    const bool ended = changed_.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] {
      return aborted.load() || by_server_.find(server) == by_server_.end();
    });
    if (aborted.load()) return Waited::Aborted;
    return ended ? Waited::None : Waited::TimedOut;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::wstring, int> by_server_;  // by "host:port"
};

// What a request shares with its worker thread, which may outlive it.
struct WorkerState {
  std::mutex mutex;
  std::condition_variable changed;
  HINTERNET handle = nullptr;
  std::atomic<bool> aborted{false};
  FailureKind closed_why = FailureKind::None;
  uint32_t closed_code = 0;  // the error number once closed, when not a time-out or cancel
  bool leaving = false;      // the request is gone
  std::wstring server;       // "host:port"
  uint16_t port = 0;
  std::shared_ptr<StrandedCalls> strands = StrandedCalls::Shared();
  Endpoints ends;            // its connection, once made
  bool stranded = false;     // its caller left while the worker waits
  WinHttpCalls::Call operation;  // posted, not yet taken
  bool running = false;      // the worker is inside a WinHTTP call
  bool finished = false;     // the last operation's outcome is ready
  BOOL succeeded = FALSE;
  DWORD error = 0;
  CallBuffers buffers;

  void CloseLocked(FailureKind why, uint32_t code = 0) {
    if (!handle) return;
    closed_why = why;
    closed_code = code;
    WinHttpCloseHandle(handle);
    handle = nullptr;
  }

  Status Closed() const {
    if (closed_code) return Status::Failure(closed_why, closed_code);
    return http_exchange_ended(closed_why);
  }

  // The caller leaves a worker inside WinHTTP: its connection is to be
  // ended (by the caller, once it holds no lock). The ends to look for.
  Endpoints StrandLocked() {
    if (!running || stranded) return {};
    stranded = true;
    strands->Add(server);
    return ends;
  }

  // Remembered when the connection is made, so that no name is resolved
  // again when it has to be found: the server's address as WinHTTP reaches
  // it, then both ends once the request is on its way.
  void RememberServer(const wchar_t* address) {
    sockaddr_storage remote{};
    auto& v4 = reinterpret_cast<sockaddr_in&>(remote);
    auto& v6 = reinterpret_cast<sockaddr_in6&>(remote);
    if (InetPtonW(AF_INET, address, &v4.sin_addr) == 1) {
      v4.sin_family = AF_INET;
      v4.sin_port = htons(port);
    } else if (InetPtonW(AF_INET6, address, &v6.sin6_addr) == 1) {
      v6.sin6_family = AF_INET6;
      v6.sin6_port = htons(port);
    } else {
      return;
    }
    std::lock_guard lock(mutex);
    ends.remote = remote;
    ends.remote_known = true;
  }

  void RememberEnds(HINTERNET h) {
    WINHTTP_CONNECTION_INFO info{};
    info.cbSize = sizeof info;
    DWORD size = sizeof info;
    if (!WinHttpQueryOption(h, WINHTTP_OPTION_CONNECTION_INFO, &info, &size)) return;
    std::lock_guard lock(mutex);
    ends.local = info.LocalAddress;
    ends.remote = info.RemoteAddress;
    ends.local_known = ends.remote_known = true;
  }

  static void CALLBACK OnStatus(HINTERNET h, DWORD_PTR context, DWORD status, void* information, DWORD) {
    auto* self = reinterpret_cast<WorkerState*>(context);
    if (!self) return;
    if (status == WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER && information)
      self->RememberServer(static_cast<const wchar_t*>(information));
    else if (status == WINHTTP_CALLBACK_STATUS_REQUEST_SENT)
      self->RememberEnds(h);
  }

  static void Work(std::shared_ptr<WorkerState> self) {
    std::unique_lock lock(self->mutex);
    for (;;) {
      self->changed.wait(lock, [&] { return self->operation || self->leaving; });
      if (!self->operation) break;
      auto operation = std::move(self->operation);
      self->operation = nullptr;
      HINTERNET h = self->handle;
      self->running = true;
      lock.unlock();
      BOOL ok = h ? operation(h, self->buffers) : FALSE;
      DWORD error = ok ? 0 : GetLastError();
      lock.lock();
      self->running = false;
      if (self->stranded) {
        self->stranded = false;
        self->strands->Remove(self->server);
      }
      self->succeeded = ok;
      self->error = error;
      self->finished = true;
      self->changed.notify_all();
    }
    self->CloseLocked(FailureKind::Cancelled);
  }
};

class WineCalls : public WinHttpCalls {
 public:
  explicit WineCalls(std::shared_ptr<WorkerState> state) : state_(std::move(state)) {}

  ~WineCalls() override {
    Endpoints stranded;
    {
      std::lock_guard lock(state_->mutex);
      state_->leaving = true;
      if (!state_->running) state_->CloseLocked(FailureKind::Cancelled);  // else the worker closes it when back
      stranded = state_->StrandLocked();
      state_->changed.notify_all();
    }
    ShutDownConnection(stranded);
  }

  Status quick(const std::function<BOOL(HINTERNET)>& call) override {
    std::lock_guard lock(state_->mutex);
    if (!state_->handle) return state_->Closed();
    if (call(state_->handle)) return Status::Ok();
    return FromWinHttp(GetLastError());
  }

  Status wait(std::string_view out, Call call) override {
    if (Status s = WaitForStrandedCalls(); !s.ok()) return s;
    Endpoints stranded;
    Status outcome;
    {
      std::unique_lock lock(state_->mutex);
      if (!state_->handle) return state_->Closed();
      state_->buffers.out.assign(out);
      state_->buffers.count = 0;
      state_->finished = false;
      state_->operation = std::move(call);
      state_->changed.notify_all();
      const size_t memory_before = WorkingSetBytes();
      while (!state_->changed.wait_for(lock, kMemoryCheckEvery,
                                       [&] { return state_->finished || !state_->handle; })) {
        if (WorkingSetBytes() > memory_before + kMaxGrowthInOneCall) {
          state_->CloseLocked(FailureKind::System, err::kInvalidServerResponse);
          break;
        }
      }
      if (state_->handle) {
        outcome = state_->succeeded ? Status::Ok() : FromWinHttp(state_->error);
      } else {
        stranded = state_->StrandLocked();
        outcome = state_->Closed();
      }
    }
    ShutDownConnection(stranded);
    return outcome;
  }

  const CallBuffers& buffers() const override { return state_->buffers; }

  void abort(FailureKind why, uint32_t code) override {
    {
      std::lock_guard lock(state_->mutex);
      state_->aborted = true;
      state_->CloseLocked(why, code);
      state_->changed.notify_all();
    }
    state_->strands->Wake();
  }

 private:
  // No second exchange with a server while a stranded call still holds a
  // connection to it; the wait ends with the caller's deadline or cancel.
  Status WaitForStrandedCalls() {
    if (waited_) return Status::Ok();
    waited_ = true;
    switch (state_->strands->WaitUntilNone(state_->server, kStrandedWaitMs, state_->aborted)) {
      case StrandedCalls::Waited::None: return Status::Ok();
      case StrandedCalls::Waited::TimedOut: return http_exchange_ended(FailureKind::DeadlinePassed);
      case StrandedCalls::Waited::Aborted: break;
    }
    std::lock_guard lock(state_->mutex);
    return state_->Closed();
  }

  std::shared_ptr<WorkerState> state_;
  bool waited_ = false;
};

}  // namespace

std::unique_ptr<WinHttpCalls> MakeWineCalls(HINTERNET request, const WinHttpTarget& target) {
  auto state = std::make_shared<WorkerState>();
  state->handle = request;
  state->server = target.host + L":" + std::to_wstring(target.port);
  state->port = target.port;
  // Called on the worker, inside its calls, in the synchronous mode too.
  const DWORD_PTR context = reinterpret_cast<DWORD_PTR>(state.get());
  WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, const_cast<DWORD_PTR*>(&context), sizeof context);
  WinHttpSetStatusCallback(request, &WorkerState::OnStatus,
                           WINHTTP_CALLBACK_FLAG_CONNECT_TO_SERVER | WINHTTP_CALLBACK_FLAG_SEND_REQUEST, 0);
  try {
    std::thread(WorkerState::Work, state).detach();
  } catch (const std::system_error&) {
    state->CloseLocked(FailureKind::Cancelled);  // the handle is ours alone: nothing may leak
    return nullptr;
  }
  return std::make_unique<WineCalls>(std::move(state));
}

}  // namespace platform::win32
