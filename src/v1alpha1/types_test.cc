// Strict decoding of the resources the tool reads, as a resource file's
// documents arrive after their conversion from YAML to JSON.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/json.h"
#include "common/json_decode.h"
#include "v1alpha1/v1alpha1.h"

namespace v1alpha1 {
namespace {

namespace json = common::json;

// Decodes a resource document the way resource files are read: unknown keys
// fail and scalars given to text members become text.
template <class T>
common::Error DecodeStrict(const std::string& text, T* out) {
  return json::ReadText(text, out, json::DecodeOptions{.strict = true, .scalars_as_text = true});
}

// A complete resource document of tests/resources, which the schema
// agreement test also validates against its kind's schema.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(TOLVIN_SOURCE_DIR) + "/tests/resources/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << name;
  return text.str();
}


TEST(AgentDecode, RealisticDocumentFillsTheRecord) {
  Agent a;
  ASSERT_FALSE(DecodeStrict(Fixture("agent.json"), &a));
  EXPECT_EQ(a.Kind, "Agent");
  EXPECT_EQ(a.APIVersion, "tolvin.dev/v1alpha1");
  EXPECT_EQ(a.Metadata.Name, "research-assistant");
  EXPECT_EQ(a.Metadata.Generation, 3);
  EXPECT_EQ(a.Metadata.CreationTimestamp.Text, "2024-05-01T12:00:00Z");
  ASSERT_TRUE(a.Metadata.Labels);
  EXPECT_EQ(a.Metadata.Labels->at("tier"), "eu");
  ASSERT_TRUE(a.Metadata.OwnerReferences);
  EXPECT_EQ((*a.Metadata.OwnerReferences)[0].Controller, std::optional<bool>(true));
  EXPECT_FALSE((*a.Metadata.OwnerReferences)[0].BlockOwnerDeletion);
  ASSERT_TRUE(a.Metadata.ManagedFields);
  const ManagedFieldsEntry& mf = (*a.Metadata.ManagedFields)[0];
  ASSERT_TRUE(mf.FieldsV1);
  EXPECT_EQ(json::Compact(*mf.FieldsV1), R"({"f:spec":{"f:image":{}}})");

  EXPECT_EQ(a.Spec.Image, "registry.eu.example/agents/research@sha256:0123");
  EXPECT_EQ(a.Spec.Tier, "eu-confidential");
  ASSERT_TRUE(a.Spec.Env);
  ASSERT_EQ(a.Spec.Env->size(), 5u);
  EXPECT_EQ((*a.Spec.Env)[2].ValueFrom->ResourceFieldRef->Divisor.Text, "1Mi");
  EXPECT_EQ((*a.Spec.Env)[3].ValueFrom->SecretKeyRef->Optional, std::optional<bool>(true));
  EXPECT_EQ(a.Spec.Model.Endpoint, "https://llm.eu.example/v1");
  ASSERT_TRUE(a.Spec.Model.Fallbacks);
  EXPECT_EQ((*a.Spec.Model.Fallbacks)[0].Endpoint, "https://llm2.eu.example/v1");
  EXPECT_EQ(a.Spec.Model.Reasoning, std::optional<bool>(false));
  ASSERT_TRUE(a.Spec.Tools);
  EXPECT_EQ((*a.Spec.Tools)[0].UpstreamURL, "https://search.eu.example/mcp");
  EXPECT_FALSE((*a.Spec.Tools)[0].ServerRef);
  ASSERT_TRUE((*a.Spec.Tools)[1].ServerRef);
  EXPECT_EQ((*a.Spec.Tools)[1].ServerRef->Namespace, "tools");
  EXPECT_EQ(a.Spec.Resources.Requests->at("memory").Text, "1e9");
  EXPECT_EQ((*a.Spec.Resources.Claims)[0].Request, "a100");
  EXPECT_EQ(a.Spec.IdleTimeout->Nanoseconds, 15 * 60 * 1'000'000'000LL);
  EXPECT_EQ(a.Spec.MaxSessionTTL->String(), "1h30m0s");
  EXPECT_EQ(a.Spec.Budget->PerDayUSD->Text, "40");
  EXPECT_FALSE(a.Spec.Budget->PerMonthUSD);
  EXPECT_EQ(a.Spec.MaxConcurrentSessions, std::optional<std::int32_t>(4));
  EXPECT_TRUE(a.Spec.A2A->Expose);
  EXPECT_EQ(a.Spec.CodeInterpreter->WorkspaceSize->Text, "1Gi");
  ASSERT_TRUE(a.Status.Conditions);
  EXPECT_EQ((*a.Status.Conditions)[0].Reason, "Deployed");
  EXPECT_EQ(a.Status.ActiveSessions, 2);
}

TEST(TrustTierDecode, RealisticDocumentFillsTheRecord) {
  TrustTier t;
  ASSERT_FALSE(DecodeStrict(Fixture("trusttier.json"), &t));
  EXPECT_EQ(t.Metadata.Name, "eu-confidential");
  EXPECT_EQ(t.Spec.RuntimeClassName, "kata-cc");
  EXPECT_EQ(t.Spec.Isolation, "confidential");
  EXPECT_TRUE(t.Spec.AttestationRequired);
  EXPECT_EQ(t.Spec.Jurisdiction, "EU");
  EXPECT_EQ(t.Spec.DefaultResources.Limits->at("cpu").Text, "1.5");
  EXPECT_EQ(t.Spec.MaxSessionTTL->String(), "24h0m0s");
  EXPECT_EQ(t.Status.WarmPoolReady, 2);
}

TEST(SovereigntyPolicyDecode, RealisticDocumentFillsTheRecord) {
  SovereigntyPolicy p;
  ASSERT_FALSE(DecodeStrict(Fixture("sovereigntypolicy.json"), &p));
  EXPECT_EQ(p.Metadata.DeletionGracePeriodSeconds, std::optional<std::int64_t>(30));
  EXPECT_EQ(p.Spec.Jurisdiction, "EU");
  EXPECT_THAT(*p.Spec.AllowedJurisdictions, testing::ElementsAre("EU", "EEA"));
  EXPECT_THAT(*p.Spec.AllowedEgressCIDRs, testing::ElementsAre("10.0.0.0/8"));
  EXPECT_THAT(*p.Spec.RequireAttestationFor, testing::ElementsAre("confidential", "microvm"));
  EXPECT_EQ(p.Spec.KeyCustody, "customer");
  EXPECT_EQ(p.Spec.AuditRetentionDays, 365);
  EXPECT_EQ(p.Spec.Enforcement, "audit");
  EXPECT_EQ(p.Status.LastEvaluated->Text, "2024-05-01T12:00:00.5Z");
}

// An unknown key fails wherever it stands, the metadata and the Kubernetes
// value forms included, with the decoder's own message naming the key.
TEST(StrictDecode, UnknownKeyFailsAtAnyDepth) {
  struct Case {
    const char* name;
    const char* doc;
  };
  const Case cases[] = {
      {"top level", R"({"kind":"Agent","x":1})"},
      {"spec", R"({"spec":{"image":"a","x":"b"}})"},
      {"model", R"({"spec":{"model":{"x":true}}})"},
      {"fallback", R"({"spec":{"model":{"fallbacks":[{"endpoint":"e","x":1}]}}})"},
      {"tool", R"({"spec":{"tools":[{"name":"t","x":null}]}})"},
      {"metadata", R"({"metadata":{"name":"a","x":"y"}})"},
      {"owner reference", R"({"metadata":{"ownerReferences":[{"name":"o","x":1}]}})"},
      {"env source", R"({"spec":{"env":[{"name":"A","valueFrom":{"x":{}}}]}})"},
      {"resources", R"({"spec":{"resources":{"x":{}}}})"},
      {"condition", R"({"status":{"conditions":[{"type":"Ready","x":"1"}]}})"},
  };
  for (const Case& c : cases) {
    Agent a;
    common::Error e = DecodeStrict(c.doc, &a);
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e.Message(), "json: unknown field \"x\"") << c.name;
  }
  // Keys that only Kubernetes list metadata has are unknown to object metadata.
  TrustTier t;
  common::Error e = DecodeStrict(R"({"metadata":{"continue":"abc"}})", &t);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.Message(), "json: unknown field \"continue\"");
}

