#pragma once
// The "/STATUS" report as text: the facts, then the verdict, both as given.
#include <string>

#include "backup/status_facts.h"
#include "backup/status_verdict.h"

namespace backup {

// Lines ended by "\n"; one fact per line, "Name: value", so that the report
// can be read by eye and searched by tools.
std::wstring RenderStatus(const StatusFacts& facts, const StatusVerdict& verdict);

// The closing lines alone: the level with its exit code, each trigger's
// answer with its reasons, the warnings.
std::wstring RenderVerdict(const StatusVerdict& verdict);

}  // namespace backup
