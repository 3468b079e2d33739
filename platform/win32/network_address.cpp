// platform/network_address.h with Winsock's InetPtonW (RtlIpv6StringToAddress
// underneath), which refuses zones as a URL host must.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/network_address.h"

namespace platform {

bool is_ipv6_address(const std::wstring& text) {
  if (text.find(L'\0') != std::wstring::npos) return false;
  IN6_ADDR address{};
  return InetPtonW(AF_INET6, text.c_str(), &address) == 1;
}

}  // namespace platform
