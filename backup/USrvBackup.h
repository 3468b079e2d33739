#pragma once
// The service itself: starts the backup program at the scheduled hours and
// whenever the central web service asks, one worker at a time.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "backup/UThreadBackup.h"
#include "backup/UThreadKelvo.h"
#include "backup/run_watch.h"
#include "service/service.h"
#include "soap/http_rio.h"
#include "event_loop/timer.h"

namespace backup {

inline constexpr wchar_t kServiceName[] = L"TavSrvBackup";
inline constexpr wchar_t kServiceDisplayName[] = L"TAV Servi\u00E7o de Backup";
// What the services console shows for the installed service.
inline constexpr wchar_t kServiceDescription[] = L"TAV Backup - v1.00";
// The installed service's access list: as Windows gives a service, but
// interactive and service logons may not send user-defined controls (CR):
// only administrators and the system may ask for a run.
inline constexpr wchar_t kServiceAccessList[] =
    L"D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)(A;;CCLCSWLORC;;;IU)(A;;CCLCSWLORC;;;SU)";
// The control code that starts one scheduled-kind run at once ("run now").
inline constexpr uint32_t kRunNowControl = 128;

// Gives the installed service its description; raises when it cannot.
using TDescribeService = std::function<void(const std::wstring& ServiceName, const std::wstring& Description)>;

class TTavSrvBackup : public service::TService {
 public:
  // Becomes the module that the control entry point reaches. Both timers
  // are armed at once, on the calling thread.
  explicit TTavSrvBackup(service::IServiceApplication* application = nullptr);
  ~TTavSrvBackup() override;

  platform::ServiceController GetServiceController() override;

  void ServiceStart(service::TService* Sender, bool& Started);
  void ServiceStop(service::TService* Sender, bool& Stopped);
  void ServiceShutdown(service::TService* Sender);
  void ServicePause(service::TService* Sender, bool& Paused);
  void ServiceContinue(service::TService* Sender, bool& Continued);
  void ServiceExecute(service::TService* Sender);
  void ServiceAfterInstall(service::TService* Sender);
  void TimerTimer(core::TComponent* Sender);
  void TimerWebTimer(core::TComponent* Sender);

  // True when a worker ran to its end; each blocks until then.
  bool RunScheduledBackup();
  bool RunKelvoBackup();
  // The same, told the request that asked for it (for the run entries).
  bool RunRequestedBackup(const std::wstring& request);
  // A scheduled-kind run the control code asked for; marks no hour.
  bool RunBackupNow();
  bool StartBackupThread(int32_t Priority);
  bool StopBackupThread();
  bool StartKelvoThread(int32_t Priority);
  bool StopKelvoThread();
  void CheckKelvoRequest();
  // The WSDL location drops the service and port names; they come back.
  void PointHTTPRIOAt(const std::wstring& host);

  event_loop::TTimer Timer;
  event_loop::TTimer TimerWeb;
  soap::THTTPRIO HTTPRIO;

 protected:
  bool HandleCustomControl(uint32_t CtrlCode) override;

 private:
  static void Controller(uint32_t CtrlCode);
  bool OnServiceThread() const;
  // A launch of either kind: start the worker, wait for it, dispose of it;
  // with RecordRuns, the entry for its start tells what `trigger` it was.
  bool Launch(bool (TTavSrvBackup::*start)(int32_t), bool (TTavSrvBackup::*stop)(), RunTrigger trigger,
              const std::wstring& detail);
  // The run entries' writer and the programs they follow.
  RunWatch runs_;
  // What the latest worker's start came to, taken when it ended.
  LaunchOutcome last_launch_;

  int32_t fSPri = 0;
  int32_t fTPri = 0;

 public:
  size_t WatchedPrograms() const { return runs_.Watched(); }

 public:
  std::unique_ptr<TThreadBackup> THRBackup;
  std::unique_ptr<TThreadKelvo> THRKelvo;

  // How ServiceAfterInstall gives the installed service its description;
  // the executable wires it to the control manager (app/). Required: an
  // installation without it fails rather than leave the description out.
  TDescribeService DescribeService;
};

// The module the control entry point reaches, or null when there is none.
TTavSrvBackup* TavSrvBackup();

}  // namespace backup
