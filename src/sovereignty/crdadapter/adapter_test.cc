/*
 * Covers the resource adapter in two parts. The LoadPolicy tests cover resource input, bare JSON
 * and YAML policies, files without a document, and errors passed through unchanged, comparing
 * either the resulting Policy members or the exact error text. The Check tests use the CheckTest
 * fixture, whose agent passes its host list, and compare the field paths of the findings in order.
 * They show tool positions renamed to tool names, tools with a server reference skipped, and tier
 * and attestation findings dropped.
 */
#include "sovereignty/crdadapter/adapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "yaml/yaml.h"

namespace crdadapter {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Strings = std::vector<std::string>;

// Spec members with no engine counterpart, such as keyCustody, telemetry and status, are not
// carried over, and engine-only switches stay false. enforcement "warn" is kept because the spec
// is not validated.
TEST(LoadPolicy, CopiesTheResourceSpecMemberByMember) {
  common::Result<sovereignty::Policy> got = LoadPolicy(R"(apiVersion: tolvin.dev/v1alpha1
kind: SovereigntyPolicy
metadata:
  name: eu
spec:
  jurisdiction: EU
  allowedJurisdictions: [EU, CH]
  allowedRegistries: [registry.eu.example]
  allowedEgressHosts: ["*.eu.example"]
  allowedEgressCIDRs: [10.0.0.0/8, not-a-cidr]
  requireAttestationFor: [confidential, gvisor]
  keyCustody: customer-managed
  telemetry: disabled
  auditRetentionDays: 400
  enforcement: warn
status:
  violations: 3
)");
  ASSERT_TRUE(got.ok()) << got.err.Message();
  const sovereignty::Policy& p = got.value;
  EXPECT_EQ(p.Jurisdiction, "EU");
  EXPECT_EQ(p.AllowedJurisdictions, std::optional<Strings>(Strings{"EU", "CH"}));
  EXPECT_EQ(p.AllowedRegistries, std::optional<Strings>(Strings{"registry.eu.example"}));
  EXPECT_EQ(p.AllowedEgressHosts, std::optional<Strings>(Strings{"*.eu.example"}));
  // Not validated: a malformed range is carried over as written.
  EXPECT_EQ(p.AllowedEgressCIDRs, std::optional<Strings>(Strings{"10.0.0.0/8", "not-a-cidr"}));
  EXPECT_THAT(p.RequireAttestationFor, ElementsAre("confidential", "gvisor"));
  EXPECT_EQ(p.AuditRetentionDays, 400);
  EXPECT_EQ(p.Enforcement, "warn");
  EXPECT_FALSE(p.RequireDigest);
  EXPECT_FALSE(p.RequireTLSExternal);
  EXPECT_EQ(p.KeyCustody.Mode, "");
  EXPECT_FALSE(p.Telemetry.Enabled);
}

// policyFromSpec keeps jurisdiction only beside a present, non-empty allowedJurisdictions. An
// explicit empty list stays given, so it admits nothing, and the jurisdiction is dropped.
TEST(LoadPolicy, JurisdictionOnlyCountsBesideAllowedJurisdictions) {
  struct Case {
    const char* name;
    const char* spec;
    std::optional<Strings> allowed;
    const char* jurisdiction;
  };
  const Case cases[] = {
      {"no list", "{jurisdiction: EU}", std::nullopt, ""},
      {"null list", "{jurisdiction: EU, allowedJurisdictions: null}", std::nullopt, ""},
      {"empty list stays given", "{jurisdiction: EU, allowedJurisdictions: []}", Strings{}, ""},
      {"list given", "{jurisdiction: EU, allowedJurisdictions: [DE]}", Strings{"DE"}, "EU"},
  };
  for (const Case& c : cases) {
    // A kind line alone marks resource input here; no apiVersion or metadata is needed.
    common::Result<sovereignty::Policy> got = LoadPolicy(std::string("kind: SovereigntyPolicy\nspec: ") + c.spec + "\n");
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.err.Message();
    EXPECT_EQ(got.value.AllowedJurisdictions, c.allowed) << c.name;
    EXPECT_EQ(got.value.Jurisdiction, c.jurisdiction) << c.name;
  }
  // With nothing else, a jurisdiction of the policy's own constrains nothing.
  common::Result<sovereignty::Policy> eu = LoadPolicy("kind: SovereigntyPolicy\nspec: {jurisdiction: EU}\n");
  ASSERT_TRUE(eu.ok());
  EXPECT_FALSE(eu.value.JurisdictionConstraint().second);
}

// Every document of resource input must decode, and the error names the failing document's number
// and kind. A JSON object carrying kind is resource input as well, so an engine-only member in its
// spec is refused.
TEST(LoadPolicy, ResourceInputNeedsExactlyOnePolicy) {
  struct Case {
    const char* name;
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {"two policies", "kind: SovereigntyPolicy\n---\nkind: SovereigntyPolicy\n",
       "want exactly one SovereigntyPolicy, found 2"},
      {"only an agent", "kind: Agent\nspec: {image: x}\n", "want exactly one SovereigntyPolicy, found 0"},
      {"every document is decoded",
       "kind: SovereigntyPolicy\nspec: {enforcement: audit}\n---\nkind: Agent\nspec: {image: x, replicas: 2}\n",
       R"(document 2 (Agent): error unmarshaling JSON: while decoding JSON: json: unknown field "replicas")"},
      {"wrapped policy document with an engine-only member",
       R"({"kind":"SovereigntyPolicy","spec":{"requireDigest":true}})",
       R"(document 1 (SovereigntyPolicy): error unmarshaling JSON: while decoding JSON: json: unknown field "requireDigest")"},
  };
  for (const Case& c : cases) {
    common::Result<sovereignty::Policy> got = LoadPolicy(c.input);
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_EQ(got.err.Message(), c.message) << c.name;
  }
}

TEST(LoadPolicy, BareJSONPolicyIsReadAsTheWholeFileReads) {
  // The document the resource check read is the file trimmed of white space;
  // a tab before it still makes the whole file no YAML.
  common::Result<sovereignty::Policy> tab = LoadPolicy("\t{\"enforcement\": \"audit\"}");
  ASSERT_FALSE(tab.ok());
  EXPECT_EQ(tab.err.Message(), "yaml: line 1, column 1: found character that cannot start any token");
  // yes is not JSON, so this input goes through the YAML reader, which reads it as true. The
  // document is the whole file but its trailing newline, so the value already read is used.
  common::Result<sovereignty::Policy> bare = LoadPolicy("{\"enforcement\": \"audit\", \"requireDigest\": yes}\n");
  ASSERT_TRUE(bare.ok()) << bare.err.Message();
  EXPECT_EQ(bare.value.Enforcement, "audit");
  EXPECT_TRUE(bare.value.RequireDigest);
}

TEST(LoadPolicy, BareYAMLPolicyReadsAsTheWholeFile) {
  // A block scalar keeps the file's last line break, which the document cut
  // from the file no longer holds.
  common::Result<sovereignty::Policy> block = LoadPolicy("enforcement: |\n  audit\n");
  // The | in the cut document makes readsAsWhole refuse it, so the whole file is parsed. That
  // gives enforcement "audit\n", which ParsePolicy then rejects.
  ASSERT_FALSE(block.ok());
  EXPECT_NE(block.err.Message().find("audit\\n"), std::string::npos) << block.err.Message();
  // Blank and space-only lines after the document still let readsAsWhole accept it, since the
  // document holds no block scalar indicator.
  common::Result<sovereignty::Policy> plain = LoadPolicy("enforcement: audit\nallowedRegistries: [r.example]\n\n \n");
  ASSERT_TRUE(plain.ok()) << plain.err.Message();
  EXPECT_EQ(plain.value.Enforcement, "audit");
}

// A policy nested in the items of a List is found, and the TrustTier item beside it does not count
// toward the one-policy rule.
TEST(LoadPolicy, PolicyInsideAListCounts) {
  common::Result<sovereignty::Policy> got = LoadPolicy(
      "kind: List\nitems:\n- kind: TrustTier\n- kind: SovereigntyPolicy\n  spec: {allowedRegistries: [r.example]}\n");
  ASSERT_TRUE(got.ok()) << got.err.Message();
  EXPECT_EQ(got.value.AllowedRegistries, std::optional<Strings>(Strings{"r.example"}));
}

TEST(LoadPolicy, BarePolicyDocuments) {
  // Only the first YAML document of a bare policy is read.
  common::Result<sovereignty::Policy> yaml2 =
      LoadPolicy("allowedRegistries: [first.example]\n---\nallowedRegistries: [second.example]\n");
  ASSERT_TRUE(yaml2.ok()) << yaml2.err.Message();
  EXPECT_EQ(yaml2.value.AllowedRegistries, std::optional<Strings>(Strings{"first.example"}));

  // This input takes the JSON-only path, and the explicit empty list stays present instead of
  // becoming absent.
  common::Result<sovereignty::Policy> json = LoadPolicy(R"({"allowedEgressHosts": [], "enforcement": "audit"})");
  ASSERT_TRUE(json.ok()) << json.err.Message();
  EXPECT_EQ(json.value.AllowedEgressHosts, std::optional<Strings>(Strings{}));
  EXPECT_EQ(json.value.Enforcement, "audit");

  // A file without any document is refused: a truncated or wrongly
  // templated policy must not open the gate.
  for (const char* empty : {"", "\n \t\n", "# just a comment\n", "---\n", "--- # c\n---\n...\n", "%YAML 1.1\n---\n",
                            "\xef\xbb\xbf# comment\r\n"}) {
    common::Result<sovereignty::Policy> got = LoadPolicy(empty);
    ASSERT_FALSE(got.ok()) << testing::PrintToString(empty);
    EXPECT_EQ(got.err.Message(),
              "the file holds no policy: it is empty or holds only comments and document separators");
  }
  // Written out, an empty policy still restricts nothing.
  for (const char* open : {"{}", "null", "~", "# c\n---\nnull\n", "--- {}\n", "spec: null\n"}) {
    common::Result<sovereignty::Policy> got = LoadPolicy(open);
    ASSERT_TRUE(got.ok()) << open << ": " << got.err.Message();
    EXPECT_FALSE(got.value.AllowedRegistries.has_value()) << open;
    EXPECT_FALSE(got.value.AllowedJurisdictions.has_value()) << open;
    EXPECT_TRUE(got.value.EgressUnrestricted()) << open;
  }
}

// Errors from the YAML reader and from ParsePolicy come back with their own text, with nothing
// added.
TEST(LoadPolicy, BarePolicyFailuresAreReturnedUnchanged) {
  const std::string broken = "allowedRegistries: [unclosed\n";
  common::Result<std::string> converted = yaml::ToJSON(broken);
  ASSERT_FALSE(converted.ok());
  common::Result<sovereignty::Policy> got = LoadPolicy(broken);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.err.Message(), converted.err.Message());

