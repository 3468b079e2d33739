// platform/xml_parser.h on XmlLite.
#include "platform/xml_parser.h"

#include <windows.h>
#include <objidl.h>
#include <xmllite.h>

#include <cwchar>

#include "platform/win32/xml_parser_stream.h"
#include "platform/win32/system_library.h"

namespace platform::win32 {

// XmlLite, loaded from xmllite.dll at first use, with document types
// prohibited and the element depth capped.
class XmlLiteParser : public XmlParser {
 public:
  XmlParseStatus parse(std::string_view bytes, const XmlParseLimits& limits, XmlEventSink& sink) override;
};
namespace {

using CreateXmlReaderFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// MinGW ships no import library for xmllite.dll.
CreateXmlReaderFn LoadCreateXmlReader() {
  // The lambda runs on the first call only; a null result is cached as well, so every later parse
  // reports unavailable without loading again.
  static CreateXmlReaderFn create = [] {
    HMODULE module = LoadSystemLibrary(L"xmllite.dll");
    return module ? reinterpret_cast<CreateXmlReaderFn>(reinterpret_cast<void*>(GetProcAddress(module, "CreateXmlReader")))
                  : nullptr;
  }();
  return create;
}

// The interface identifier passed to CreateXmlReader to request an IXmlReader.
const IID kIID_IXmlReader = {0x7279fc81, 0x709d, 0x4095, {0xb6, 0x3d, 0x69, 0xfe, 0x4b, 0x0d, 0x90, 0x30}};

// Holds one COM reference: out() hands its slot to a creator that fills it, and the destructor
// releases whatever was stored there.
template <class T>
class ComPtr {
 public:
  ~ComPtr() {
    if (p_) p_->Release();
  }
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// Ours: the reader has no node limit of its own.
constexpr HRESULT kTooManyNodes = static_cast<HRESULT>(0xC00CEF01L);

// Known codes get a fixed sentence; any other is shown in hexadecimal, so a code 0x1234ABCD reads
// "XML error 0x1234ABCD".
std::wstring ErrorReason(HRESULT hr) {
  switch (static_cast<unsigned long>(hr)) {
    case WC_E_DTDPROHIBITED: return L"A document type declaration is not allowed (DTD is prohibited)";
    case SC_E_MAXELEMENTDEPTH: return L"The document is nested too deeply";
    case static_cast<unsigned long>(kTooManyNodes): return L"The document has too many nodes";
    case SC_E_MAXENTITYEXPANSION: return L"Entity expansion exceeds the limit";
    case MX_E_INPUTEND: return L"Unexpected end of input";
    case MX_E_ENCODING: return L"Unrecognised input signature or encoding";
    case WC_E_ELEMENTMATCH: return L"End tag does not match the start tag";
    case WC_E_UNDECLAREDENTITY: return L"Reference to an undeclared entity";
    case NC_E_UNDECLAREDPREFIX: return L"Undeclared namespace prefix";
    case WC_E_ROOTELEMENT: return L"Missing or repeated root element";
    default: break;
  }
  wchar_t buffer[64];
  std::swprintf(buffer, 64, L"XML error 0x%08lX", static_cast<unsigned long>(hr));
  return buffer;
}

std::wstring Text(const wchar_t* s, UINT length) { return s ? std::wstring(s, length) : std::wstring(); }

// Walks the reader's nodes once, forwarding them to the sink while tracking open-element depth and
// a node count against the limits; one instance serves one parse.
class Reading {
 public:
  Reading(IXmlReader* reader, XmlEventSink& sink, const XmlParseLimits& limits)
      : reader_(reader), sink_(sink), max_depth_(static_cast<int>(limits.max_element_depth)),
        max_nodes_(limits.max_nodes) {}

