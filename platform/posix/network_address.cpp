// platform/network_address.h with the C library's inet_pton.
#include "platform/network_address.h"

#include <arpa/inet.h>

#include "core/utf.h"

namespace platform {

bool is_ipv6_address(const std::wstring& text) {
  for (wchar_t c : text)
    if (c == 0 || c > 0x7F) return false;
  in6_addr address{};
  return inet_pton(AF_INET6, core::ToUtf8(text).c_str(), &address) == 1;
}

}  // namespace platform
