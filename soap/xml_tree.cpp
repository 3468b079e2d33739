/*
 * Builds and serialises an in-memory XML tree. Each node owns its children through unique_ptr and
 * keeps a raw pointer to its parent, which Append sets, so namespace lookups can walk from any
 * node up to the root. Namespace declarations are stored as ordinary xmlns attributes tagged with
 * the xmlns namespace, and LookupNamespace and LookupPrefix resolve them by that upward walk.
 * NodeXml and WriteDocument render a node or a whole document through the recursive Write, which
 * escapes text and attribute values; WriteDocument then converts the result to UTF-8.
 */
#include "soap/xml_tree.h"

#include "core/utf.h"
#include "platform/xml_parser.h"

namespace soap {

// Splits at the first colon: "soap:Body" gives "Body", and a name with no colon comes back whole.
std::wstring_view LocalPartOf(std::wstring_view qualified) {
  size_t colon = qualified.find(L':');
  return colon == std::wstring_view::npos ? qualified : qualified.substr(colon + 1);
}

// With no colon the prefix is empty, so "Body" and ":Body" both give an empty view, while
// "soap:Body" gives "soap".
std::wstring_view PrefixPartOf(std::wstring_view qualified) {
  size_t colon = qualified.find(L':');
  return colon == std::wstring_view::npos ? std::wstring_view() : qualified.substr(0, colon);
}

std::wstring LocalNameOf(const std::wstring& qualified) { return std::wstring(LocalPartOf(qualified)); }

std::wstring PrefixOf(const std::wstring& qualified) { return std::wstring(PrefixPartOf(qualified)); }

std::wstring XmlAttribute::LocalName() const { return LocalNameOf(name); }

XmlNode::XmlNode(XmlNodeKind kind, std::wstring name, std::wstring namespace_uri, std::wstring value)
    : kind_(kind), name_(std::move(name)), namespace_uri_(std::move(namespace_uri)), value_(std::move(value)) {}

// Text, comment and other non-element children are skipped; the pointers stay valid only while
// this node still owns those children.
std::vector<const XmlNode*> XmlNode::ElementChildren() const {
  std::vector<const XmlNode*> out;
  for (const auto& child : children_)
    if (child->IsElement()) out.push_back(child.get());
  return out;
}

const XmlNode* XmlNode::FirstElementChild() const {
  for (const auto& child : children_)
    if (child->IsElement()) return child.get();
  return nullptr;
}

// The parent link is set before the move, and the returned reference stays valid as the vector
// grows, because growth moves only the unique_ptr and not the node itself.
XmlNode& XmlNode::Append(std::unique_ptr<XmlNode> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

XmlNode& XmlNode::AddElement(const std::wstring& name, const std::wstring& namespace_uri) {
  return Append(std::make_unique<XmlNode>(XmlNodeKind::Element, name, namespace_uri, L""));
}

XmlNode& XmlNode::AddText(const std::wstring& text) {
  return Append(std::make_unique<XmlNode>(XmlNodeKind::Text, L"", L"", text));
}

// Matches on the full qualified name, so setting the same name again replaces the namespace and
// value in place and keeps the attribute's position, while "a:x" and "b:x" stay separate.
void XmlNode::SetAttribute(const std::wstring& name, const std::wstring& namespace_uri,
                           const std::wstring& value) {
  for (auto& a : attributes_) {
    if (a.name == name) {
      a.namespace_uri = namespace_uri;
      a.value = value;
      return;
    }
  }
  attributes_.push_back({name, namespace_uri, value});
}

const XmlAttribute* XmlNode::FindAttribute(const std::wstring& qualified_name) const {
  for (const auto& a : attributes_)
    if (a.name == qualified_name) return &a;
  return nullptr;
}

// Compares the local part and the stored namespace, so the prefix does not matter; the first match
// in attribute order wins.
const XmlAttribute* XmlNode::FindAttributeNS(const std::wstring& local_name,
                                             const std::wstring& namespace_uri) const {
  for (const auto& a : attributes_)
    if (a.namespace_uri == namespace_uri && a.LocalName() == local_name) return &a;
  return nullptr;
}

namespace {

// The attribute that declares a prefix; the empty prefix is the default namespace.
std::wstring DeclarationName(const std::wstring& prefix) { return prefix.empty() ? L"xmlns" : L"xmlns:" + prefix; }

// Whether the attribute is a namespace declaration, and of which prefix.
bool DeclaredPrefix(const XmlAttribute& a, std::wstring& prefix) {
  if (a.name == L"xmlns") {
    prefix.clear();
    return true;
  }
  // rfind at position 0 is a starts-with test, so "xmlns:soap" gives the prefix "soap".
  if (a.name.rfind(L"xmlns:", 0) == 0) {
    prefix = a.name.substr(6);
    return true;
  }
  return false;
}

}  // namespace

void XmlNode::DeclareNamespace(const std::wstring& prefix, const std::wstring& namespace_uri) {
  SetAttribute(DeclarationName(prefix), platform::kXmlnsNamespace, namespace_uri);
}

// Walks from this node up to the root, nearest first, and skips default declarations because they
// have no prefix to write. Example: if the root binds p to U and a child rebinds p to V, looking
// up U from the child finds p at the root, but p resolves to V there, so it is passed over.
std::optional<std::wstring> XmlNode::LookupPrefix(const std::wstring& namespace_uri) const {
  for (const XmlNode* n = this; n; n = n->parent_) {
    for (const auto& a : n->attributes_) {
      std::wstring prefix;
      if (!DeclaredPrefix(a, prefix) || prefix.empty() || a.value != namespace_uri) continue;
      // Usable only when no nearer element rebinds that prefix.
      if (LookupNamespace(prefix) == namespace_uri) return prefix;
    }
  }
  return std::nullopt;
}

// The nearest declaring ancestor wins, and an empty prefix looks up "xmlns", the default
// namespace.
std::optional<std::wstring> XmlNode::LookupNamespace(const std::wstring& prefix) const {
  const std::wstring name = DeclarationName(prefix);
  for (const XmlNode* n = this; n; n = n->parent_)
    if (const XmlAttribute* a = n->FindAttribute(name)) return a->value;
  return std::nullopt;
}

// The empty prefix never counts as bound, even when a default namespace is declared.
bool XmlNode::IsPrefixBound(const std::wstring& prefix) const {
  return !prefix.empty() && LookupNamespace(prefix).has_value();
}

namespace {

// The reference a character is written as, or null when it stays itself.
const wchar_t* Reference(wchar_t c, bool attribute) {
  // Quotes, newlines and tabs are turned into references only in attribute values, so they keep
  // their exact characters; '&', '<' and '>' are escaped everywhere.
  switch (c) {
    case L'&': return L"&amp;";
    case L'<': return L"&lt;";
    case L'>': return L"&gt;";
    case L'"': return attribute ? L"&quot;" : nullptr;
    // Readers normalise these, so they survive only as references.
    case L'\r': return L"&#13;";
    case L'\n': return attribute ? L"&#10;" : nullptr;
    case L'\t': return attribute ? L"&#9;" : nullptr;
    default: return nullptr;
  }
}

// Copies the runs between references whole: most text has none.
void Escape(std::wstring& out, const std::wstring& text, bool attribute) {
  // Example: for "a&b", the loop appends "a" and then "&amp;" and sets run to 2, and the final
  // append adds "b".
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t* reference = Reference(text[i], attribute);
    if (!reference) continue;
    out.append(text, run, i - run);
    out += reference;
    run = i + 1;
  }
  out.append(text, run, std::wstring::npos);
}

void Write(std::wstring& out, const XmlNode& node) {
  switch (node.Kind()) {
    case XmlNodeKind::Text: Escape(out, node.Value(), false); return;
    // CDATA, comment and processing-instruction values are written verbatim, with no escaping.
    case XmlNodeKind::CData:
      out += L"<![CDATA[";
      out += node.Value();
      out += L"]]>";
      return;
    case XmlNodeKind::Comment:
      out += L"<!--";
      out += node.Value();
      out += L"-->";
      return;
    case XmlNodeKind::ProcessingInstruction:
      out += L"<?" + node.Name();
      if (!node.Value().empty()) out += L" " + node.Value();
      out += L"?>";
      return;
    case XmlNodeKind::Element: break;
  }
  out += L'<';
  out += node.Name();
  // Attributes are written in stored order under their qualified names; their namespace URI does
  // not appear in the output.
  for (const auto& a : node.Attributes()) {
    out += L' ';
    out += a.name;
    out += L"=\"";
    Escape(out, a.value, true);
    out += L'"';
  }
  // Only an element with no children at all closes itself; one holding an empty text child is
  // written as "<x></x>".
  if (node.Children().empty()) {
    out += L"/>";
    return;
  }
  out += L'>';
  for (const auto& child : node.Children()) Write(out, *child);
  out += L"</";
  out += node.Name();
  out += L'>';
}

}  // namespace

std::wstring NodeXml(const XmlNode& node) {
  std::wstring out;
  Write(out, node);
  return out;
}

std::string WriteDocument(const XmlDocument& document) {
  std::wstring out;
  out.reserve(1024);  // a request's envelope, in one allocation
  out += L"<?xml";
  // Empty declaration fields are left out: with only the version set to "1.0" the header is <?xml
  // version="1.0"?>. Values are written unescaped.
  auto item = [&](const wchar_t* name, const std::wstring& value) {
    if (value.empty()) return;
    out += L' ';
    out += name;
    out += L"=\"";
    out += value;
    out += L'"';
  };
  item(L"version", document.version);
  item(L"encoding", document.encoding);
  item(L"standalone", document.standalone);
  out += L"?>";
  // A document with no root writes only the declaration.
  if (document.root) Write(out, *document.root);
  // The whole text is built as a wide string and converted to UTF-8 once at the end; the encoding
  // field is only echoed in the header.
  return core::ToUtf8(out);
}

}  // namespace soap