  HRESULT Run() {
    XmlNodeType type;
    HRESULT hr;
    // Read gives S_OK for each node and S_FALSE at the end of input; a failure code leaves the
    // loop and is returned.
    while ((hr = reader_->Read(&type)) == S_OK) {
      hr = Node(type);
      if (FAILED(hr)) return hr;
    }
    if (FAILED(hr)) return hr;
    // Input that ends before any element, or with elements still open, is treated as truncated.
    if (!seen_root_ || depth_ != 0) return MX_E_INPUTEND;
    return S_OK;
  }

 private:
  // A run of text counts once, however many pieces the reader makes of it.
  bool Count(size_t count, bool text) {
    // For example text, text, text counts as one node, but text, comment, text counts as three.
    if (text && in_text_) return true;
    in_text_ = text;
    nodes_ += count;
    // The check follows the addition, so a max_nodes of 10 allows exactly ten nodes.
    return nodes_ <= max_nodes_;
  }

  HRESULT Node(XmlNodeType type) {
    const wchar_t* value = nullptr;
    UINT length = 0;
    const bool text = type == XmlNodeType_Text || type == XmlNodeType_Whitespace;
    // Elements and attributes are counted in Element; end tags and other node kinds are not
    // counted.
    if ((text || type == XmlNodeType_CDATA || type == XmlNodeType_Comment ||
         type == XmlNodeType_ProcessingInstruction) && !Count(1, text))
      return kTooManyNodes;
    // A non-text node ends the current text run, so text after it counts again.
    if (!text) in_text_ = false;
    switch (type) {
      case XmlNodeType_Element: return Element();
      case XmlNodeType_EndElement:
        --depth_;
        sink_.end_element();
        return S_OK;
      case XmlNodeType_Text:
      case XmlNodeType_Whitespace:
        // Text outside the root, where depth_ is 0, is still counted but not passed on.
        if (depth_ > 0 && SUCCEEDED(reader_->GetValue(&value, &length))) sink_.text(Text(value, length));
        return S_OK;
      case XmlNodeType_CDATA:
        if (SUCCEEDED(reader_->GetValue(&value, &length))) sink_.cdata(Text(value, length));
        return S_OK;
      case XmlNodeType_Comment:
        if (SUCCEEDED(reader_->GetValue(&value, &length))) sink_.comment(Text(value, length));
        return S_OK;
      case XmlNodeType_ProcessingInstruction: {
        const wchar_t* target = nullptr;
        UINT target_length = 0;
        // Target and value start null, and Text turns a null into an empty string.
        reader_->GetLocalName(&target, &target_length);
        std::wstring name = Text(target, target_length);
        reader_->GetValue(&value, &length);
        sink_.processing_instruction(name, Text(value, length));
        return S_OK;
      }
      case XmlNodeType_DocumentType: return WC_E_DTDPROHIBITED;
      default: return S_OK;
    }
  }

