#include "soap/wsdl.h"

#include <algorithm>
#include <functional>

#include "core/format.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/host.h"
#include "soap/invoke_registry.h"
#include "soap/xml_reader.h"

namespace soap {

namespace {

// A text shorter than the start never matches; the compared prefix is matched with SameTextAscii.
bool StartsWithIgnoringCase(const std::wstring& text, const std::wstring& start) {
  return text.size() >= start.size() && core::SameTextAscii(text.substr(0, start.size()), start);
}

// Anything else, in any letter case, is read as a file path; leading spaces are not trimmed here,
// so callers trim the main Location first.
bool IsHttpLocation(const std::wstring& location) {
  return StartsWithIgnoringCase(location, L"http://") || StartsWithIgnoringCase(location, L"https://");
}

// A real document has few imports.
constexpr size_t kMaxImportedDocuments = 32;

// One byte past the cap, so the parser refuses a larger file with its own
// message.
std::string ReadWholeFile(const std::wstring& name) {
  // Any read failure becomes the same "Cannot open file" message, whatever its cause.
  core::Result<std::string> bytes = platform::host().files->read_file(name, kMaxXmlDocumentBytes + 1);
  if (!bytes.ok()) throw Exception(core::Format(L"Cannot open file \"%s\"", {name}));
  return std::move(bytes.value());
}

}  // namespace

TStreamLoader::TStreamLoader() = default;

// Each network load reconfigures the transport: SetURL drops any connection, and Get disconnects
// at the end, so no connection outlives a load.
std::string TStreamLoader::Load(const std::wstring& location) {
  if (!IsHttpLocation(location)) return ReadWholeFile(location);
  transport_.SetURL(location);
  transport_.SetUserName(UserName);
  transport_.SetPassword(Password);
  transport_.SetProxy(Proxy);
  // A Timeout of 0 leaves the three timeouts as they are; ExchangeDeadline is never set here.
  if (Timeout != 0) transport_.ConnectTimeout = transport_.SendTimeout = transport_.ReceiveTimeout = Timeout;
  std::string body;
  transport_.Get(body);
  return body;
}

// Name lookups in one parsed WSDL document.
struct TWSDLItems::Document {
  // May be null, which IsWSDL and every lookup that starts from root through Named accept.
  const XmlNode* root;

  bool IsWSDL() const {
    return root && root->LocalName() == L"definitions" && root->NamespaceURI() == kWSDLNamespace;
  }

  // An empty prefix stands for the root's targetNamespace, not for a default xmlns; without that
  // attribute the answer is nullopt.
  std::optional<std::wstring> NamespaceOfPrefix(const std::wstring& prefix) const {
    if (prefix.empty()) {
      const XmlAttribute* target = root->FindAttribute(L"targetNamespace");
      return target ? std::optional(target->value) : std::nullopt;
    }
    return root->LookupNamespace(prefix);
  }

  // Local names equal, and the prefixes equal or standing for the same
  // namespace (letter case aside).
  bool NamesMatch(std::wstring_view written, std::wstring_view wanted) const {
    if (LocalPartOf(written) != LocalPartOf(wanted)) return false;
    // For example, written "tns:Foo" and wanted "Foo" match when tns is bound to the
    // targetNamespace; if either prefix resolves to nothing, the names differ.
    const std::wstring_view a = PrefixPartOf(written), b = PrefixPartOf(wanted);
    if (a == b) return true;
    auto ua = NamespaceOfPrefix(std::wstring(a)), ub = NamespaceOfPrefix(std::wstring(b));
    return ua && ub && core::SameTextIgnoringCase(*ua, *ub);
  }

  static std::wstring Attribute(const XmlNode* element, const std::wstring& name) {
    const XmlAttribute* a = element ? element->FindAttribute(name) : nullptr;
    return a ? a->value : L"";
  }

  // Only the local part of the element's name is compared, and the namespace URI must match
  // exactly, letter case included.
  static bool IsElement(const XmlNode& node, std::wstring_view local_name, std::wstring_view namespace_uri) {
    return node.IsElement() && LocalPartOf(node.Name()) == local_name && node.NamespaceURI() == namespace_uri;
  }

  static std::vector<const XmlNode*> Children(const XmlNode* parent, std::wstring_view local_name,
                                              std::wstring_view namespace_uri) {
    std::vector<const XmlNode*> found;
    if (!parent) return found;
    for (const auto& child : parent->Children())
      if (IsElement(*child, local_name, namespace_uri)) found.push_back(child.get());
    return found;
  }

