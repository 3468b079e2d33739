#pragma once
// The one rule for "ServidorBackup": the service applies it at each start,
// "/CHECK" applies it to a value before anyone stores it, and so does the
// package before it changes anything.
#include <string>

namespace backup {

// A host name or an address as a URL needs it (an IPv6 address in
// brackets); raises "Invalid 'ServidorBackup': ..." for anything else, a
// scheme, a port or a path among them.
std::wstring UrlHost(const std::wstring& text);

}  // namespace backup