  const std::string invalid = R"({"enforcement": "block"})";
  common::Result<sovereignty::Policy> parsed = sovereignty::ParsePolicy(invalid);
  ASSERT_FALSE(parsed.ok());
  common::Result<sovereignty::Policy> loaded = LoadPolicy(invalid);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.err.Message(), parsed.err.Message());
}

// An agent whose tools sit at other positions in the engine's view than in
// the resource, and a policy that finds fault with most of it.
class CheckTest : public ::testing::Test {
 protected:
  // A pinned image and a model endpoint on the allowed host list, so the agent alone has no
  // findings; tests add tools, fallbacks or tiers.
  void SetUp() override {
    agent.Image = "registry.eu.example/bot@sha256:" + std::string(64, 'a');
    agent.Model.Endpoint = "https://llm.eu.example/v1";
    policy.AllowedEgressHosts = Strings{"llm.eu.example", "tools.eu.example"};
  }
  static v1alpha1::ToolSpec tool(std::string name, std::string url) {
    v1alpha1::ToolSpec t;
    t.Name = std::move(name);
    t.UpstreamURL = std::move(url);
    return t;
  }
  // Only the field paths, in report order.
  static Strings fields(const sovereignty::Report& r) {
    Strings out;
    for (const sovereignty::Violation& v : r.Violations) out.push_back(v.Field);
    return out;
  }

