/*
 * Computes a machine's fixed launch offset from its name and decides whether a scheduled launch or
 * a catch-up is due. Both checks take that offset, and a zero offset makes both due at once.
 */
#include "backup/launch_offset.h"

#include <cmath>

namespace backup {

namespace {

constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr uint64_t kGoldenRatio64 = 0x9E3779B97F4A7C15ull;
constexpr size_t kMaxNumberDigits = 9;

wchar_t UpperAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

uint64_t Fnv1a(const std::wstring& text) {
  uint64_t hash = kFnvOffsetBasis;
  for (wchar_t c : text) {
    hash ^= static_cast<uint16_t>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

}  // namespace

uint32_t LaunchOffsetSeconds(const std::wstring& computerName, int maxDelayMinutes) {
  if (maxDelayMinutes <= 0) return 0;
  std::wstring name;
  for (wchar_t c : computerName) name += UpperAscii(c);
  size_t split = name.size();
  while (split > 0 && IsDigit(name[split - 1]) && name.size() - split < kMaxNumberDigits) --split;
  uint64_t number = 0;
  for (size_t i = split; i < name.size(); ++i) number = number * 10 + static_cast<uint64_t>(name[i] - L'0');
  const uint64_t mixed = (Fnv1a(name.substr(0, split)) + number) * kGoldenRatio64;
  const uint64_t range = static_cast<uint64_t>(maxDelayMinutes) * 60;
  // The top 32 bits of mixed act as a fraction of 2^32 scaled to the range, so the result stays
  // below it. A top half of 2^31 with a 10-minute delay gives (2^31 * 600) >> 32 = 300 seconds.
  return static_cast<uint32_t>(((mixed >> 32) * range) >> 32);
}

bool ScheduledLaunchDue(base::TDateTime now, uint32_t offsetSeconds) {
  if (offsetSeconds == 0) return true;
  const platform::LocalTime t = base::DecodeDateTime(now);
  // Seconds into the current hour. With an offset of 300, 10:04:59 gives 299 and waits, while
  // 10:05:00 gives 300 and is due.
  return static_cast<uint32_t>(t.minute) * 60 + t.second >= offsetSeconds;
}

bool CatchUpDue(base::TDateTime now, base::TDateTime startedAt, uint32_t offsetSeconds) {
  if (offsetSeconds == 0) return true;
  // In whole milliseconds: day fractions of two readings do not add up exactly.
  const long long elapsed_ms = std::llround((now - startedAt) * 86'400'000.0);
  // The difference is in days. Half an hour is about 0.0208333 days, which rounds to 1,800,000 ms,
  // so it is due for any offset up to 1800 seconds.
  return elapsed_ms >= static_cast<long long>(offsetSeconds) * 1000;
}

}  // namespace backup
