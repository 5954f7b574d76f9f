// Reading resource documents straight from the YAML events must give what
// decoding their JSON values gives, records, counts and messages alike; and
// it must be the reading the common documents actually take.
#include "sovereignty/crdadapter/direct.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json_write.h"
#include "sovereignty/crdadapter/decode.h"

namespace crdadapter {
namespace {

namespace json = common::json;

template <class T>
std::vector<std::string> written(const std::vector<T>& records) {
  std::vector<std::string> out;
  for (const T& r : records) out.push_back(json::WriteText(r, json::Writer::Style::kCompact));
  return out;
}

// Decode and DecodeThroughValues agree on `text`: the same message, or the
// same records and count.
void expectSameDecoding(const std::string& text) {
  common::Result<Objects> direct = Decode(text);
  common::Result<Objects> values = DecodeThroughValues(text);
  ASSERT_EQ(direct.ok(), values.ok()) << text;
  if (!direct.ok()) {
    EXPECT_EQ(direct.err.Message(), values.err.Message()) << text;
    return;
  }
  EXPECT_EQ(written(direct.value.Policies), written(values.value.Policies)) << text;
  EXPECT_EQ(written(direct.value.Agents), written(values.value.Agents)) << text;
  EXPECT_EQ(written(direct.value.Tiers), written(values.value.Tiers)) << text;
  EXPECT_EQ(direct.value.Other, values.value.Other) << text;
}

constexpr const char* kAgentHead = "apiVersion: tolvin.dev/v1alpha1\nkind: Agent\n";

struct DirectCase {
  const char* name;
  std::string doc;
  bool direct;  // whether the direct reading takes it
};

TEST(ReadDirect, EqualsDecodingTheValue) {
  const std::string agent = kAgentHead;
  const DirectCase cases[] = {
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
      {"another kind", "apiVersion: v1\nkind: ConfigMap\ndata:\n  a: \"1\"\n  b: [x, {k: 2}]\n", true},
      {"another kind, null kind", "apiVersion: v1\nkind: null\n", false},
      // Left to the general path.
      {"anchor and alias", agent + "spec:\n  image: &i a\n  tier: *i\n", false},
      {"merge key", agent + "spec:\n  <<: {image: a}\n", false},
      {"tag", agent + "spec:\n  image: !!str 12\n", false},
      {"repeated key", agent + "spec:\n  image: a\n  image: b\n", false},
      {"same member twice", agent + "spec:\n  image: a\n  Image: b\n", false},
      {"repeated map key", agent + "metadata:\n  labels: {a: x, a: y}\n", true},
      {"unknown key", agent + "spec:\n  images: a\n", false},
      {"wrong type", "kind: SovereigntyPolicy\nspec:\n  auditRetentionDays: \"30\"\n", false},
      {"list member given text", agent + "spec:\n  tools: none\n", false},
      {"kind key in another case", "apiVersion: v1\nKind: Agent\n", false},
      {"kind repeated", "apiVersion: v1\nkind: ConfigMap\nkind: Agent\nspec: {image: a}\n", false},
      {"items beside another kind", "kind: ConfigMap\nitems: 3\n", false},
      {"a list", "kind: List\nitems:\n- kind: Agent\n  spec: {image: a}\n", false},
      {"empty kind", "kind: ''\n", false},
      {"infinite float", "kind: ConfigMap\ndata: {a: .inf}\n", false},
      {"non-text key", "kind: ConfigMap\ndata: {1: a}\n", false},
      {"a key YAML reads as a flag", "kind: ConfigMap\ndata: {y: a}\n", false},
      {"syntax error", agent + "spec: [a\n", false},
      {"not a mapping", "- kind: Agent\n", false},
  };
  for (const DirectCase& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameDecoding(c.doc);
    Objects objs;
    EXPECT_EQ(ReadDirect(c.doc, &objs), c.direct);
    if (!c.direct) {
      EXPECT_TRUE(objs.Agents.empty() && objs.Tiers.empty() && objs.Policies.empty() && objs.Other == 0);
    }
  }
}

TEST(ReadDirect, FilesMixingBothReadings) {
  // Documents read either way keep their numbers and order.
  const std::string file = std::string(kAgentHead) + "spec: {image: a, tier: t}\n---\n# comment\n---\n" +
                           "kind: TrustTier\nmetadata: {name: t}\nspec: &s {isolation: gvisor}\n---\n" +
                           "kind: TrustTier\nmetadata: {name: u}\n---\n" + "kind: Agent\nspec: {tools: 3}\n";
  expectSameDecoding(file);
  common::Result<Objects> r = Decode(file);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.err.Message().substr(0, 22), "document 5 (Agent): er");
}

}  // namespace
}  // namespace crdadapter
