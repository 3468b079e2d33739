/*
 * Keeps the handles of the backup programs the service started and writes their run entries.
 * Launched writes the entry for a start, a missing program or a failed start, and queues a started
 * program's handle. LookAtRunning asks each queued handle for an exit code without waiting, and
 * writes an end entry for each program that has ended. The queue holds at most kMaxWatched
 * handles, and every handle leaves it through LetGo, which releases it.
 */
#include "backup/run_watch.h"

#include "platform/clock.h"
#include "platform/host.h"

namespace backup {

namespace {

uint64_t MonotonicMs() { return platform::host().clock->monotonic_ms(); }

// Process ID 0 is written as "unknown".
std::wstring ProcessIdText(uint32_t id) { return id ? std::to_wstring(id) : L"unknown"; }

}  // namespace

void RunWatch::Launched(RunTrigger trigger, const std::wstring& detail, const LaunchOutcome& outcome) {
  using Kind = LaunchOutcome::Kind;
  const RunEntryText& missing = RunEntryTextOf(kProgramMissing);
  const RunEntryText& failed = RunEntryTextOf(kProgramNotStarted);
  switch (outcome.kind) {
    case Kind::NotRun: return;
    case Kind::Missing: write_(missing.type, missing.id, {outcome.program}); return;
    case Kind::Failed: write_(failed.type, failed.id, {outcome.program, outcome.failure}); return;
    case Kind::Started: break;
  }
  const RunEntryText& started = RunEntryTextOf(StartedEntryId(trigger));
  std::vector<std::wstring> strings{outcome.program, ProcessIdText(outcome.started.process_id)};
  // Only the requested and catch-up texts have a %3; the other triggers pass two strings.
  if (trigger == RunTrigger::Requested || trigger == RunTrigger::CatchUp) strings.push_back(detail);
  write_(started.type, started.id, strings);
  // A start without a handle is announced but not queued, so no end entry follows for it.
  if (!outcome.started.handle) return;
  watched_.push_back({outcome.started.handle, outcome.started.process_id, outcome.started_ms});
  // Example: the 17th queued handle pushes out the first, leaving 16, with an entry for the one
  // dropped.
  if (watched_.size() <= kMaxWatched) return;
  const Program oldest = watched_.front();
  watched_.pop_front();
  const RunEntryText& dropped = RunEntryTextOf(kProgramNoLongerWatched);
  write_(dropped.type, dropped.id, {ProcessIdText(oldest.process_id)});
  LetGo(oldest);
}

// A handle the system no longer answers for is let go without an entry:
// nothing true could be said about how the program ended.
void RunWatch::LookAtRunning() {
  for (auto it = watched_.begin(); it != watched_.end();) {
    const core::Result<std::optional<uint32_t>> code = platform::host().shell->program_exit_code(it->handle);
    // An ok result with no exit code means the program still runs, so it stays queued.
    if (code.ok() && !code.value()) {
      ++it;
      continue;
    }
    if (code.ok()) {
      const RunEntryText& ended = RunEntryTextOf(*code.value() == 0 ? kProgramEnded : kProgramEndedWithError);
      // The time comes from the monotonic clock, so a clock change during the run does not alter
      // it; 90500 ms is written as 90 seconds.
      const uint64_t ran_ms = MonotonicMs() - it->started_ms;
      write_(ended.type, ended.id,
             {ProcessIdText(it->process_id), std::to_wstring(*code.value()), std::to_wstring(ran_ms / 1000)});
    }
    LetGo(*it);
    // erase returns the next element, so the loop goes on without skipping one.
    it = watched_.erase(it);
  }
}

void RunWatch::LetAllGo() {
  // No entries are written here, because nothing is known yet of how these programs ended.
  for (const Program& program : watched_) LetGo(program);
  watched_.clear();
}

void RunWatch::LetGo(const Program& program) { platform::host().shell->release_program(program.handle); }

}  // namespace backup
