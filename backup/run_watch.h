#pragma once
// Follows the backup programs the service started, for the run entries:
// tells of each start, and of each end that the 10-second tick finds
// without waiting. Lives on the service thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "backup/backup_program.h"
#include "backup/run_entries.h"

namespace backup {

// Writes one entry: its type, ID and strings.
using WriteRunEntry = std::function<void(uint16_t type, uint32_t id, const std::vector<std::wstring>& strings)>;

class RunWatch {
 public:
  // More would hold handles without end when the program never ends.
  static constexpr size_t kMaxWatched = 16;

  explicit RunWatch(WriteRunEntry write) : write_(std::move(write)) {}
  ~RunWatch() { LetAllGo(); }
  RunWatch(const RunWatch&) = delete;
  RunWatch& operator=(const RunWatch&) = delete;

  // The entry for a worker's start; takes over its handle. `detail` is the
  // request or the hour a catch-up makes up; unused for the other triggers.
  void Launched(RunTrigger trigger, const std::wstring& detail, const LaunchOutcome& outcome);
  // An entry for every watched program that has ended; never waits.
  void LookAtRunning();
  // Lets every handle go without an entry: the service stops.
  void LetAllGo();
  size_t Watched() const { return watched_.size(); }

 private:
  struct Program {
    platform::ProgramHandle handle;
    uint32_t process_id;
    uint64_t started_ms;
  };
  void LetGo(const Program& program);

  WriteRunEntry write_;
  std::deque<Program> watched_;  // oldest first
};

}  // namespace backup
