// Decoding resource documents into records: member values typed from YAML,
// unknown members refused, absent and empty lists kept apart, and the tier
// looked up by name.
#include "sovereignty/crdadapter/decode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace crdadapter {
namespace {

using ::testing::StartsWith;

// Every strict failure carries the same three-part prefix built in decodeStrict, and the document
// number counts each text the splitter yields, comment-only ones included; an item of a List
// reports the List's number with its own kind.
TEST(Decode, FailureMessages) {
  struct Case {
    const char* name;
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {"unknown member of a spec",
       "kind: Agent\nspec:\n  image: x\n  replicas: 3\n",
       R"(document 1 (Agent): error unmarshaling JSON: while decoding JSON: json: unknown field "replicas")"},
      {"unknown member of the metadata",
       "kind: TrustTier\nmetadata:\n  name: t\n  nmae: u\n",
       R"(document 1 (TrustTier): error unmarshaling JSON: while decoding JSON: json: unknown field "nmae")"},
      {"unknown top-level member",
       "kind: SovereigntyPolicy\nspecs: {}\n",
       R"(document 1 (SovereigntyPolicy): error unmarshaling JSON: while decoding JSON: json: unknown field "specs")"},
      {"comment-only document still takes a number",
       "kind: ConfigMap\n---\n# only a comment\n---\nkind: Agent\nspec: {bogus: 1}\n",
       R"(document 3 (Agent): error unmarshaling JSON: while decoding JSON: json: unknown field "bogus")"},
      {"second item of a list, with the list's number and the item's kind",
       "kind: ConfigMap\n---\nkind: List\nitems:\n- kind: Agent\n  spec: {image: a}\n"
       "- kind: TrustTier\n  spec: {isolaton: gvisor}\n",
       R"(document 2 (TrustTier): error unmarshaling JSON: while decoding JSON: json: unknown field "isolaton")"},
      {"kind key in another case keeps the kind as written",
       "KIND: Agent\nspec: {extra: true}\n",
       R"(document 1 (Agent): error unmarshaling JSON: while decoding JSON: json: unknown field "extra")"},
  };
  // Each case is a separate call to Decode, so no state carries from one case to the next.
  for (const Case& c : cases) {
    common::Result<Objects> got = Decode(c.input);
    ASSERT_FALSE(got.ok()) << c.name;
    // The whole message is compared, so any change to the wrapping wording or its order breaks
    // every case here.
    EXPECT_EQ(got.err.Message(), c.message) << c.name;
    // No partial result reaches the caller.
    EXPECT_TRUE(got.value.Agents.empty() && got.value.Tiers.empty() && got.value.Other == 0) << c.name;
  }
}

// Unquoted YAML values keep their YAML type up to the record, where a text
// member takes their text form and other members keep their type rules.
TEST(Decode, ScalarTyping) {
  // The jurisdiction field is the text the record's member is expected to hold after decoding.
  struct Case {
    const char* name;
    const char* value;
    bool ok;
    std::string jurisdiction;
  };
  // The expectations show how a typed scalar becomes text: 0x1F is read as the integer 31, 1.0e+6
  // comes out as 1e+06, 2.0 as 2, and a long fraction is cut to 3.1415927.
  const Case cases[] = {
      {"unquoted NO is a boolean", "NO", true, "false"},
      {"quoted NO stays text", "'NO'", true, "NO"},
      {"unquoted yes", "yes", true, "true"},
      {"unquoted zero", "0", true, "0"},
      {"hexadecimal integer", "0x1F", true, "31"},
      {"fraction at single precision", "3.14159265358979", true, "3.1415927"},
      {"whole float in exponent form", "1.0e+6", true, "1e+06"},
      {"whole float below the exponent range", "2.0", true, "2"},
      {"large integer keeps its digits", "1000000", true, "1000000"},
      {"a list is not text", "[EU]", false, ""},
  };
  for (const Case& c : cases) {
    // Each value is spliced in unchanged, so quoting is part of the case: 'NO' becomes spec
    // jurisdiction 'NO', which stays text.
    std::string input = std::string("kind: TrustTier\nspec:\n  jurisdiction: ") + c.value + "\n";
    common::Result<Objects> got = Decode(input);
    // The error message is printed so that an unexpected failure shows its cause, not only the
    // mismatch.
    ASSERT_EQ(got.ok(), c.ok) << c.name << ": " << got.err.Message();
    if (!c.ok) {
      // Only the prefix is fixed; the decoder's own wording for a list given to a text member is
      // left open.
      EXPECT_THAT(got.err.Message(), StartsWith("document 1 (TrustTier): error unmarshaling JSON: while decoding JSON: "));
      continue;
    }
    // The size is asserted first so that Tiers[0] below is never read from an empty vector.
    ASSERT_EQ(got.value.Tiers.size(), 1u);
    EXPECT_EQ(got.value.Tiers[0].Spec.Jurisdiction, c.jurisdiction) << c.name;
  }
}

// Turning scalars into text applies only to text members; integer, boolean and duration members
// still refuse quoted text, fractions or bare numbers, while a whole float such as 3.0 passes as
// an integer.
TEST(Decode, NonTextMembersKeepTheirTypeRules) {
  struct Case {
    const char* name;
    std::string input;
    bool ok;
  };
  const Case cases[] = {
      {"quoted integer", "kind: SovereigntyPolicy\nspec: {auditRetentionDays: '30'}\n", false},
      {"fractional integer", "kind: SovereigntyPolicy\nspec: {auditRetentionDays: 1.5}\n", false},
      {"integer out of range", "kind: SovereigntyPolicy\nspec: {auditRetentionDays: 4294967296}\n", false},
      {"text for a boolean", "kind: TrustTier\nspec: {attestationRequired: 'true'}\n", false},
      {"bare number for a duration", "kind: TrustTier\nspec: {maxSessionTTL: 30}\n", false},
      {"duration as text", "kind: TrustTier\nspec: {maxSessionTTL: 1h30m}\n", true},
      {"boolean as on", "kind: TrustTier\nspec: {attestationRequired: on}\n", true},
      {"whole float for an integer", "kind: TrustTier\nspec: {warmPoolSize: 3.0}\n", true},
  };
  for (const Case& c : cases) {
    common::Result<Objects> got = Decode(c.input);
    EXPECT_EQ(got.ok(), c.ok) << c.name << ": " << got.err.Message();
  }
  // Unquoted yes is a YAML boolean and reaches the boolean member as true, not only as a
  // successful decode.
  common::Result<Objects> on = Decode("kind: TrustTier\nspec: {attestationRequired: yes}\n");
  ASSERT_TRUE(on.ok()) << on.err.Message();
  EXPECT_TRUE(on.value.Tiers[0].Spec.AttestationRequired);
}

// An optional list keeps three readings apart: [] gives a present but empty list, while a missing
// key and an explicit null both leave it absent.
TEST(Decode, AbsentAndEmptyListsStayApart) {
  common::Result<Objects> got = Decode(
      "kind: SovereigntyPolicy\nspec: {allowedJurisdictions: []}\n---\n"
      "kind: SovereigntyPolicy\nspec: {jurisdiction: EU}\n---\n"
      "kind: SovereigntyPolicy\nspec: {allowedJurisdictions: null}\n");
  ASSERT_TRUE(got.ok()) << got.err.Message();
  ASSERT_EQ(got.value.Policies.size(), 3u);
  ASSERT_TRUE(got.value.Policies[0].Spec.AllowedJurisdictions.has_value());
  EXPECT_TRUE(got.value.Policies[0].Spec.AllowedJurisdictions->empty());
  EXPECT_FALSE(got.value.Policies[1].Spec.AllowedJurisdictions.has_value());
  EXPECT_FALSE(got.value.Policies[2].Spec.AllowedJurisdictions.has_value());
}

// Tier scans Tiers in order and compares bytes, so of the two tiers named gold the first (gvisor)
// wins, and a different case, a trailing space or an empty name finds nothing.
TEST(Objects, TierMatchesTheNameExactlyAndTakesTheFirst) {
  common::Result<Objects> got = Decode(
      "kind: TrustTier\nmetadata: {name: gold}\nspec: {isolation: gvisor}\n---\n"
      "kind: TrustTier\nmetadata: {name: gold}\nspec: {isolation: microvm}\n---\n"
      "kind: TrustTier\nmetadata: {name: Silver}\n");
  ASSERT_TRUE(got.ok()) << got.err.Message();
  const v1alpha1::TrustTier* gold = got.value.Tier("gold");
  ASSERT_NE(gold, nullptr);
  EXPECT_EQ(gold->Spec.Isolation, "gvisor");
  EXPECT_EQ(got.value.Tier("silver"), nullptr);
  EXPECT_EQ(got.value.Tier("gold "), nullptr);
  EXPECT_EQ(got.value.Tier(""), nullptr);
}

}  // namespace
}  // namespace crdadapter