  // Runs on every call of a poll: no copies of names.
  const XmlNode* Named(const XmlNode* parent, std::wstring_view local_name, const std::wstring& wanted,
                       int index = 0) const {
    if (!parent) return nullptr;
    // Built once, so a lookup builds no attribute name.
    static const std::wstring kName = L"name";
    for (const auto& child : parent->Children()) {
      if (!IsElement(*child, local_name, kWSDLNamespace)) continue;
      const XmlAttribute* name = child->FindAttribute(kName);
      // index counts down only on matching names, so index 1 returns the second element with that
      // name, which is how overloads are told apart.
      if (NamesMatch(name ? std::wstring_view(name->value) : std::wstring_view(), wanted) && index-- == 0)
        return child.get();
    }
    return nullptr;
  }

  // The SOAP child of the given version; version 0 tries 1.2, then 1.1.
  static const XmlNode* SoapChild(const XmlNode* parent, const std::wstring& local_name, int& version) {
    // With version 0 a parent holding both SOAP 1.2 and 1.1 children yields the 1.2 one; on a miss
    // version is left unchanged.
    for (int v : {2, 1}) {
      if (version != 0 && version != v) continue;
      auto found = Children(parent, local_name, v == 2 ? kWSDLSoap12Namespace : kWSDLSoap11Namespace);
      if (!found.empty()) {
        version = v;
        return found.front();
      }
    }
    return nullptr;
  }

  // A null service from the first Named makes the second return null as well.
  const XmlNode* Port(const std::wstring& service, const std::wstring& port) const {
    return Named(Named(root, L"service", service), L"port", port);
  }

  const XmlNode* BindingOperation(const std::wstring& binding, const std::wstring& operation, int overload) const {
    return Named(Named(root, L"binding", binding), L"operation", operation, overload);
  }

  // A port bound with an http:binding that has a verb is an HTTP binding, which GetPortsForService
  // leaves out.
  bool BindingHasHttpVerb(const std::wstring& binding) const {
    for (const XmlNode* b : Children(Named(root, L"binding", binding), L"binding", kWSDLHttpNamespace))
      if (b->FindAttribute(L"verb")) return true;
    return false;
  }
};

// The documents reachable through imports, each fetched at most once, and
// at most kMaxImportedDocuments fetches in all, failed ones included: a
// hostile server could otherwise name endless imports that fail or hang. A
// document that came over the network may only import from the network, so
// that no server can make the service read its local files or reach a share,
// even through a document that a local one imported.
class TWSDLItems::ImportTable {
 public:
  // Both are held by reference and must outlive the table; imports parse against the same budget
  // as the main document.
  ImportTable(TStreamLoader& loader, XmlTreeBudget& budget) : loader_(loader), budget_(budget) {}

  // documents_ is moved out, so each table follows imports once.
  std::vector<XmlDocument> Follow(const XmlNode& root, bool from_network) {
    Visit(root, from_network, {});
    return std::move(documents_);
  }

 private:
  void Visit(const XmlNode& root, bool from_network, std::vector<std::wstring> chain) {
    for (const XmlNode* import : Document::Children(&root, L"import", kWSDLNamespace)) {
      const std::wstring location = Document::Attribute(import, L"location");
      // Empty, already attempted or over-the-cap locations are skipped without counting; the cap
      // counts attempts, so failed fetches use it up too.
      if (location.empty() || Known(location) || attempts_.size() >= kMaxImportedDocuments) continue;
      const bool network = IsHttpLocation(location);
      // A file import named by a network document is skipped without being recorded.
      if (from_network && !network) continue;
      if (std::find(chain.begin(), chain.end(), location) != chain.end()) continue;
      // Recorded before loading, so a location that fails or is not WSDL is never fetched again.
      attempts_.push_back(location);
      XmlDocument doc;
      try {
        doc = ParseXmlDocument(loader_.Load(location), budget_);
      } catch (const core::EAbort&) {
        throw;
      } catch (const std::exception&) {
        continue;  // an import that cannot be read adds nothing
      }
      // A parsed document that is not WSDL is dropped, and its imports are not followed.
      if (!Document{doc.root.get()}.IsWSDL()) continue;
      // The node is owned through root's pointer, so moving doc into documents_ leaves this
      // reference valid.
      const XmlNode& imported = *doc.root;
      documents_.push_back(std::move(doc));
      chain.push_back(location);
      // Depth-first; the child's own origin decides what it may import in turn.
      Visit(imported, network, chain);
      chain.pop_back();
    }
  }
  bool Known(const std::wstring& location) const {
    return std::find(attempts_.begin(), attempts_.end(), location) != attempts_.end();
  }

