#include "backup/server_host_rule.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "platform/network_address.h"

namespace backup {
namespace {

bool IsLetterOrDigit(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9'); }

// Labels of letters, digits, "-" and "_" (some Windows names carry one)
// between dots; an IPv4 address is one of these.
bool IsHostName(const std::wstring& text) {
  if (text.empty() || text.size() > 253) return false;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find(L'.', start);
    const std::wstring label = text.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == L'-' || label.back() == L'-') return false;
    for (wchar_t c : label)
      if (!IsLetterOrDigit(c) && c != L'-' && c != L'_') return false;
    if (dot == std::wstring::npos) return true;
    start = dot + 1;
  }
}

// The system's parser decides: a hand-made one let "..::" and "12345::"
// through, to fail at every poll.
bool IsIPv6Address(const std::wstring& text) { return text.size() <= 45 && platform::is_ipv6_address(text); }

}  // namespace

std::wstring UrlHost(const std::wstring& text) {
  if (IsHostName(text)) return text;
  if (IsIPv6Address(text)) return L"[" + text + L"]";
  if (text.size() > 2 && text.front() == L'[' && text.back() == L']' && IsIPv6Address(text.substr(1, text.size() - 2)))
    return text;
  throw core::Exception(core::Format(
      L"Invalid 'ServidorBackup': \"%s\" is not a host name or an address (no scheme, port or path)", {text}));
}

}  // namespace backup
