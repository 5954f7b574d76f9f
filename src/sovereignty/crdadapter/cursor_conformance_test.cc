// Records read through the YAML events' cursor must be what reading the
// document's JSON value gives, records and values alike; where the cursor
// fails, the value decides. The table also pins which documents the cursor
// takes, so that the common ones are read in one pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format.h"
#include "common/json_decode.h"
#include "common/json_write.h"
#include "sovereignty/crdadapter/decode.h"
#include "support/yaml_count.h"
#include "v1alpha1/v1alpha1.h"
#include "yaml/cursor.h"
#include "yaml/yaml.h"

namespace crdadapter {
namespace {

namespace json = common::json;

// Any value walked through a cursor, as a tree, to hold against ParseValue.
json::Value walk(json::Cursor& c) {
  json::Value v;
  switch (c.Current()) {
    case json::Kind::kObject: {
      v = json::Value::Object();
      c.Enter();
      std::string_view key;
      while (c.NextKey(&key)) {
        // The cursor leaves a repeated key to the tree.
        for (const json::Member& m : v.members) {
          if (m.first == key) c.Fail();
        }
        if (c.Failed()) return v;
        json::Member& m = v.members.emplace_back();
        m.first.assign(key);
        m.second = walk(c);
      }
      return v;
    }
    case json::Kind::kArray:
      v = json::Value::Array();
      c.Enter();
      while (c.NextItem()) v.items.push_back(walk(c));
      return v;
    case json::Kind::kString: return json::Value::String(std::string(c.Text()));
    case json::Kind::kNumber: {
      v = json::Value::Number(std::string(c.Text()));
      v.source_float = c.SourceFloat();
      return v;
    }
    case json::Kind::kBool: return json::Value::Bool(c.Boolean());
    case json::Kind::kNull: return v;
  }
  return v;
}

// Reads the resource of `doc` through the cursor and through its value into
// records of type T; returns whether the cursor took it, having checked that
// what it took equals the value's reading.
template <class T>
bool expectSameRecord(const std::string& doc) {
  common::Result<json::Value> value = yaml::ParseValue(doc);
  T fromValue;
  const bool valueReads = value.ok() && !json::Decoder({.strict = true, .scalars_as_text = true}).Decode(value.value, &fromValue);

  yaml::EventCursor c(doc);
  T fromCursor;
  const bool taken = c.Start() && !json::ReadRecord(c, &fromCursor, {.strict = true, .scalars_as_text = true}) &&
                     c.Finish();
  if (taken) {
    EXPECT_TRUE(valueReads) << doc;
    EXPECT_EQ(json::WriteText(fromCursor, json::Writer::Style::kCompact),
              json::WriteText(fromValue, json::Writer::Style::kCompact))
        << doc;
  }
  // The walk of the same events, each key once: every value the cursor
  // gives is the value's own.
  yaml::EventCursor w(doc);
  if (w.Start()) {
    json::Value walked = walk(w);
    if (w.Finish()) {
      EXPECT_TRUE(value.ok()) << doc;
      if (value.ok()) {
        EXPECT_EQ(json::Compact(walked), json::Compact(value.value)) << doc;
      }
    }
  }
  return taken;
}

constexpr const char* kAgentHead = "apiVersion: tolvin.dev/v1alpha1\nkind: Agent\n";

struct CursorCase {
  const char* name;
  std::string doc;
  bool taken;  // whether the cursor reads it
};

TEST(EventCursor, ReadsRecordsAsTheirValues) {
  const std::string agent = kAgentHead;
  const CursorCase cases[] = {
      {"agent", agent + R"(metadata:
  name: bot
  labels: {team: a, "x/y": "2"}
  annotations:
    z: last
    a: first
spec:
  image: registry.example/bot:1
  tier: standard
  model:
    endpoint: https://llm.example/v1
    fallbacks: [{endpoint: ""}, {endpoint: https://b.example}]
  tools:
  - name: search
    upstreamURL: https://search.example/mcp
  - name: files
    serverRef: {name: files}
)",
       true},
      {"kind before apiVersion", "kind: Agent\napiVersion: v1\nspec: {image: a}\n", true},
      {"no apiVersion", "kind: TrustTier\nspec:\n  jurisdiction: NO\n  attestationRequired: yes\n", true},
      {"typed scalars as text", "kind: TrustTier\nspec: {jurisdiction: 0, isolation: 1.5e3}\n", true},
      {"quoted words stay text", "kind: TrustTier\nspec: {jurisdiction: \"NO\", isolation: 'true'}\n", true},
      {"a key in another case", agent + "Spec:\n  IMAGE: x\n", true},
      {"null members", agent + "metadata:\nspec:\n  tools:\n  model: ~\n", true},
      {"policy", R"(apiVersion: tolvin.dev/v1alpha1
kind: SovereigntyPolicy
metadata: {name: p}
spec:
  allowedEgressHosts: ["*.example", api.example]
  allowedEgressCIDRs: [10.0.0.0/8]
  auditRetentionDays: 30
  enforcement: audit
)",
       true},
      {"JSON form", R"({"apiVersion": "v1", "kind": "Agent", "spec": {"image": "a", "tier": "t"}})", true},
      {"another kind", "apiVersion: v1\nkind: ConfigMap\ndata:\n  a: \"1\"\n  b: [x, {k: 2}]\n", false},
      {"null kind", "apiVersion: v1\nkind: null\n", true},
          // Left to the value.
      {"anchor and alias", agent + "spec:\n  image: &i a\n  tier: *i\n", false},
      {"merge key", agent + "spec:\n  <<: {image: a}\n", false},
      {"tag", agent + "spec:\n  image: !!str 12\n", true},
      {"repeated key", agent + "spec:\n  image: a\n  image: b\n", false},
      {"same member twice", agent + "spec:\n  image: a\n  Image: b\n", false},
      {"repeated map key", agent + "metadata:\n  labels: {a: x, a: y}\n", true},
      {"unknown key", agent + "spec:\n  images: a\n", false},
      {"wrong type", "kind: SovereigntyPolicy\nspec:\n  auditRetentionDays: \"30\"\n", false},
      {"list member given text", agent + "spec:\n  tools: none\n", false},
      {"kind key in another case", "apiVersion: v1\nKind: Agent\n", true},
      {"kind repeated", "apiVersion: v1\nkind: ConfigMap\nkind: Agent\nspec: {image: a}\n", false},
      {"items beside another kind", "kind: ConfigMap\nitems: 3\n", false},
      {"a list", "kind: List\nitems:\n- kind: Agent\n  spec: {image: a}\n", false},
      {"empty kind", "kind: ''\n", true},
      {"infinite float", "kind: ConfigMap\ndata: {a: .inf}\n", false},
      {"non-text key", "kind: ConfigMap\ndata: {1: a}\n", false},
      {"a key YAML reads as a flag", "kind: ConfigMap\ndata: {y: a}\n", false},
      {"syntax error", agent + "spec: [a\n", false},
      {"not a mapping", "- kind: Agent\n", false},
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool taken = false;
    if (c.doc.find("SovereigntyPolicy") != std::string::npos) {
      taken = expectSameRecord<v1alpha1::SovereigntyPolicy>(c.doc);
    } else if (c.doc.find("TrustTier") != std::string::npos) {
      taken = expectSameRecord<v1alpha1::TrustTier>(c.doc);
    } else {
      taken = expectSameRecord<v1alpha1::Agent>(c.doc);
    }
    EXPECT_EQ(taken, c.taken);
  }
}

// The records of a file, errors included, as text.
std::string decoded(const std::string& file) {
  common::Result<Objects> r = Decode(file);
  if (!r.ok()) return "error: " + r.err.Message();
  std::string out;
  for (const auto& p : r.value.Policies) out += json::WriteText(p, json::Writer::Style::kCompact);
  for (const auto& a : r.value.Agents) out += json::WriteText(a, json::Writer::Style::kCompact);
  for (const auto& t : r.value.Tiers) out += json::WriteText(t, json::Writer::Style::kCompact);
  return out + common::Sprintf(" other %d", r.value.Other);
}

TEST(Decode, PlainJSONReadsAsItsYAMLReading) {
  // Each document is read once by the JSON reader alone; with "v1" escaped
  // it is no longer plain and is read by libyaml: both give one result.
  const std::vector<std::string> docs = {
      R"({"apiVersion": "v1", "kind": "Agent", "metadata": {"name": "a", "labels": {"x": "1"}},
          "spec": {"image": "r.example/a:1", "tier": "t", "tools": [{"name": "s", "upstreamURL": "https://s.example"}]}})",
      R"({"apiVersion": "v1", "kind": "TrustTier", "metadata": {"name": "t"}, "spec": {"jurisdiction": 7, "attestationRequired": true}})",
      R"({"apiVersion": "v1", "spec": {"image": "a"}, "Spec": {"tier": "t"}, "kind": "Agent"})",
      R"({"apiVersion": "v1", "kind": "Agent", "spec": {"images": "a"}})",
      R"({"apiVersion": "v1", "kind": "SovereigntyPolicy", "spec": {"auditRetentionDays": "30"}})",
      R"({"apiVersion": "v1", "kind": "List", "items": [{"kind": "Agent", "spec": {"image": "a"}}, null, {"kind": "ConfigMap"}]})",
      R"({"apiVersion": "v1", "kind": "ConfigMap", "data": {"a": [1, {"b": null}]}})",
      R"({"apiVersion": "v1", "kind": ""})",
  };
  for (const std::string& doc : docs) {
    std::string escaped = doc;
    escaped.replace(escaped.find("\"v1\""), 4, "\"\\u00761\"");
    const long before = testsupport::YamlParserSetUps();
    const std::string plain = decoded(doc);
    EXPECT_EQ(testsupport::YamlParserSetUps(), before) << doc;
    EXPECT_EQ(plain, decoded(escaped)) << doc;
    EXPECT_EQ(decoded(doc + "\n---\n" + doc), decoded(escaped + "\n---\n" + escaped)) << doc;
  }
}

TEST(Decode, FilesMixingBothReadings) {
  // Documents read either way keep their numbers and order.
  const std::string file = std::string(kAgentHead) + "spec: {image: a, tier: t}\n---\n# comment\n---\n" +
                           "kind: TrustTier\nmetadata: {name: t}\nspec: &s {isolation: gvisor}\n---\n" +
                           "kind: TrustTier\nmetadata: {name: u}\n---\n" + "kind: Agent\nspec: {tools: 3}\n";
  common::Result<Objects> r = Decode(file);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.err.Message().substr(0, 22), "document 5 (Agent): er");
}

}  // namespace
}  // namespace crdadapter
