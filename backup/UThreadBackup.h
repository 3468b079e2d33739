#pragma once
#include "backup/launch_worker.h"

namespace backup {

// Scheduled run: records the attempt in the run log and starts the backup
// program with "ok SERVICO".
class TThreadBackup : public LaunchWorker {
 public:
  explicit TThreadBackup(bool createSuspended) : LaunchWorker(createSuspended) {}
  ~TThreadBackup() override { TerminateAndWait(); }

 protected:
  void Execute() override;
};

}  // namespace backup
