#pragma once
#include "backup/backup_program.h"
#include "base/thread.h"

namespace backup {

// What both kinds of worker share: whether to keep a handle on the program
// they start, and what the start came to. The module sets the first before
// the worker starts and reads the second after it has ended.
class LaunchWorker : public base::TThread {
 public:
  using TThread::TThread;
  bool watch_program = false;
  LaunchOutcome outcome;
};

}  // namespace backup