  sovereignty::Policy policy;
  v1alpha1::AgentSpec agent;
};

// The tool with a server reference is left out of the engine's view, which moves weather from
// position 2 to position 1. Its finding still names weather, and the unnamed tool gets empty
// brackets.
TEST_F(CheckTest, ToolPathsNameTheTool) {
  v1alpha1::ToolSpec viaServer;
  viaServer.Name = "search";
  viaServer.ServerRef = v1alpha1::ServerRef{};
  viaServer.ServerRef->Name = "search-server";
  agent.Tools = std::vector<v1alpha1::ToolSpec>{
      tool("calendar", "https://tools.eu.example/calendar"),
      viaServer,
      tool("weather", "https://weather.us.example/api"),
      tool("", "https://elsewhere.example/"),
  };
  sovereignty::Report r = Check(policy, agent, nullptr);
  EXPECT_FALSE(r.Compliant);
  EXPECT_THAT(fields(r), ElementsAre("spec.tools[weather].upstreamURL", "spec.tools[].upstreamURL"));
  ASSERT_EQ(r.Violations.size(), 2u);
  EXPECT_EQ(r.Violations[0].Code, "egress-not-allowed");
  EXPECT_THAT(r.Violations[0].Message, HasSubstr("weather.us.example"));
}

// Tool names that hold engine paths themselves: each position renames the
// first occurrence of its own path, in position order, so a name may be
// renamed again by a later position but never by an earlier one, and only
// the plain decimal form of a position counts.
TEST_F(CheckTest, ToolNamesHoldingToolPaths) {
  // Tool 0's name holds position 2's path, which is renamed to b. Tool 1's name "3].url" completes
  // spec.tools[3].url with the head in front of it, so position 3 renames it to c and a dangling
  // suffix is left.
  agent.Tools = std::vector<v1alpha1::ToolSpec>{
      tool("spec.tools[2].url", "https://a.example/"),
      tool("3].url", "https://a.example/"),
      tool("b", "https://a.example/"),
      tool("c", "https://a.example/"),
      tool("spec.tools[0].url spec.tools[04].url spec.tools[5].url spec.tools[5].url", "https://a.example/"),
      tool("e", "https://a.example/"),
      tool("spec.tools[6].url", "https://a.example/"),
      tool("spec.tools[99999999999999999999999].url", "https://a.example/"),
  };
  // In tool 4's name, position 0 is earlier and is left alone, 04 has a leading zero, and only the
  // first of the two 5 paths becomes e. Tool 6 holds its own path, which is not renamed, and the
  // huge number exceeds the tool count.
  sovereignty::Report r = Check(policy, agent, nullptr);
  EXPECT_THAT(fields(r),
              ElementsAre("spec.tools[spec.tools[b].upstreamURL].upstreamURL",
                          "spec.tools[c].upstreamURL].upstreamURL",
                          "spec.tools[b].upstreamURL",
                          "spec.tools[c].upstreamURL",
                          "spec.tools[spec.tools[0].url spec.tools[04].url spec.tools[e].upstreamURL "
                          "spec.tools[5].url].upstreamURL",
                          "spec.tools[e].upstreamURL",
                          "spec.tools[spec.tools[6].url].upstreamURL",
                          "spec.tools[spec.tools[99999999999999999999999].url].upstreamURL"));
}