  TStreamLoader& loader_;
  XmlTreeBudget& budget_;
  std::vector<std::wstring> attempts_;
  std::vector<XmlDocument> documents_;
};

const std::vector<XmlDocument>& TWSDLItems::Imports() {
  if (!imports_followed_) {
    imports_followed_ = true;
    // Marked first, so if following throws, later calls return the empty list until SetInactive
    // instead of retrying.
    imports_ = ImportTable(loader_, tree_budget_).Follow(*document_.root, IsHttpLocation(core::Trim(Location)));
  }
  return imports_;
}

template <class Query>
auto TWSDLItems::Search(Query query) -> decltype(query(std::declval<const Document&>())) {
  using Found = decltype(query(std::declval<const Document&>()));
  // An inactive instance answers with an empty result of the query's type.
  if (!Active()) return Found{};
  Found found = query(Document{document_.root.get()});
  // Imports are fetched only when the main document has no answer; the first import with a
  // non-empty answer wins, in fetch order.
  if (!found.empty()) return found;
  for (const XmlDocument& doc : Imports()) {
    found = query(Document{doc.root.get()});
    if (!found.empty()) break;
  }
  return found;
}

namespace {

// A number as part of a key: fixed width, and cheaper than formatting it.
std::wstring KeyOf(int value) {
  // Always two characters, low half first: 2 gives {2, 0} and 65537 gives {1, 1}, so the version
  // part of a key has a fixed width before the first separator.
  return {static_cast<wchar_t>(value & 0xFFFF), static_cast<wchar_t>((value >> 16) & 0xFFFF)};
}

}  // namespace

template <class Query>
std::wstring TWSDLItems::Remembered(std::initializer_list<std::wstring_view> key, int& soap_version, Query query) {
  if (!Active()) return L"";
  // The key starts with the requested version, so a query with 0 and one with 2 are cached apart;
  // the cache restores the version that was found.
  std::wstring name = KeyOf(soap_version);
  for (std::wstring_view part : key) (name += L'\0') += part;
  if (auto it = answers_.find(name); it != answers_.end()) {
    soap_version = it->second.soap_version;
    return it->second.text;
  }
  int version = soap_version;
  // Empty answers are cached too, so a miss is not searched again until SetInactive.
  std::wstring text = query(version);
  answers_.emplace(std::move(name), Answer{text, version});
  soap_version = version;
  return text;
}

// Resetting the tree budget gives the next load its full allowance.
void TWSDLItems::SetInactive() {
  answers_.clear();
  document_ = {};
  imports_.clear();
  imports_followed_ = false;
  tree_budget_ = {};
}

void TWSDLItems::Load() {
  // An active instance is never reloaded; a new location needs SetInactive first.
  if (Active()) return;
  try {
    LoadFromBytes(loader_.Load(core::Trim(Location)));
  } catch (const core::EAbort&) {
    throw;  // a cancellation stays silent
  } catch (const std::exception& e) {
    // A failed load leaves the instance inactive and wraps the cause in one message naming the
    // location.
    SetInactive();
    throw Exception(core::Format(L"Unable to load WSDL File/Location: %s.  Error [%s]",
                                 {Location, core::ExceptionMessage(e)}));
  }
}

void TWSDLItems::LoadFromBytes(std::string_view bytes) {
  SetInactive();
  // Empty bytes and a parse without a root are both refused as an empty document.
  if (bytes.empty()) throw Exception(L"Empty document");
  XmlDocument doc = ParseXmlDocument(bytes, tree_budget_);
  if (!doc.root) throw Exception(L"Empty document");
  document_ = std::move(doc);
}

std::wstring TWSDLItems::GetBindingForServicePort(const std::wstring& service, const std::wstring& port) {
  // A binding name has no SOAP version, so it is always keyed under 0.
  int no_version = 0;
  return Remembered({L"binding", service, port}, no_version, [&](int&) {
    return Search([&](const Document& d) { return Document::Attribute(d.Port(service, port), L"binding"); });
  });
}

std::wstring TWSDLItems::GetSoapAddressForServicePort(const std::wstring& service, const std::wstring& port,
                                                      int& soap_version) {
  return Remembered({L"address", service, port}, soap_version, [&](int& found_version) {
    return Search([&](const Document& d) {
      int version = found_version;
      // Each document starts from the caller's version; only a found child writes its version
      // back, so a miss in one document does not narrow the search in the next.
      const XmlNode* address = Document::SoapChild(d.Port(service, port), L"address", version);
      if (address) found_version = version;
      return Document::Attribute(address, L"location");
    });
  });
}

std::wstring TWSDLItems::GetSoapAction(const std::wstring& binding, const std::wstring& operation,
                                       int& soap_version, int overload_index) {
  // The overload index is part of the key, so each overload is cached apart.
  const std::wstring overload = KeyOf(overload_index);
  return Remembered({L"action", binding, operation, overload}, soap_version, [&](int& found_version) {
    return Search([&](const Document& d) {
      int version = found_version;
      const XmlNode* op = Document::SoapChild(d.BindingOperation(binding, operation, overload_index), L"operation",
                                              version);
      if (op) found_version = version;
      return Document::Attribute(op, L"soapAction");
    });
  });
}

std::wstring TWSDLItems::GetSoapBodyAttribute(const std::wstring& binding, const std::wstring& operation,
                                              int& soap_version, int overload_index, const std::wstring& attribute,
                                              bool input) {
  const std::wstring overload = KeyOf(overload_index);
  return Remembered({L"body", binding, operation, overload, attribute, input ? L"in" : L"out"}, soap_version,
                    [&](int& found_version) {
    return Search([&](const Document& d) {
      const XmlNode* op = d.BindingOperation(binding, operation, overload_index);
      // Only the first input or output child is consulted.
      auto messages = Document::Children(op, input ? L"input" : L"output", kWSDLNamespace);
      int version = found_version;
      const XmlNode* body = Document::SoapChild(messages.empty() ? nullptr : messages.front(), L"body", version);
      if (body) found_version = version;
      return Document::Attribute(body, attribute);
    });
  });
}

std::vector<std::wstring> TWSDLItems::GetServices() {
  // Names come from the first document with any service; a service without a name gives an empty
  // entry.
  return Search([](const Document& d) {
    std::vector<std::wstring> names;
    for (const XmlNode* s : Document::Children(d.root, L"service", kWSDLNamespace))
      names.push_back(Document::Attribute(s, L"name"));
    return names;
  });
}

std::vector<std::wstring> TWSDLItems::GetPortsForService(const std::wstring& service) {
  return Search([&](const Document& d) {
    std::vector<std::wstring> names;
    for (const XmlNode* p : Document::Children(d.Named(d.root, L"service", service), L"port", kWSDLNamespace))
      if (!d.BindingHasHttpVerb(Document::Attribute(p, L"binding"))) names.push_back(Document::Attribute(p, L"name"));
    return names;
  });
}

TWSDLView::TWSDLView() = default;
TWSDLView::~TWSDLView() = default;

// Does nothing without WSDL or once it is active; the credentials are copied into loader_ just
// before loading.
void TWSDLView::Activate() {
  if (!WSDL || WSDL->Active()) return;
  loader_.UserName = UserName;
  loader_.Password = Password;
  loader_.Proxy = Proxy;
  WSDL->Load();
}

// Chosen only when there is exactly one service; otherwise it stays empty and the search repeats
// on the next call.
std::wstring TWSDLView::GetService() {
  if (service_.empty() && WSDL && WSDL->Active()) {
    auto services = WSDL->GetServices();
    if (services.size() == 1) service_ = services.front();
  }
  return service_;
}

// Like GetService, a port is kept only when the service has exactly one.
std::wstring TWSDLView::GetPort() {
  if (port_.empty() && WSDL && WSDL->Active()) {
    const std::wstring service = GetService();
    if (!service.empty()) {
      auto ports = WSDL->GetPortsForService(service);
      if (ports.size() == 1) port_ = ports.front();
    }
  }
  return port_;
}

// Only the pointer is kept, so intf must outlive later calls of RequestBodyNamespace.
void TWSDLView::SetOperation(const std::wstring& operation, const TIntfMetaData& intf) {
  Operation = operation;
  IntfMD = &intf;
}

std::wstring TWSDLView::RequestBodyNamespace(const std::wstring& operation_ext_name) {
  if (!WSDL) return L"";
  Activate();
  const std::wstring binding = WSDL->GetBindingForServicePort(GetService(), GetPort());
  if (binding.empty()) return L"";
  // A non-zero version makes SoapChild look in that SOAP version alone, with no fallback to the
  // other.
  const bool soap12 =
      IntfMD && InvRegistry().GetIntfInvokeOptions(IntfMD->Info).Has(TIntfInvokeOption::ioSOAP12);
  int version = soap12 ? 2 : 1;
  // Overload 0 and the input body: the namespace attribute of the operation's request.
  return WSDL->GetSoapBodyAttribute(binding, operation_ext_name, version, 0, L"namespace", true);
}

}  // namespace soap
