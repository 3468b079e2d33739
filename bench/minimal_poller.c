/* The floor for the service's request poll: a C service with one timer on a
 * message-only window that does on the wire what a poll does and nothing
 * else. At the first poll it fetches the WSDL; then, at every poll, it posts
 * the two calls with the very bodies the service sends, through WinHTTP on
 * one kept connection, and reads each answer to its end without looking at
 * it. Installed beside the service in the same prefix, against the same
 * central server, its memory and CPU are what this work costs at least.
 *
 * Command line (the service's binary path): minimal_poller.exe HOST [MS]
 * HOST is the central server's numeric address (port 5660, as the service),
 * MS the poll period, 60000 unless given. */
#include <windows.h>
#include <winhttp.h>

#include <stdlib.h>

#include "poll_bodies.h" /* generated from the service's golden request files */

#define SERVER_PORT 5660
#define TIME_OUT_MS 30000

/* Tells the central server's log this poller's calls from the service's. */
static const wchar_t kAgent[] = L"TavMinimalPoller";
static const wchar_t kWsdlPath[] = L"/VostraniKelvoP/Kelvo.dll/wsdl/IcoKelvo";
static const wchar_t kSoapPath[] = L"/VostraniKelvoP/Kelvo.dll/soap/IcoKelvo";
static const wchar_t kContentType[] = L"Content-Type: text/xml; charset=\"utf-8\"";

static SERVICE_STATUS_HANDLE status_handle;
static HANDLE stop_event;
static wchar_t server_host[64] = L"127.0.0.1";
static UINT period_ms = 60000;
static HINTERNET session, connection;
static BOOL wsdl_fetched;

static void report(DWORD state) {
  SERVICE_STATUS status = {0};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  SetServiceStatus(status_handle, &status);
}

static DWORD WINAPI on_control(DWORD code, DWORD type, LPVOID data, LPVOID context) {
  (void)type, (void)data, (void)context;
  if (code == SERVICE_CONTROL_STOP || code == SERVICE_CONTROL_SHUTDOWN) {
    report(SERVICE_STOP_PENDING);
    SetEvent(stop_event);
  }
  return NO_ERROR;
}

/* One exchange on the kept connection; the answer is read and dropped. */
static void exchange(const wchar_t* verb, const wchar_t* path, const wchar_t* action, const char* body) {
  static char answer[16384];
  HINTERNET request = WinHttpOpenRequest(connection, verb, path, NULL, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
  DWORD length = body ? (DWORD)strlen(body) : 0, got = 0;
  if (!request) return;
  WinHttpSetTimeouts(request, TIME_OUT_MS, TIME_OUT_MS, TIME_OUT_MS, TIME_OUT_MS);
  if (action) {
    WinHttpAddRequestHeaders(request, action, (DWORD)-1L, WINHTTP_ADDREQ_FLAG_ADD);
    WinHttpAddRequestHeaders(request, kContentType, (DWORD)-1L, WINHTTP_ADDREQ_FLAG_ADD);
  }
  if (WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, (LPVOID)body, length, length, 0) &&
      WinHttpReceiveResponse(request, NULL)) {
    while (WinHttpReadData(request, answer, sizeof answer, &got) && got > 0) {
    }
  }
  WinHttpCloseHandle(request);
}

static void poll(void) {
  if (!connection) return;
  if (!wsdl_fetched) {
    exchange(L"GET", kWsdlPath, NULL, NULL);
    wsdl_fetched = TRUE;
  }
  exchange(L"POST", kSoapPath, L"SOAPAction: \"urn:coKelvoIntf-IcoKelvo#TestaConexao\"", kTestaConexaoBody);
  exchange(L"POST", kSoapPath, L"SOAPAction: \"urn:coKelvoIntf-IcoKelvo#BuscaSolic\"", kBuscaSolicBody);
}

/* Polls on the window's timer until the stop. */
static void run_until_stop(void) {
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
  SetTimer(window, 1, period_ms, NULL);
  while (MsgWaitForMultipleObjects(1, &stop_event, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
    MSG message;
    while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE))
      if (message.message == WM_TIMER) poll();
  }
  DestroyWindow(window);
}

static void WINAPI service_main(DWORD argc, LPWSTR* argv) {
  (void)argc;
  status_handle = RegisterServiceCtrlHandlerExW(argv[0], on_control, NULL);
  if (!status_handle) return;
  stop_event = CreateEventW(NULL, TRUE, FALSE, NULL);
  session = WinHttpOpen(kAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (session) connection = WinHttpConnect(session, server_host, SERVER_PORT, 0);
  report(SERVICE_RUNNING);
  run_until_stop();
  if (connection) WinHttpCloseHandle(connection);
  if (session) WinHttpCloseHandle(session);
  report(SERVICE_STOPPED);
}

int main(int argc, char** argv) {
  SERVICE_TABLE_ENTRYW table[] = {{L"", service_main}, {NULL, NULL}};
  if (argc > 1) MultiByteToWideChar(CP_ACP, 0, argv[1], -1, server_host, 64);
  if (argc > 2 && atoi(argv[2]) > 0) period_ms = (UINT)atoi(argv[2]);
  return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