TEST(StrictDecode, KeysMatchRegardlessOfCase) {
  SovereigntyPolicy p;
  ASSERT_FALSE(DecodeStrict(R"({"Kind":"SovereigntyPolicy","SPEC":{"AllowedRegistries":["r"]},
                                "metadata":{"NAME":"n"}})", &p));
  EXPECT_EQ(p.Kind, "SovereigntyPolicy");
  EXPECT_EQ(p.Metadata.Name, "n");
  EXPECT_THAT(*p.Spec.AllowedRegistries, testing::ElementsAre("r"));
}

// Scalars become text only where the member is text: text members, lists of
// text, maps of text and named text types. Quantities keep their own reading.
TEST(StrictDecode, ScalarsBecomeTextOnlyInTextMembers) {
  TrustTier t;
  ASSERT_FALSE(DecodeStrict(R"({"spec":{"jurisdiction":false,"isolation":0,"runtimeClassName":1.5,
                                "warmPoolNamespaces":[true,7,0.1],"allowedNodeLabels":{"zone":3},
                                "defaultResources":{"requests":{"cpu":0.30000001192092896,"memory":1e3}}}})", &t));
  EXPECT_EQ(t.Spec.Jurisdiction, "false");
  EXPECT_EQ(t.Spec.Isolation, "0");
  EXPECT_EQ(t.Spec.RuntimeClassName, "1.5");
  EXPECT_THAT(*t.Spec.WarmPoolNamespaces, testing::ElementsAre("true", "7", "0.1"));
  EXPECT_EQ(t.Spec.AllowedNodeLabels->at("zone"), "3");
  // A number given as a quantity keeps its literal text, not a float32 form.
  EXPECT_EQ(t.Spec.DefaultResources.Requests->at("cpu").Text, "0.30000001192092896");
  EXPECT_EQ(t.Spec.DefaultResources.Requests->at("memory").Text, "1e3");
}

