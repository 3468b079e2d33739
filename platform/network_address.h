#pragma once
// Addresses as the system's own parser reads them, so a setting is accepted
// exactly when the system could connect to it.
#include <string>

namespace platform {

// A numeric IPv6 address without a zone; the system decides.
bool is_ipv6_address(const std::wstring& text);

}  // namespace platform
