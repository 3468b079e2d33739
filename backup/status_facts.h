#pragma once
// What "/STATUS" looks at: the facts that decide whether the service will
// launch the backup program, gathered through the code the service itself
// runs, without changing, creating or launching anything. Plain data: the
// verdict and every renderer read it alike.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backup/schedule_hours.h"
#include "backup/web_service_location.h"
#include "base/dates.h"
#include "core/status.h"
#include "platform/service_database.h"

namespace backup {

struct ServiceFacts {
  core::Status query;  // the control manager could not be asked
  bool installed = false;
  platform::ServiceState state;
  // The installed service's access list; none when not installed.
  std::optional<core::Result<std::wstring>> access_list;
};

// The folder the service runs from: that of the executable its registration
// names, or this program's own when the service is not installed.
struct FolderFacts {
  std::wstring folder;            // ending with its separator; empty when unknown
  std::wstring program;           // the service's executable
  bool own = false;               // this program's folder: the service is not installed
  bool this_program = false;      // the registration names the program reporting
  std::wstring unknown;           // why the folder is unknown
};

struct ScheduleFacts {
  bool key_found = false;
  std::optional<std::wstring> switch_value;  // "SERVICO"; none when missing
  bool enabled = false;
  bool any_day = false;
  EnabledHours hours{};
  std::wstring load_failure;  // the message that would stop the start
  base::TDateTime now = 0;
  std::optional<base::TDateTime> next_launch;  // the date and hour
  bool catch_up = false;                       // "RecuperarPerdidos"
  std::optional<base::TDateTime> missed;       // the hour a start would make up
  bool record_runs = false;                    // "RegistrarExecucoes"
  int max_delay_minutes = 0;                   // "AtrasoMaximo"
  uint32_t launch_offset_seconds = 0;          // this machine's, from its name
  std::optional<base::TDateTime> next_launch_at;  // next_launch with the offset; now when it has passed
  bool policy_found = false;                   // the group-policy key exists
  std::set<std::wstring> from_policy;          // values group policy set, by name
};

// The files in the service's folder; empty when the folder is unknown.
struct FileFacts {
  std::wstring program_path;
  bool program_present = false;
  std::wstring run_log_path;
  std::wstring executed;  // "EXECUTADO"
  bool executed_later_than_now = false;  // a clock that ran ahead and was put right
  std::wstring error;     // "ERRO"
  std::wstring ini_path;
  bool ini_present = false;
  std::wstring company;  // "CNPJ" as the poll reads it
  // Its digits alone, when it is written otherwise: the poll compares it as
  // written with the digits of a request, so it never matches one for it.
  std::optional<std::wstring> company_digits;
};

// One remote call of the live check.
struct CallFacts {
  bool made = false;
  std::wstring soap_action;
  std::wstring answer;
  std::wstring failure;
};

struct WebFacts {
  ServerHostSetting host;  // "ServidorBackup"
  std::wstring wsdl_location;
  core::Result<bool> connected = false;
  bool wsdl_loaded = false;
  std::wstring endpoint;
  CallFacts testa;
  bool out_of_time = false;  // the check's budget ran out
};

// Who besides administrators and the system may write a file or folder
// the service runs from.
struct AccessFacts {
  std::wstring path;
  core::Result<std::vector<std::wstring>> writers = std::vector<std::wstring>{};
};

struct StatusFacts {
  ServiceFacts service;
  FolderFacts folder;
  ScheduleFacts schedule;
  FileFacts files;
  WebFacts web;
  std::vector<AccessFacts> access;
};

// All exchanges of the live check together end within this many
// milliseconds, whatever the server does: a monitoring agent waits for the
// check and gives up on it well before a minute.
inline constexpr uint32_t kStatusWebBudgetMs = 25000;

ServiceFacts GatherServiceFacts();
FolderFacts GatherFolderFacts(const ServiceFacts& service);
// The schedule as the next start would load it, the catch-up judged by the
// run log at `run_log_path` (none: not read).
ScheduleFacts GatherScheduleFacts(const std::wstring& run_log_path);
FileFacts GatherFileFacts(const std::wstring& folder);
// Builds a proxy of its own, set up as the service's, and asks TestaConexao
// only: BuscaSolic would take a pending request that the server hands out
// once, and the service would never run it.
WebFacts GatherWebFacts(uint32_t budget_ms = kStatusWebBudgetMs);
// The folder and the two programs in it: whoever may write them may run
// code as the service's account.
std::vector<AccessFacts> GatherAccessFacts(const std::wstring& folder, const std::wstring& program);
StatusFacts GatherStatus(uint32_t web_budget_ms = kStatusWebBudgetMs);

// The program a registered command starts, without its quotation marks or
// arguments.
std::wstring RegisteredProgram(const std::wstring& command);

}  // namespace backup
