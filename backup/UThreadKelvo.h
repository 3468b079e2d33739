#pragma once
#include "backup/launch_worker.h"

namespace backup {

// Requested run: starts the backup program with "ok SERVICO KELVO";
// keeps no log.
class TThreadKelvo : public TLaunchWorker {
 public:
  explicit TThreadKelvo(bool createSuspended) : TLaunchWorker(createSuspended) {}
  ~TThreadKelvo() override { TerminateAndWait(); }

 protected:
  void Execute() override;
};

}  // namespace backup
