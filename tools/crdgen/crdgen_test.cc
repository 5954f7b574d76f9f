// The YAML that crdgen writes reads back, through the tool's own YAML
// reading, as the tree it was written from; kinds get Kubernetes' plurals;
// every member is described, and list maps are keyed by required members.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  for (const KindInfo& k : DescribeAll()) {
    json::Value crd = CustomResourceDefinition(k, "tolvin-sovereign v0.0.0");
    EXPECT_EQ(ReadBack(crd), json::Compact(crd)) << k.Kind;
  }
}

// Walks a schema and calls `visit(path, node)` on every member's schema,
// list items and map values included.
template <class F>
void EachMember(const json::Value& node, const std::string& path, F visit) {
  if (const json::Value* props = Find(node, "properties")) {
    for (const json::Member& p : props->members) {
      visit(path + "." + p.first, p.second);
      EachMember(p.second, path + "." + p.first, visit);
    }
  }
  if (const json::Value* items = Find(node, "items")) EachMember(*items, path + "[]", visit);
  if (const json::Value* values = Find(node, "additionalProperties")) EachMember(*values, path + ".*", visit);
}

// kubectl explain shows a member's description; every member of every
// kind's spec and status has one. Object metadata is left to the cluster.
TEST(CustomResourceDefinition, EveryMemberIsDescribed) {
  std::vector<std::string> undescribed;
  for (const KindInfo& k : DescribeAll()) {
    const std::string metadata = std::string(k.Kind) + ".metadata";
    EachMember(k.Schema, std::string(k.Kind), [&](const std::string& path, const json::Value& member) {
      if (!Find(member, "description") && path != metadata) undescribed.push_back(path);
    });
  }
  EXPECT_THAT(undescribed, testing::IsEmpty());
}

// A cluster refuses a list map whose keys its items do not require; the
// conditions and the environment are such lists.
TEST(CustomResourceDefinition, ListMapsAreKeyedByRequiredMembers) {
  std::vector<std::string> list_maps;
  for (const KindInfo& k : DescribeAll()) {
    EachMember(k.Schema, std::string(k.Kind), [&](const std::string& path, const json::Value& member) {
      const json::Value* type = Find(member, "x-kubernetes-list-type");
      if (!type || type->text != "map") return;
      list_maps.push_back(path);
      std::vector<std::string> required;
      if (const json::Value* r = Find(*Find(member, "items"), "required")) {
        for (const json::Value& key : r->items) required.push_back(key.text);
      }
      for (const json::Value& key : Find(member, "x-kubernetes-list-map-keys")->items) {
        EXPECT_THAT(required, testing::Contains(key.text)) << path;
      }
    });
  }
  EXPECT_THAT(list_maps, testing::IsSupersetOf({"Agent.spec.env", "Agent.status.conditions",
                                                 "AgentSession.spec.input.env", "TrustTier.status.conditions"}));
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
