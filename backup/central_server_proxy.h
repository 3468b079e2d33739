#pragma once
// The proxy to the central web service as the service sets it up, for the
// module and for "/STATUS", which builds one of its own.
#include <string>

#include "soap/http_rio.h"

namespace backup {

// The transport and converter options the service calls with.
void ConfigureCentralServerProxy(soap::THTTPRIO& rio);

// The WSDL of the central web service on `host`, with the service and port
// names that setting the location drops.
void PointAtCentralServer(soap::THTTPRIO& rio, const std::wstring& host);

}  // namespace backup
