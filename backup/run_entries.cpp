/*
 * Holds the texts of the run entries in one table, built on first use, and looks them up by ID.
 * RenderRunEntry fills in a text's %1 to %9 as an event viewer would. StartedEntryId picks the
 * entry that announces a run from the run's trigger, and EntrySafe cuts and cleans server text
 * before it goes into an entry.
 */
#include "backup/run_entries.h"

#include <stdexcept>

#include "platform/event_log.h"

namespace backup {

namespace {

constexpr uint16_t kInformation = platform::kEventLogInformationType;
constexpr uint16_t kWarning = platform::kEventLogWarningType;
constexpr size_t kMaxServerText = 256;

}  // namespace

const std::vector<RunEntryText>& RunEntryTexts() {
  // This table is kept in step with the executable's message table, so a change to one text
  // belongs in both.
  static const std::vector<RunEntryText> texts = {
      {kScheduledRunStarted, kInformation, L"Scheduled backup run started: %1 (process %2)."},
      {kRequestedRunStarted, kInformation,
       L"Backup run requested by the central server started: %1 (process %2). Request: %3"},
      {kCatchUpRunStarted, kInformation, L"Catch-up backup run for the missed run of %3 started: %1 (process %2)."},
      {kOnDemandRunStarted, kInformation, L"Backup run started on demand (control 128): %1 (process %2)."},
      {kProgramMissing, kWarning, L"Arquivo n\u00E3o localizado: %1"},
      {kProgramNotStarted, kWarning, L"The backup program %1 could not be started: %2"},
      {kProgramEnded, kInformation, L"The backup program (process %1) ended with exit code %2 after %3 seconds."},
      {kProgramEndedWithError, kWarning,
       L"The backup program (process %1) ended with exit code %2 after %3 seconds."},
      {kProgramNoLongerWatched, kInformation,
       L"The backup program (process %1) is no longer watched: 16 later runs are. Its end will not be reported."},
  };
  return texts;
}

const RunEntryText& RunEntryTextOf(uint32_t id) {
  for (const RunEntryText& t : RunEntryTexts())
    if (t.id == id) return t;
  // An ID missing from the table is raised as an error rather than given an empty text.
  throw std::out_of_range("no run entry with this ID");
}

std::wstring RenderRunEntry(uint32_t id, const std::vector<std::wstring>& strings) {
  const std::wstring text = RunEntryTextOf(id).text;
  std::wstring rendered;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only %1 to %9 are placeholders; a '%' followed by anything else, or ending the text, is
    // copied as it is. Example: "exit code %2" with strings {"4711", "3"} becomes "exit code 3".
    if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] >= L'1' && text[i + 1] <= L'9') {
      const size_t n = static_cast<size_t>(text[i + 1] - L'1');
      // A placeholder without a string, such as %3 when two strings are given, renders as nothing.
      if (n < strings.size()) rendered += strings[n];
      // Skips the digit so it is not copied after its string.
      ++i;
      continue;
    }
    rendered += text[i];
  }
  return rendered;
}

uint32_t StartedEntryId(RunTrigger trigger) {
  switch (trigger) {
    case RunTrigger::Scheduled: return kScheduledRunStarted;
    case RunTrigger::Requested: return kRequestedRunStarted;
    case RunTrigger::CatchUp: return kCatchUpRunStarted;
    case RunTrigger::OnDemand: return kOnDemandRunStarted;
  }
  // Reached only by a value outside the four named triggers, which falls back to the scheduled
  // entry.
  return kScheduledRunStarted;
}

// '%' goes too: some viewers expand "%%n" inside a string a second time.
std::wstring EntrySafe(const std::wstring& text) {
  std::wstring safe;
  // The cut comes first, so at most kMaxServerText characters remain. Each control character, DEL
  // and '%' becomes one '?', so the length stays the same. Example: "a%1\n" becomes "a?1?".
  for (wchar_t c : text.substr(0, kMaxServerText)) safe += (c < 32 || c == 127 || c == L'%') ? L'?' : c;
  return safe;
}

}  // namespace backup
