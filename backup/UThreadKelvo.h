#pragma once
#include "backup/launch_worker.h"

namespace backup {

// Requested run: starts the backup program with "ok SERVICO KELVO";
// keeps no log.
class TThreadKelvo : public LaunchWorker {
 public:
  explicit TThreadKelvo(bool createSuspended) : LaunchWorker(createSuspended) {}
  ~TThreadKelvo() override { TerminateAndWait(); }

 protected:
  void Execute() override;
};

}  // namespace backup
