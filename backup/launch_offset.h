#pragma once
// "AtrasoMaximo": each machine launches its scheduled runs at a fixed offset
// into the enabled hour, so a fleet does not reach its storage all at once.
//
// The offset comes from the computer's name alone, so it is the same every
// day and survives restarts and reinstalls. The name, in upper case, is
// split into a prefix and a trailing number of up to 9 digits (PC-017: "PC-"
// and 17; a name without one has 0). x = FNV-1a (64 bits, over the UTF-16
// code units of the prefix) + the number; u = x * 0x9E3779B97F4A7C15
// (modulo 2^64, Fibonacci hashing); the offset in seconds is the top 32 bits
// of u scaled to the range: ((u >> 32) * AtrasoMaximo * 60) >> 32. Names
// that differ only in their number (a fleet named PC-001 ... PC-999) fall
// on a golden-ratio sequence, as evenly as whole seconds allow; other names
// fall where the hash puts them, evenly only on average.
#include <cstdint>
#include <string>

#include "base/dates.h"

namespace backup {

inline constexpr int kMaxDelayLimitMinutes = 59;

// In [0, maxDelayMinutes * 60); 0 when the delay is 0.
uint32_t LaunchOffsetSeconds(const std::wstring& computerName, int maxDelayMinutes);

// A scheduled launch in the hour of `now` may come once `offsetSeconds`
// into that hour have passed. A start later than that launches at once.
bool ScheduledLaunchDue(base::TDateTime now, uint32_t offsetSeconds);

// A catch-up may come once `offsetSeconds` have passed since the start.
bool CatchUpDue(base::TDateTime now, base::TDateTime startedAt, uint32_t offsetSeconds);

}  // namespace backup
