#pragma once
// What the facts of "/STATUS" mean: one verdict per trigger, and the level
// of the whole that is also the exit code. Every renderer (the text, and
// any other) reads this one value, so the words and the code cannot differ.
#include <string>
#include <vector>

#include "backup/status_facts.h"

namespace backup {

enum class TriggerAnswer { Yes, No, CannotTell };

struct TriggerVerdict {
  TriggerAnswer answer = TriggerAnswer::Yes;
  std::vector<std::wstring> reasons;  // why not, or why it cannot tell; none for yes
};

// The levels of a monitoring check; each one's value is the exit code.
enum class StatusLevel { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

struct StatusVerdict {
  TriggerVerdict scheduled;
  TriggerVerdict requested;
  std::vector<std::wstring> warnings;  // worth a look although both triggers work
  StatusLevel level = StatusLevel::Ok;
};

// Neither trigger can run: CRITICAL; else one cannot tell: UNKNOWN; else one
// off, or a warning: WARNING; else OK.
StatusLevel LevelOf(const TriggerVerdict& scheduled, const TriggerVerdict& requested,
                    const std::vector<std::wstring>& warnings);
StatusVerdict Judge(const StatusFacts& facts);

int ExitCode(StatusLevel level);
// "OK", "WARNING", "CRITICAL" or "UNKNOWN".
std::wstring LevelName(StatusLevel level);

// The warnings of the access check alone, for this program's folder, as an
// install reports them.
std::vector<std::wstring> AccessWarnings();

}  // namespace backup
