// platform/host.h: installs the posix backend, one object per seam; where
// Linux has no equivalent (control manager, service database, registry,
// event log, connectivity), an in-process stand-in takes its place, and a
// process nobody started as a service gets 1063.
#include "platform/host.h"

#include "platform/posix/http.h"
#include "platform/sim/connectivity.h"
#include "platform/sim/event_log.h"
#include "platform/sim/registry_keys.h"
#include "platform/sim/service_control.h"
#include "platform/sim/service_database.h"

namespace platform::posix {

// Each defined in the backend file of its seam, or here.
#define TAV_DECLARE_BACKEND(member, Seam) Seam& member();
TAV_HOST_MEMBERS(TAV_DECLARE_BACKEND)
#undef TAV_DECLARE_BACKEND

#define TAV_BACKEND_OBJECT(member, Seam, Class) \
  Seam& member() {                        \
    static Class instance;                \
    return instance;                      \
  }
TAV_BACKEND_OBJECT(registry_keys, RegistryKeys, sim::MemoryRegistryKeys)
TAV_BACKEND_OBJECT(service_control, ServiceControl, sim::SimulatedServiceControl)
TAV_BACKEND_OBJECT(service_database, ServiceDatabase, sim::SimulatedServiceDatabase)
TAV_BACKEND_OBJECT(event_log, EventLog, sim::RecordedEventLog)
TAV_BACKEND_OBJECT(connectivity, Connectivity, sim::SimulatedConnectivity)
TAV_BACKEND_OBJECT(http, Http, CurlHttp)
#undef TAV_BACKEND_OBJECT

}  // namespace platform::posix

namespace platform {

void install_default_host() {
#define TAV_INSTALL_BACKEND(member, Seam) host().member = &posix::member();
  TAV_HOST_MEMBERS(TAV_INSTALL_BACKEND)
#undef TAV_INSTALL_BACKEND
}

}  // namespace platform
