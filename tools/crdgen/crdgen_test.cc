// The YAML that crdgen writes reads back, through the tool's own YAML
// reading, as the tree it was written from; kinds get Kubernetes' plurals.
#include <gtest/gtest.h>

#include <string>

#include "common/json.h"
#include "emit.h"
#include "schema.h"
#include "v1alpha1/v1alpha1.h"
#include "yaml/yaml.h"

namespace crdgen {
namespace {

std::string ReadBack(const json::Value& v) {
  common::Result<std::string> got = yaml::ToJSON(ToYAML(v));
  EXPECT_TRUE(got.ok()) << got.err.Message() << "\n" << ToYAML(v);
  return got.value;
}

// Texts that a YAML 1.1 reader would take for something else when plain.
TEST(ToYAML, TextReadsBackAsTheSameText) {
  const char* texts[] = {
      "True", "false", "NO", "y", "Off", "null", "~", "", " lead", "trail ", "123", "0x1F", "1e3", ".5", "-1",
      ".inf", "2024-05-01", "a: b", "a #b", "#c", "- item", "[x]", "{x}", "*ref", "&anchor", "!tag", "%x", "@x",
      "`x`", "'q'", "\"dq\"", "back\\slash", "line\nbreak", "tab\there", "é ü", "|", ">", "?", "a,b", "Unknown",
      R"(^(\+|-)?[0-9]+$)", "The kind's name, for example Agent.",
  };
  for (const char* t : texts) {
    json::Value obj = json::Value::Object();
    Put(&obj, t, json::Value::String(t));
    json::Value list = json::Value::Array();
    list.items.push_back(json::Value::String(t));
    Put(&obj, "list", list);
    EXPECT_EQ(ReadBack(obj), json::Compact(obj)) << "text: " << t;
  }
}

TEST(ToYAML, NestingAndEmptyCollectionsReadBack) {
  json::Value inner = json::Value::Array();
  inner.items.push_back(json::Value::Number("1"));
  json::Value outer = json::Value::Array();
  outer.items.push_back(inner);
  outer.items.push_back(json::Value::Array());
  outer.items.push_back(json::Value::Object());
  json::Value obj = json::Value::Object();
  Put(&obj, "lists", outer);
  Put(&obj, "empty", json::Value::Object());
  Put(&obj, "flag", json::Value::Bool(true));
  EXPECT_EQ(ReadBack(obj), json::Compact(obj));
}

// Every definition crdgen writes reads back whole.
TEST(CustomResourceDefinition, EveryKindReadsBack) {
  using namespace v1alpha1;
  for (const KindInfo& k : {Describe<Agent>(), Describe<TrustTier>(), Describe<SovereigntyPolicy>(),
                            Describe<A2APeer>(), Describe<ToolPolicy>(), Describe<BudgetPolicy>()}) {
    json::Value crd = CustomResourceDefinition(k);
    EXPECT_EQ(ReadBack(crd), json::Compact(crd)) << k.Kind;
  }
}

TEST(Plural, FollowsKubernetesRules) {
  const struct {
    const char* kind;
    const char* plural;
  } cases[] = {
      {"Agent", "agents"},         {"SovereigntyPolicy", "sovereigntypolicies"},
      {"MCPServer", "mcpservers"}, {"Gateway", "gateways"},
      {"Ingress", "ingresses"},    {"Mailbox", "mailboxes"},
      {"Patch", "patches"},
  };
  for (const auto& c : cases) EXPECT_EQ(Plural(c.kind), c.plural) << c.kind;
}

}  // namespace
}  // namespace crdgen
