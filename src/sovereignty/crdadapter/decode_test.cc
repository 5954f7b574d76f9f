// Reading a file of resources: telling resources from other input, the
// documents sorted by kind, lists unwrapped, what is skipped, and the
// failures of the first look at each document.
#include "sovereignty/crdadapter/decode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/fs.h"
#include "support/env.h"

namespace crdadapter {
namespace {

using ::testing::StartsWith;

// A policy, an agent and two tiers, with a comment-only document between
// the agent and its tiers.
constexpr const char* kMixedFile = R"(apiVersion: tolvin.dev/v1alpha1
kind: SovereigntyPolicy
metadata:
  name: eu-only
spec:
  allowedJurisdictions: [EU]
  auditRetentionDays: 90
---
apiVersion: tolvin.dev/v1alpha1
kind: Agent
metadata:
  name: support-bot
spec:
  image: registry.eu.example/bots/support@sha256:0123
  tier: restricted
  model:
    endpoint: https://llm.eu.example/v1
---
# nothing here but a comment
---
apiVersion: tolvin.dev/v1alpha1
kind: TrustTier
metadata:
  name: standard
spec:
  runtimeClassName: runc
  isolation: gvisor
---
apiVersion: tolvin.dev/v1alpha1
kind: TrustTier
metadata:
  name: restricted
spec:
  runtimeClassName: kata
  isolation: microvm
  jurisdiction: EU-DE
  attestationRequired: true
)";

TEST(IsCRD, TellsResourcesFromOtherInput) {
  struct Case {
    const char* name;
    std::string input;
    bool want;
  };
  const Case cases[] = {
      {"yaml resources", kMixedFile, true},
      {"json resource", R"({"kind":"Agent","spec":{"image":"x"}})", true},
      {"kind key in another case", "Kind: Agent\n", true},
      {"comment-only first document", "# header\n---\nkind: TrustTier\n", true},
      {"leading null document", "null\n---\nkind: Agent\n", true},
      {"bare policy", R"({"allowedRegistries":["r.example"]})", false},
      {"json array of resources", R"([{"kind":"Agent"},{"kind":"TrustTier"}])", false},
      {"first document without kind", "image: x\n---\nkind: Agent\n", false},
      {"empty kind", "kind: ''\n", false},
      {"null kind", "kind: ~\n", false},
      {"numeric kind", "kind: 5\n", false},
      {"scalar document", "just text\n", false},
      {"broken yaml", "kind: [Agent\n", false},
      {"empty input", "", false},
      {"comments only", "# one\n# two\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsCRD(c.input), c.want) << c.name;
  }
}

// One pass gives what asking IsCRD and then decoding gives, for resources
// and for everything that is not.
TEST(ReadResources, AnswersAsIsCRDThenDecode) {
  const std::string inputs[] = {
      kMixedFile,
      R"({"kind":"Agent","spec":{"image":"x"}})",
      "# header\n---\nnull\n---\nkind: TrustTier\nmetadata: {name: t}\n---\n[1, 2]\n",
      "kind: Agent\n---\nkind: 7\n",
      "kind: Agent\nspec: {bogus: 1}\n",
      "kind: Agent\n---\nkind: [unclosed\n",
      "kind: List\nitems:\n- kind: Agent\n- just text\n",
      R"({"allowedRegistries":["r.example"]})",
      R"([{"kind":"Agent"}])",
      "image: x\n---\nkind: Agent\n",
      "kind: [Agent\n",
      "# c\n---\nkind: {a: 1}\n",
      "",
  };
  for (const std::string& input : inputs) {
    const Resources got = ReadResources(input);
    ASSERT_EQ(got.IsCRD, IsCRD(input)) << input;
    if (!got.IsCRD) continue;
    const common::Result<Objects> want = Decode(input);
    ASSERT_EQ(got.Decoded.err.Message(), want.err.Message()) << input;
    EXPECT_EQ(got.Decoded.value.Policies.size(), want.value.Policies.size()) << input;
    EXPECT_EQ(got.Decoded.value.Agents.size(), want.value.Agents.size()) << input;
    EXPECT_EQ(got.Decoded.value.Tiers.size(), want.value.Tiers.size()) << input;
    EXPECT_EQ(got.Decoded.value.Other, want.value.Other) << input;
  }
}

// Input that is not resources because it cannot be converted keeps the
// reason, with the number of the document that failed.
TEST(ReadResources, KeepsTheConversionFault) {
  EXPECT_EQ(ReadResources("# c\n---\nkind: [Agent\n").ConversionFault.Message(),
            "document 2: yaml: line 2, column 1: did not find expected ',' or ']'");
  EXPECT_FALSE(ReadResources("image: x\n").ConversionFault);
  EXPECT_FALSE(ReadResources("kind: Agent\n---\nkind: [unclosed\n").ConversionFault);
}

// The documents of one file share one alias-expansion budget: two documents
// that each fit alone do not fit together, and the failure is the usual one.
TEST(Decode, OneAliasBudgetPerFile) {
  std::string doc = "kind: Blob\nbig: &a " + std::string(1 << 20, 'x') + "\nrefs: [";
  for (int i = 0; i < 17; ++i) doc += "*a, ";
  doc += "*a]\n";
  common::Result<Objects> one = Decode(doc);
  ASSERT_TRUE(one.ok()) << one.err.Message();
  EXPECT_EQ(one.value.Other, 1);

  common::Result<Objects> two = Decode(doc + "---\n" + doc);
  ASSERT_FALSE(two.ok());
  EXPECT_EQ(two.err.Message(), "document 2: yaml: line 3: document is too large after expanding aliases");
  EXPECT_EQ(ReadResources(doc + "---\n" + doc).Decoded.err.Message(), two.err.Message());
}

TEST(Decode, SortsDocumentsByKindInFileOrder) {
  common::Result<Objects> got = Decode(kMixedFile);
  ASSERT_TRUE(got.ok()) << got.err.Message();
  const Objects& o = got.value;
  ASSERT_EQ(o.Policies.size(), 1u);
  ASSERT_EQ(o.Agents.size(), 1u);
  ASSERT_EQ(o.Tiers.size(), 2u);
  EXPECT_EQ(o.Other, 0);

  EXPECT_EQ(o.Policies[0].Metadata.Name, "eu-only");
  ASSERT_TRUE(o.Policies[0].Spec.AllowedJurisdictions.has_value());
  EXPECT_EQ(*o.Policies[0].Spec.AllowedJurisdictions, std::vector<std::string>{"EU"});
  EXPECT_EQ(o.Policies[0].Spec.AuditRetentionDays, 90);

  EXPECT_EQ(o.Agents[0].Spec.Image, "registry.eu.example/bots/support@sha256:0123");
  EXPECT_EQ(o.Agents[0].Spec.Tier, "restricted");
  EXPECT_EQ(o.Agents[0].Spec.Model.Endpoint, "https://llm.eu.example/v1");

  EXPECT_EQ(o.Tiers[0].Metadata.Name, "standard");
  EXPECT_EQ(o.Tiers[1].Metadata.Name, "restricted");
  EXPECT_EQ(o.Tiers[1].Spec.Isolation, "microvm");
  EXPECT_EQ(o.Tiers[1].Spec.Jurisdiction, "EU-DE");
  EXPECT_TRUE(o.Tiers[1].Spec.AttestationRequired);
}

TEST(Decode, CarriageReturnLineEndings) {
  std::string crlf;
  for (const char* p = kMixedFile; *p != '\0'; ++p) {
    if (*p == '\n') crlf += '\r';
    crlf += *p;
  }
  common::Result<Objects> got = Decode(crlf);
  ASSERT_TRUE(got.ok()) << got.err.Message();
  EXPECT_EQ(got.value.Agents.size(), 1u);
  ASSERT_EQ(got.value.Tiers.size(), 2u);
  EXPECT_EQ(got.value.Tiers[1].Metadata.Name, "restricted");
  EXPECT_EQ(got.value.Agents[0].Spec.Tier, "restricted");
}

TEST(Decode, CountsWhatItSkips) {
  struct Case {
    const char* name;
    std::string input;
    int other;
    std::size_t agents;
  };
  const Case cases[] = {
      {"json array", R"([{"kind":"Agent","spec":{"image":"x"}}])", 1, 0},
      {"scalar document", "hello\n---\nkind: Agent\n", 1, 1},
      {"kind in lower case", "kind: agent\nspec: {image: x}\n", 1, 0},
      {"typed list kind", "kind: AgentList\nitems: [{kind: Agent}]\n", 1, 0},
      {"other kind of the group", "kind: MCPServer\nspec: {url: https://x}\n", 1, 0},
      {"missing kind", "apiVersion: v1\nmetadata: {name: x}\n", 1, 0},
      {"null kind", "kind: null\n", 1, 0},
      {"kind key in another case", "Kind: Agent\nspec: {image: x}\n", 0, 1},
      {"empty and comment-only documents", "---\n# c\n---\n\n---\nkind: Agent\n", 0, 1},
  };
  for (const Case& c : cases) {
    common::Result<Objects> got = Decode(c.input);
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.err.Message();
    EXPECT_EQ(got.value.Other, c.other) << c.name;
    EXPECT_EQ(got.value.Agents.size(), c.agents) << c.name;
  }
}

TEST(Decode, UnwrapsListsToAnyDepth) {
  const char* input = R"(apiVersion: v1
kind: List
items:
- kind: Agent
  spec: {image: a, tier: t1}
- null
- kind: List
  items:
  - kind: TrustTier
    metadata: {name: t1}
  - kind: List
    items:
    - kind: SovereigntyPolicy
      spec: {enforcement: audit}
- kind: ConfigMap
)";
  common::Result<Objects> got = Decode(input);
  ASSERT_TRUE(got.ok()) << got.err.Message();
  EXPECT_EQ(got.value.Agents.size(), 1u);
  EXPECT_EQ(got.value.Tiers.size(), 1u);
  ASSERT_EQ(got.value.Policies.size(), 1u);
  EXPECT_EQ(got.value.Policies[0].Spec.Enforcement, "audit");
  // The null item and the ConfigMap; the Lists themselves are not counted.
  EXPECT_EQ(got.value.Other, 2);
}

TEST(Decode, DeeplyNestedLists) {
  std::string doc = R"({"kind":"Agent","spec":{"image":"deep"}})";
  for (int i = 0; i < 450; ++i) doc = R"({"kind":"List","items":[)" + doc + "]}";
  common::Result<Objects> got = Decode(doc);
  ASSERT_TRUE(got.ok()) << got.err.Message();
  ASSERT_EQ(got.value.Agents.size(), 1u);
  EXPECT_EQ(got.value.Agents[0].Spec.Image, "deep");
  EXPECT_EQ(got.value.Other, 0);
}

TEST(Decode, FailuresOfTheFirstLook) {
  struct Case {
    const char* name;
    std::string input;
    const char* prefix;
  };
  const Case cases[] = {
      {"numeric kind", "kind: Agent\n---\nkind: 7\n", "document 2: "},
      {"items not a list", "kind: List\nitems: {kind: Agent}\n", "document 1: "},
      {"list item not an object", "kind: List\nitems:\n- kind: Agent\n- just text\n", "document 1: "},
      {"yaml that cannot be converted", "kind: Agent\n---\nkind: [unclosed\n", "document 2: "},
  };
  for (const Case& c : cases) {
    common::Result<Objects> got = Decode(c.input);
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_THAT(got.err.Message(), StartsWith(c.prefix)) << c.name;
  }
}

// Everyday Kubernetes manifests hold none of our kinds: every document is
// skipped and nothing fails.
TEST(Decode, ForeignManifests) {
  if (!testsupport::TestDataDir()) GTEST_SKIP() << testsupport::TestDataSkipMessage();
  const std::string path = std::string(TOLVIN_TESTDATA_DIR) + "/manifests/metallb/metallb/config/manifests/metallb-native.yaml";
  common::Result<std::string> data = common::fs::ReadFile(path);
  ASSERT_TRUE(data.ok()) << data.err.Message();
  EXPECT_TRUE(IsCRD(data.value));
  common::Result<Objects> got = Decode(data.value);
  ASSERT_TRUE(got.ok()) << got.err.Message();
  EXPECT_TRUE(got.value.Policies.empty());
  EXPECT_TRUE(got.value.Agents.empty());
  EXPECT_TRUE(got.value.Tiers.empty());
  EXPECT_GT(got.value.Other, 10);
}

}  // namespace
}  // namespace crdadapter
