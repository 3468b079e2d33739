#pragma once
// Who an installed service's access list lets send it the control codes it
// defines (128, "run now", among them) besides the system and administrators.
#include <string>
#include <vector>

namespace backup {

// The principals of `sddl` (a discretionary list in the security descriptor
// string format) granted the user-defined-control right, by itself or
// through a generic or file right that holds it, and not denied it by an
// earlier entry. Well-known ones by name ("interactive users"), others as
// written. A list that controls nothing lets everyone.
std::vector<std::wstring> OthersWhoMaySendControls(const std::wstring& sddl);

}  // namespace backup
