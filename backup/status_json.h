#pragma once
// The "/STATUS" report as one JSON object, for monitoring agents: the same
// facts and the same verdict as the text. The fields are listed in the
// README; a change that would break a reader raises kStatusJsonVersion.
#include <string>

#include "backup/status_facts.h"
#include "backup/status_verdict.h"

namespace backup {

inline constexpr int kStatusJsonVersion = 1;

// One line, ended by "\n".
std::wstring RenderStatusJson(const StatusFacts& facts, const StatusVerdict& verdict);

}  // namespace backup
