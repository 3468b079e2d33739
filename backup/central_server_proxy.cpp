/*
 * Sets up the SOAP proxy to the central web service. One call fixes the transport and converter
 * options, and the other points the proxy at a host's WSDL. The module configures its proxy once,
 * points it at the built-in host, and on a start points it again at the stored host.
 */
#include "backup/central_server_proxy.h"

#include "backup/web_service_location.h"
#include "soap/http_transport.h"

namespace backup {

void ConfigureCentralServerProxy(soap::THTTPRIO& rio) {
  soap::EnsureIcoKelvoRegistered();
  rio.HTTPWebNode().UseUTF8InHeader = true;
  rio.HTTPWebNode().InvokeOptions = {soap::SOAPInvokeOption::soIgnoreInvalidCerts,
                                     soap::SOAPInvokeOption::soAutoCheckAccessPointViaUDDI};
  rio.HTTPWebNode().SetWebNodeOptions({});
  rio.DefaultConverter().Options = {
      soap::TSOAPConvertOption::soSendMultiRefObj, soap::TSOAPConvertOption::soTryAllSchema,
      soap::TSOAPConvertOption::soRootRefNodesToBody, soap::TSOAPConvertOption::soCacheMimeResponse,
      soap::TSOAPConvertOption::soUTF8EncodeXML};
}

void PointAtCentralServer(soap::THTTPRIO& rio, const std::wstring& host) {
  rio.SetWSDLLocation(WSDLLocation(host));
  // Set after the location, because setting the location clears these names.
  rio.SetService(L"IcoKelvoservice");
  rio.SetPort(L"IcoKelvoPort");
}

}  // namespace backup