// The empty fallback keeps position 0 and is reported as invalid-url, while the foreign one fails
// the host list. The empty image comes first in step order.
TEST_F(CheckTest, EndpointsAreTakenFromTheModelAndItsFallbacks) {
  v1alpha1::ModelFallback empty;
  v1alpha1::ModelFallback foreign;
  foreign.Endpoint = "https://llm.us.example/v1";
  agent.Model.Fallbacks = std::vector<v1alpha1::ModelFallback>{empty, foreign};
  agent.Image = "";
  sovereignty::Report r = Check(policy, agent, nullptr);
  EXPECT_THAT(fields(r), ElementsAre("spec.image", "spec.model.fallbacks[0].endpoint", "spec.model.fallbacks[1].endpoint"));
  ASSERT_EQ(r.Violations.size(), 3u);
  EXPECT_EQ(r.Violations[0].Code, "invalid-image");
  EXPECT_EQ(r.Violations[1].Code, "invalid-url");
  EXPECT_EQ(r.Violations[2].Code, "egress-not-allowed");
}

TEST_F(CheckTest, TierFindings) {
  policy.AllowedJurisdictions = Strings{"EU"};
  policy.RequireAttestationFor = {"gvisor"};
  policy.Enforcement = "audit";

  // Without a tier the jurisdiction is not judged, and the report is compliant.
  sovereignty::Report none = Check(policy, agent, nullptr);
  EXPECT_TRUE(none.Compliant);
  EXPECT_TRUE(none.Violations.empty());
  EXPECT_EQ(none.Enforcement, "audit");

  // A tier outside the allowed jurisdictions is reported; its missing
  // attestation never is.
  v1alpha1::TrustTierSpec tier;
  tier.Isolation = "gvisor";
  tier.Jurisdiction = "US";
  tier.AttestationRequired = false;
  // The engine also reports the missing attestation for gvisor; Check erases it and recomputes
  // Compliant from what remains.
  sovereignty::Report us = Check(policy, agent, &tier);
  EXPECT_FALSE(us.Compliant);
  ASSERT_EQ(us.Violations.size(), 1u);
  EXPECT_EQ(us.Violations[0].Code, "jurisdiction-not-allowed");
  EXPECT_EQ(us.Violations[0].Field, "tier.jurisdiction");

  // EU-DE is a sub-jurisdiction of EU, and the attestation finding is dropped again, so nothing is
  // left.
  tier.Jurisdiction = "EU-DE";
  sovereignty::Report eu = Check(policy, agent, &tier);
  EXPECT_TRUE(eu.Compliant) << (eu.Violations.empty() ? "" : eu.Violations[0].String());
}

// No enforcement is set, so the report carries "enforce", just as CheckAgent reports for an empty
// value.
TEST_F(CheckTest, EnforcementDefaultsLikeTheEngine) {
  sovereignty::Report r = Check(policy, agent, nullptr);
  EXPECT_TRUE(r.Compliant);
  EXPECT_EQ(r.Enforcement, "enforce");
}

}  // namespace
}  // namespace crdadapter