// Members that are not text take only their own JSON type.
TEST(StrictDecode, WrongTypesFail) {
  const char* docs[] = {
      R"({"spec":{"auditRetentionDays":"365"}})",        // quoted integer
      R"({"spec":{"auditRetentionDays":1.5}})",          // fraction
      R"({"spec":{"auditRetentionDays":2147483648}})",   // beyond 32 bits
      R"({"spec":{"allowedRegistries":"r"}})",           // text for a list
      R"({"spec":{"jurisdiction":["EU"]}})",             // list for text
      R"({"spec":{"jurisdiction":{"a":1}}})",            // object for text
      R"({"metadata":{"generation":"1"}})",              // quoted int64
      R"({"metadata":{"labels":["a"]}})",                // list for a map
      R"({"status":{"lastEvaluated":12}})",              // number for a time
      R"({"status":{"lastEvaluated":"yesterday"}})",     // not RFC 3339
      R"({"spec":"x"})",                                 // text for a record
  };
  for (const char* doc : docs) {
    SovereigntyPolicy p;
    EXPECT_TRUE(DecodeStrict(doc, &p)) << doc;
  }
  TrustTier t;
  EXPECT_TRUE(DecodeStrict(R"({"spec":{"attestationRequired":"true"}})", &t));
}

TEST(StrictDecode, DurationGivenAsBareNumberFails) {
  const char* docs[] = {
      R"({"spec":{"idleTimeout":30}})",      // a JSON number
      R"({"spec":{"idleTimeout":"30"}})",    // a number as text: no unit
      R"({"spec":{"maxSessionTTL":1.5}})",
      R"({"spec":{"maxSessionTTL":true}})",
      R"({"spec":{"maxSessionTTL":"1d"}})",  // days are not a unit
  };
  for (const char* doc : docs) {
    Agent a;
    EXPECT_TRUE(DecodeStrict(doc, &a)) << doc;
  }
  Agent a;
  common::Error e = DecodeStrict(R"({"spec":{"idleTimeout":"30"}})", &a);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.Message(), "missing unit in duration \"30\"");
}

TEST(StrictDecode, BadQuantityFails) {
  const char* docs[] = {
      R"({"spec":{"resources":{"limits":{"cpu":"two"}}}})",
      R"({"spec":{"resources":{"limits":{"memory":"1GB"}}}})",
      R"({"spec":{"resources":{"limits":{"memory":true}}}})",
      R"({"spec":{"resources":{"limits":{"memory":""}}}})",
      R"({"spec":{"workspace":{"size":"10 Gi"}}})",
      R"({"spec":{"budget":{"perDayUSD":["1"]}}})",
      R"({"spec":{"env":[{"name":"M","valueFrom":{"resourceFieldRef":{"resource":"r","divisor":"1K"}}}]}})",
  };
  for (const char* doc : docs) {
    Agent a;
    EXPECT_TRUE(DecodeStrict(doc, &a)) << doc;
  }
}

// The policy engine tells a list that is not given (no restriction) from a
// list given empty (nothing allowed); null counts as not given.
TEST(StrictDecode, AbsentListsStayDistinctFromEmptyOnes) {
  SovereigntyPolicy absent, empty, null;
  ASSERT_FALSE(DecodeStrict(R"({"spec":{}})", &absent));
  ASSERT_FALSE(DecodeStrict(R"({"spec":{"allowedJurisdictions":[],"allowedEgressHosts":[]}})", &empty));
  ASSERT_FALSE(DecodeStrict(R"({"spec":{"allowedJurisdictions":null}})", &null));
  EXPECT_FALSE(absent.Spec.AllowedJurisdictions);
  EXPECT_FALSE(absent.Spec.AllowedEgressHosts);
  ASSERT_TRUE(empty.Spec.AllowedJurisdictions);
  EXPECT_TRUE(empty.Spec.AllowedJurisdictions->empty());
  ASSERT_TRUE(empty.Spec.AllowedEgressHosts);
  EXPECT_FALSE(empty.Spec.AllowedRegistries);
  EXPECT_FALSE(null.Spec.AllowedJurisdictions);
}

// The tool does not examine apiVersion; an agent without a spec or model
// has an empty image, endpoint and fallbacks.
TEST(StrictDecode, MissingMembersStayEmpty) {
  const char* docs[] = {
      R"({"kind":"Agent","apiVersion":"other.example/v9","metadata":{"name":"a"}})",
      R"({"kind":"Agent","spec":{"tier":"t"}})",
      R"({"kind":"Agent","spec":{"model":null}})",
  };
  for (const char* doc : docs) {
    Agent a;
    ASSERT_FALSE(DecodeStrict(doc, &a)) << doc;
    EXPECT_EQ(a.Spec.Image, "") << doc;
    EXPECT_EQ(a.Spec.Model.Endpoint, "") << doc;
    EXPECT_FALSE(a.Spec.Model.Fallbacks) << doc;
    EXPECT_FALSE(a.Spec.Tools) << doc;
  }
}

}  // namespace
}  // namespace v1alpha1