  // Reports one start element with its attributes, and an immediate end for an empty one; the
  // element and each attribute count as one node.
  HRESULT Element() {
    const wchar_t* s = nullptr;
    UINT length = 0;
    HRESULT hr = reader_->GetQualifiedName(&s, &length);
    if (FAILED(hr)) return hr;
    std::wstring name = Text(s, length);
    if (FAILED(hr = reader_->GetNamespaceUri(&s, &length))) return hr;
    std::wstring uri = Text(s, length);
    // A prefixed name that resolved to no namespace is rejected here instead of being passed on.
    if (uri.empty() && Prefixed(name)) return NC_E_UNDECLAREDPREFIX;
    // Depth rises before the check: with max_element_depth 3, a fourth nested element fails.
    if (++depth_ > max_depth_) return SC_E_MAXELEMENTDEPTH;
    // Asked before the attribute walk moves the reader off the element.
    const bool empty = reader_->IsEmptyElement();
    if (!Count(1, false)) return kTooManyNodes;
    std::vector<XmlAttributeEvent> declarations, others;
    for (hr = reader_->MoveToFirstAttribute(); hr == S_OK; hr = reader_->MoveToNextAttribute()) {
      if (!Count(1, false)) return kTooManyNodes;
      XmlAttributeEvent a;
      if (SUCCEEDED(reader_->GetQualifiedName(&s, &length))) a.name = Text(s, length);
      if (SUCCEEDED(reader_->GetNamespaceUri(&s, &length))) a.namespace_uri = Text(s, length);
      if (SUCCEEDED(reader_->GetValue(&s, &length))) a.value = Text(s, length);
      // Namespace declarations are known by name alone, "xmlns" or "xmlns:" plus a prefix, and all
      // get kXmlnsNamespace as their URI.
      const bool declaration = a.name == L"xmlns" || a.name.rfind(L"xmlns:", 0) == 0;
      if (declaration) a.namespace_uri = kXmlnsNamespace;
      else if (a.namespace_uri.empty() && Prefixed(a.name)) return NC_E_UNDECLAREDPREFIX;
      (declaration ? declarations : others).push_back(std::move(a));
    }
    if (FAILED(hr)) return hr;
    // Puts the reader back on the element so the next Read continues after it.
    reader_->MoveToElement();
    // Declarations come before the other attributes in the list the sink gets, each group keeping
    // document order.
    declarations.insert(declarations.end(), others.begin(), others.end());
    seen_root_ = true;
    sink_.start_element(name, uri, declarations);
    // A self-closing element like <a/> yields no EndElement node from the reader, so its end is
    // reported here.
    if (empty) {
      --depth_;
      sink_.end_element();
    }
    return S_OK;
  }

  // Wine's reader lets an undeclared prefix through; Windows does not.
  static bool Prefixed(const std::wstring& name) {
    // For example "a:b" is prefixed, while "xml:lang" and "plain" are not; the prefix must be
    // exactly "xml" to pass.
    size_t colon = name.find(L':');
    return colon != std::wstring::npos && name.compare(0, colon, L"xml") != 0;
  }

  IXmlReader* reader_;
  XmlEventSink& sink_;
  int max_depth_;
  size_t max_nodes_;
  size_t nodes_ = 0;
  bool in_text_ = false;
  bool seen_root_ = false;
  int depth_ = 0;
};

}  // namespace

XmlParseStatus XmlLiteParser::parse(std::string_view bytes, const XmlParseLimits& limits, XmlEventSink& sink) {
  CreateXmlReaderFn create = LoadCreateXmlReader();
  // xmllite.dll or its CreateXmlReader could not be found.
  if (!create) return XmlParseFailure{XmlParseFailure::Kind::unavailable, L"", 0};
  ComPtr<IXmlReader> reader;
  if (FAILED(create(kIID_IXmlReader, reinterpret_cast<void**>(reader.out()), nullptr)))
    return XmlParseFailure{XmlParseFailure::Kind::unavailable, L"", 0};
  reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
  // Our own count enforces the limit; the reader's, one deeper, backs it up.
  reader->SetProperty(XmlReaderProperty_MaxElementDepth, limits.max_element_depth + 1);
  reader->SetProperty(XmlReaderProperty_XmlResolver, 0);

  ISequentialStream* raw = NewByteStream(bytes);
  if (!raw) return XmlParseFailure{XmlParseFailure::Kind::unavailable, L"", 0};
  HRESULT hr = reader->SetInput(raw);
  // The local reference is dropped right after SetInput, leaving the stream's lifetime to the
  // reader.
  raw->Release();
  // A failed SetInput skips reading; its code is reported like a parse error.
  if (SUCCEEDED(hr)) hr = Reading(reader.get(), sink, limits).Run();
  if (SUCCEEDED(hr)) return XmlParseStatus::Ok();
  UINT line = 0;
  // The reader's line at the point of failure; it stays 0 if the reader cannot give one.
  reader->GetLineNumber(&line);
  return XmlParseFailure{XmlParseFailure::Kind::syntax, ErrorReason(hr), static_cast<int>(line)};
}

XmlParser& xml_parser() {
  static XmlLiteParser instance;
  return instance;
}

}  // namespace platform::win32
