/*
 * Parses a security descriptor string just far enough to list who, besides the system and
 * administrators, may send the service its user-defined controls. It finds the "D:" part and
 * checks its flags for a list that controls nothing. It then splits each parenthesised entry on
 * ";" into type, rights and trustee. The rights become a mask that is tested against the
 * user-defined-control bit and the generic bits that include it.
 */
#include "backup/status_control_access.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>

#include "core/text.h"

namespace backup {
namespace {

constexpr uint32_t kUserDefinedControl = 0x0100;
// For a service, generic execute maps to start, stop, pause and user-defined control.
constexpr uint32_t kGenericAll = 0x10000000, kGenericExecute = 0x20000000;
// An entry grants control when its mask holds any one of these bits.
constexpr uint32_t kGrantsControl = kUserDefinedControl | kGenericAll | kGenericExecute;

struct Entry {
  std::wstring type, rights, trustee;
};

// The two-letter rights that hold the user-defined-control bit, with the bit
// they stand for: CR itself, the generic ones, and file rights whose masks
// happen to hold 0x100.
uint32_t RightMask(const std::wstring& code) {
  static const struct {
    const wchar_t* code;
    uint32_t mask;
  } kRights[] = {{L"CR", kUserDefinedControl}, {L"GA", kGenericAll}, {L"GX", kGenericExecute},
                 {L"FA", 0x1F01FF},             {L"FW", 0x120116}};
  for (const auto& r : kRights)
    if (code == r.code) return r.mask;
  return 0;
}

// A rights field: two-letter codes, or one number ("0x100").
uint32_t MaskOf(const std::wstring& rights) {
  if (rights.size() > 2 && rights[0] == L'0' && (rights[1] == L'x' || rights[1] == L'X'))
    return static_cast<uint32_t>(std::wcstoul(rights.c_str() + 2, nullptr, 16));
  uint32_t mask = 0;
  // Codes are read in pairs from the start: "CRGX" gives CR, then GX. A trailing odd character is
  // ignored, and unknown codes add nothing.
  for (size_t i = 0; i + 1 < rights.size(); i += 2) mask |= RightMask(rights.substr(i, 2));
  return mask;
}

// The entries of the "D:" part, each "(type;flags;rights;object;inherited object;trustee)".
std::vector<Entry> DiscretionaryEntries(const std::wstring& sddl, size_t begin) {
  std::vector<Entry> entries;
  size_t at = sddl.find(L'(', begin);
  // The loop stops at the first character after an entry that is not "(", so a part that follows,
  // such as "S:", ends the list.
  while (at != std::wstring::npos && at < sddl.size() && sddl[at] == L'(') {
    const size_t close = sddl.find(L')', at);
    if (close == std::wstring::npos) break;
    std::vector<std::wstring> fields(1);
    for (wchar_t c : sddl.substr(at + 1, close - at - 1)) {
      if (c == L';') fields.emplace_back();
      else fields.back() += c;
    }
    // Entries with fewer than six fields are dropped. Type and rights are upper-cased so that
    // codes match in any case, while the trustee keeps its spelling.
    if (fields.size() >= 6) entries.push_back({core::UpperCaseAscii(fields[0]), core::UpperCaseAscii(fields[2]), fields[5]});
    at = close + 1;
  }
  return entries;
}

bool Trusted(const std::wstring& trustee) {
  const std::wstring t = core::UpperCaseAscii(trustee);
  // Both the short forms and the SIDs of the system and of administrators count.
  return t == L"SY" || t == L"BA" || t == L"S-1-5-18" || t == L"S-1-5-32-544";
}

std::wstring TrusteeName(const std::wstring& trustee) {
  static const struct {
    const wchar_t *code, *name;
  } kNames[] = {{L"IU", L"interactive users"}, {L"SU", L"service logon users"}, {L"AU", L"authenticated users"},
                {L"WD", L"everyone"},          {L"BU", L"users"},               {L"BG", L"guests"},
                {L"PU", L"power users"},       {L"NU", L"network logon users"}, {L"AN", L"anonymous logons"},
                {L"LS", L"the local service account"}, {L"NS", L"the network service account"}};
  for (const auto& n : kNames)
    if (core::UpperCaseAscii(trustee) == n.code) return n.name;
  return trustee;
}

}  // namespace

std::vector<std::wstring> OthersWhoMaySendControls(const std::wstring& sddl) {
  const size_t dacl = sddl.find(L"D:");
  if (dacl == std::wstring::npos) return {};
  const size_t first_entry = sddl.find(L'(', dacl);
  // The flags are the text between "D:" and the first "(", or everything after "D:" when no entry
  // follows.
  const std::wstring flags = sddl.substr(dacl + 2, first_entry == std::wstring::npos ? std::wstring::npos
                                                                                      : first_entry - dacl - 2);
  if (flags.find(L"NO_ACCESS_CONTROL") != std::wstring::npos) return {L"everyone (the service has no access list)"};
  std::vector<std::wstring> denied, others;
  for (const Entry& e : DiscretionaryEntries(sddl, dacl)) {
    if (!(MaskOf(e.rights) & kGrantsControl) || Trusted(e.trustee)) continue;
    const std::wstring name = TrusteeName(e.trustee);
    // A deny entry always adds its trustee to denied. An allow entry counts only when neither list
    // holds the name yet, so an earlier deny hides a later allow and repeated names appear once.
    // Other entry types are skipped.
    const bool seen = std::find(denied.begin(), denied.end(), name) != denied.end() ||
                      std::find(others.begin(), others.end(), name) != others.end();
    if (e.type == L"D") denied.push_back(name);
    else if ((e.type == L"A" || e.type == L"OA") && !seen) others.push_back(name);
  }
  return others;
}

}  // namespace backup
