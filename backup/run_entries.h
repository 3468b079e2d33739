#pragma once
// The Application log's entries about runs ("RegistrarExecucoes"): fixed
// IDs with texts of their own in the executable's message table, so an
// event viewer shows them and monitoring can match the IDs. The table in
// app/messages.mc holds the same texts as RunEntryTexts().
#include <cstdint>
#include <string>
#include <vector>

namespace backup {

enum class RunTrigger { Scheduled, Requested, CatchUp, OnDemand };

inline constexpr uint32_t kScheduledRunStarted = 100;
inline constexpr uint32_t kRequestedRunStarted = 101;
inline constexpr uint32_t kCatchUpRunStarted = 102;
inline constexpr uint32_t kOnDemandRunStarted = 103;
inline constexpr uint32_t kProgramMissing = 110;
inline constexpr uint32_t kProgramNotStarted = 111;
inline constexpr uint32_t kProgramEnded = 120;
inline constexpr uint32_t kProgramEndedWithError = 121;
inline constexpr uint32_t kProgramNoLongerWatched = 122;

struct RunEntryText {
  uint32_t id;
  uint16_t type;        // information or warning
  const wchar_t* text;  // %1, %2 ... stand for the entry's strings
};

const std::vector<RunEntryText>& RunEntryTexts();
const RunEntryText& RunEntryTextOf(uint32_t id);

// The entry's text with its strings put in, as an event viewer shows it.
std::wstring RenderRunEntry(uint32_t id, const std::vector<std::wstring>& strings);

// The ID of the entry that tells of a run started by `trigger`.
uint32_t StartedEntryId(RunTrigger trigger);

// Text from the central server made safe for an entry: at most 256
// characters, no control characters.
std::wstring EntrySafe(const std::wstring& text);

}  // namespace backup
