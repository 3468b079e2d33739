// The group-policy template and the service read the same values: each one
// the service reads has exactly one policy, with its type, and every text
// the template names exists in both languages.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "backup/stored_names.h"
#include "core/utf.h"
#include "platform/host.h"
#include "platform/xml_parser.h"

using namespace backup;

namespace {

// The policy directory is given to the build as TAV_POLICY_DIR, so the test reads the template
// files themselves.
const std::string kPolicyDir = TAV_POLICY_DIR;

// A file that cannot be opened or is empty yields an empty string, and Parse turns that into a
// test failure.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns the first attribute with that name, or an empty string when there is none, so a missing
// id or valueName is recorded as an empty name.
std::wstring Attribute(const std::vector<platform::XmlAttributeEvent>& attributes, const std::wstring& name) {
  for (const auto& a : attributes)
    if (a.name == name) return a.value;
  return L"";
}

// Element paths and attributes, as the template's reader needs them.
class Collector : public platform::XmlEventSink {
 public:
  // (key, value name) -> the types it is given, one per appearance.
  std::multimap<std::pair<std::wstring, std::wstring>, std::wstring> values;
  std::set<std::wstring> ids;         // string and presentation ids (ADML)
  std::set<std::wstring> references;  // $(string.X) and $(presentation.X) (ADMX)

  // The element is pushed before anything else, so Parent() here is the element that encloses this
  // one.
  void start_element(const std::wstring& name, const std::wstring&,
                     const std::vector<platform::XmlAttributeEvent>& attributes) override {
    stack_.push_back(name);
    for (const auto& a : attributes) {
      // regex_match needs the whole attribute value to be a reference, so a reference inside
      // longer text is not collected.
      static const std::wregex reference(LR"(\$\((string|presentation)\.([A-Za-z0-9_]+)\))");
      std::wsmatch m;
      if (std::regex_match(a.value, m, reference)) references.insert(m[1].str() + L"." + m[2].str());
    }
    // Ids get the same "string." or "presentation." prefix as references, so the ADMX references
    // can be looked up in this set directly.
    if (name == L"string" && Parent() == L"stringTable") ids.insert(L"string." + Attribute(attributes, L"id"));
    if (name == L"presentation" && Parent() == L"presentationTable")
      ids.insert(L"presentation." + Attribute(attributes, L"id"));
    // The key and valueName stay set until the next policy, so the enabledValue and elements
    // children below are filed under them.
    if (name == L"policy") {
      key_ = Attribute(attributes, L"key");
      policy_value_ = Attribute(attributes, L"valueName");
    }
    // The child element of enabledValue gives the type: <decimal> becomes Dword, <string> becomes
    // String, and any other name is kept as is, so it shows up as a mismatch in the comparison.
    if (Parent() == L"enabledValue" && !policy_value_.empty())
      values.insert({{key_, policy_value_}, name == L"decimal" ? L"Dword" : name == L"string" ? L"String" : name});
    // Each text or decimal field inside a policy's elements adds its own value under the policy's
    // key.
    if (name == L"text" && Parent() == L"elements")
      values.insert({{key_, Attribute(attributes, L"valueName")}, L"String"});
    if (name == L"decimal" && Parent() == L"elements")
      values.insert({{key_, Attribute(attributes, L"valueName")}, L"Dword"});
  }
  void end_element() override { stack_.pop_back(); }
  void text(std::wstring) override {}
  void cdata(const std::wstring&) override {}
  void comment(const std::wstring&) override {}
  void processing_instruction(const std::wstring&, const std::wstring&) override {}

 private:
  // The top of the stack is the current element, so its parent is the entry below it. At the root
  // this is empty.
  std::wstring Parent() const { return stack_.size() < 2 ? L"" : stack_[stack_.size() - 2]; }
  std::vector<std::wstring> stack_;
  std::wstring key_, policy_value_;
};

Collector Parse(const std::string& path) {
  const std::string bytes = ReadFile(path);
  Collector collector;
  // EXPECT rather than ASSERT: the failure is reported, and the caller gets an empty collector
  // that fails its own checks.
  EXPECT_FALSE(bytes.empty()) << path;
  if (bytes.empty()) return collector;
  const platform::XmlParseStatus parsed =
      platform::host().xml_parser->parse(bytes, platform::XmlParseLimits(32, 100000), collector);
  EXPECT_TRUE(parsed.ok()) << path << ": " << core::ToUtf8(parsed.failure().reason) << " at line "
                           << parsed.failure().line;
  return collector;
}

}  // namespace

TEST(PolicyTemplate, CarriesEachValueTheServiceReadsOnceWithItsType) {
  const Collector admx = Parse(kPolicyDir + "/TavSrvBackup.admx");
  std::multimap<std::pair<std::wstring, std::wstring>, std::wstring> expected;
  for (const StoredValue& v : kValuesRead) {
    // An empty subkey C string means the value sits directly under kPolicyKey. Otherwise "X" gives
    // kPolicyKey + L"\\X".
    const std::wstring key = *v.subkey ? std::wstring(kPolicyKey) + L"\\" + v.subkey : std::wstring(kPolicyKey);
    expected.insert({{key, v.name}, v.type == StoredType::Dword ? L"Dword" : L"String"});
  }
  // Multimap equality also compares how many times each pair appears. A value the template names
  // twice, or with the other type, fails the test.
  EXPECT_EQ(admx.values, expected);
}

TEST(PolicyTemplate, BothLanguagesHoldEveryTextTheTemplateNames) {
  const Collector admx = Parse(kPolicyDir + "/TavSrvBackup.admx");
  // Without references the loop below would pass without checking anything.
  ASSERT_FALSE(admx.references.empty());
  for (const char* language : {"pt-BR", "en-US"}) {
    SCOPED_TRACE(language);
    const Collector adml = Parse(kPolicyDir + "/" + language + "/TavSrvBackup.adml");
    for (const std::wstring& reference : admx.references)
      EXPECT_EQ(adml.ids.count(reference), 1u) << core::ToUtf8(reference);
  }
}
