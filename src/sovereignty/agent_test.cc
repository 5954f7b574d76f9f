/*
 * Runs CheckAgent end to end and compares the findings, flattened into code|field|message strings,
 * against an exact expected list, so their order matters as much as their text. cleanAgent gives
 * an agent with no findings under an open policy, and most tests change one field of a copy so
 * that only the rule under test can fire. Further tests call the jurisdiction helpers directly,
 * check Report::Admit for each enforcement value, check the indented JSON form of a report, and
 * check Violation::String.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json_write.h"
#include "sovereignty/agent.h"
#include "sovereignty/violation_lines_test.h"

namespace sovereignty {
namespace {

using testutil::Strings;

// A digest of 64 hex characters, so the clean image also passes RequireDigest; a shorter one such
// as sha256:abc is reported as malformed, as the JSON test shows.
const std::string kAgentDigest = "sha256:" + std::string(64, 'b');

// Keeps the violations in report order, so EXPECT_EQ on these strings checks order too.
Strings lines(const Report& r) { return testutil::lines(r.Violations); }

// Passes an empty Policy: the image is pinned by digest, every endpoint parses, and the tier
// declares a jurisdiction and an isolation class.
AgentSpecLite cleanAgent() {
  AgentSpecLite a;
  a.Image = "ghcr.io/acme/agent@" + kAgentDigest;
  a.ModelEndpoint = "https://llm.example.eu/v1";
  a.ModelFallbacks = {"http://ollama:11434"};
  a.ToolURLs = {"https://tools.example.eu/search"};
  a.TierJurisdiction = "EU-DE";
  a.TierIsolation = "gvisor";
  return a;
}

// An empty Policy restricts nothing and its enforcement reads as "enforce"; kOmitEmpty drops the
// empty violations list from the JSON.
TEST(CheckAgent, CompliantUnderAnOpenPolicy) {
  Report r = CheckAgent(Policy{}, cleanAgent());
  EXPECT_TRUE(r.Compliant);
  EXPECT_EQ(r.Enforcement, "enforce");
  EXPECT_TRUE(r.Violations.empty());
  EXPECT_TRUE(r.Admit());
  EXPECT_EQ(common::json::WriteText(r, common::json::Writer::Style::kIndented),
            "{\n  \"compliant\": true,\n  \"enforcement\": \"enforce\"\n}\n");
}

// Turns on every rule at once and checks that findings come out in step order: image, model
// endpoint, fallbacks by index, tools by index, jurisdiction, attestation.
TEST(CheckAgent, FindingsInStepOrderWithFieldPaths) {
  Policy p;
  p.AllowedRegistries = Strings{"ghcr.io/acme"};
  p.RequireDigest = true;
  p.AllowedEgressHosts = Strings{"*.example.eu"};
  p.RequireTLSExternal = true;
  p.AllowedJurisdictions = Strings{"EU"};
  // gvisor is listed twice and matches the tier's gVisor regardless of case, so the attestation
  // finding appears once per matching entry, twice here.
  p.RequireAttestationFor = {"gvisor", "confidential", "gvisor"};
  p.Enforcement = "audit";

  AgentSpecLite a;
  a.Image = "quay.io/other/agent:v1";
  a.ModelEndpoint = "http://llm.example.com/v1";
  // The empty fallback is still checked and is reported at index 1.
  a.ModelFallbacks = {"ftp://x", ""};
  // Tool 0 passes. Tool 1 is refused for embedded credentials, and its quoted URL leaves out the
  // u:p part. Tool 2 fails the host list.
  a.ToolURLs = {"https://ok.example.eu", "https://u:p@tools.example.eu", "https://bad.example.org"};
  a.TierJurisdiction = "US";
  a.TierIsolation = "gVisor";

  Report r = CheckAgent(p, a);
  const Strings want = {
      "registry-not-allowed|spec.image|image \"quay.io/other/agent:v1\" (registry quay.io) is not from an allowed "
      "registry [ghcr.io/acme]",
      "digest-required|spec.image|image \"quay.io/other/agent:v1\" must be pinned by digest (@sha256:...)",
      "egress-not-allowed|spec.model.endpoint|host \"llm.example.com\" is not in "
      "allowedEgressHosts/allowedEgressCIDRs",
      "insecure-transport|spec.model.endpoint|plain http to non-cluster host \"llm.example.com\" is not allowed "
      "(requireTLSExternal)",
      "invalid-url|spec.model.fallbacks[0].endpoint|URL \"ftp://x\": scheme must be http or https",
      "invalid-url|spec.model.fallbacks[1].endpoint|URL \"\": scheme must be http or https",
      "invalid-url|spec.tools[1].url|URL \"https://tools.example.eu\" must not embed credentials",
      "egress-not-allowed|spec.tools[2].url|host \"bad.example.org\" is not in allowedEgressHosts/allowedEgressCIDRs",
      "jurisdiction-not-allowed|tier.jurisdiction|jurisdiction \"US\" is not within [EU]",
      "attestation-required|tier.attestationRequired|isolation class gvisor requires attestation",
      "attestation-required|tier.attestationRequired|isolation class gvisor requires attestation",
  };
  EXPECT_EQ(lines(r), want);
  EXPECT_FALSE(r.Compliant);
  EXPECT_EQ(r.Enforcement, "audit");
  EXPECT_TRUE(r.Admit());  // audit admits, with every finding still reported
}

// An empty image gives one invalid-image finding, and a missing model endpoint gives none. An
// empty tool URL is reported at its own index.
TEST(CheckAgent, ImageAndEndpointEdges) {
  AgentSpecLite a;  // empty image, no model endpoint
  a.ToolURLs = {"https://a.example", "https://b.example", ""};
  Report r = CheckAgent(Policy{}, a);
  EXPECT_EQ(lines(r), (Strings{"invalid-image|spec.image|empty image reference",
                               "invalid-url|spec.tools[2].url|URL \"\": scheme must be http or https"}));

  // The prefixes apply to every endpoint of the agent.
  Policy p;
  p.AllowedEgressCIDRs = Strings{"10.0.0.0/8"};
  AgentSpecLite b = cleanAgent();
  b.ModelEndpoint = "https://10.1.1.1/v1";
  b.ModelFallbacks = {"https://10.2.2.2"};
  b.ToolURLs = {"https://[::ffff:10.3.3.3]/", "https://11.0.0.1/"};
  EXPECT_EQ(lines(CheckAgent(p, b)),
            (Strings{"egress-not-allowed|spec.tools[1].url|host \"11.0.0.1\" is not in "
                     "allowedEgressHosts/allowedEgressCIDRs"}));
}

// If a list is given, the single Jurisdiction is ignored. If the list is absent (nullopt),
// Jurisdiction alone acts as a one-entry list, and with neither nothing is constrained. An empty
// list that is given admits nothing.
TEST(CheckAgent, JurisdictionRule) {
  struct Case {
    const char* name;
    std::string jurisdiction;
    std::optional<Strings> allowed;
    std::string declared;
    Strings want;
  };
  // Matching ignores case and the white space around the declaration. A declaration of spaces only
  // is declared and matches nothing, while an empty one gives jurisdiction-unspecified.
  const std::vector<Case> cases = {
      {"no constraint, no declaration", "", std::nullopt, "", {}},
      {"no constraint, any declaration", "", std::nullopt, "MARS", {}},
      {"sub-jurisdiction in lower case", "", Strings{"EU"}, "eu-de", {}},
      {"spaces around", "", Strings{"EU"}, "  EU-DE ", {}},
      {"trailing hyphen", "", Strings{"EU"}, "EU-", {}},
      {"second entry admits", "", Strings{"CH", "EU"}, "EU", {}},
      {"longer code is not a sub-jurisdiction", "", Strings{"EU"}, "EUROPE",
       {"jurisdiction-not-allowed|tier.jurisdiction|jurisdiction \"EUROPE\" is not within [EU]"}},
      {"parent is not admitted by a child", "", Strings{"EU-DE"}, "EU",
       {"jurisdiction-not-allowed|tier.jurisdiction|jurisdiction \"EU\" is not within [EU-DE]"}},
      {"only Jurisdiction: admits sub-jurisdictions", "EU", std::nullopt, "EU-FR", {}},
      {"only Jurisdiction: refuses others", "EU", std::nullopt, "US",
       {"jurisdiction-not-allowed|tier.jurisdiction|jurisdiction \"US\" is not within [EU]"}},
      {"list given: Jurisdiction ignored", "EU", Strings{"CH"}, "EU",
       {"jurisdiction-not-allowed|tier.jurisdiction|jurisdiction \"EU\" is not within [CH]"}},
      {"constrained, undeclared", "", Strings{"EU", "CH"}, "",
       {"jurisdiction-unspecified|tier.jurisdiction|trust tier does not declare a jurisdiction; policy requires "
        "one of [EU CH]"}},
      {"constrained, spaces only", "", Strings{"EU"}, "  ",
       {"jurisdiction-not-allowed|tier.jurisdiction|jurisdiction \"  \" is not within [EU]"}},
      {"given empty admits nothing", "", Strings{}, "EU",
       {"jurisdiction-not-allowed|tier.jurisdiction|jurisdiction \"EU\" is not within []"}},
      {"given empty, undeclared", "", Strings{}, "",
       {"jurisdiction-unspecified|tier.jurisdiction|trust tier does not declare a jurisdiction; policy requires "
        "one of []"}},
  };
  for (const auto& c : cases) {
    Policy p;
    p.Jurisdiction = c.jurisdiction;
    p.AllowedJurisdictions = c.allowed;
    AgentSpecLite a = cleanAgent();
    a.TierJurisdiction = c.declared;
    EXPECT_EQ(lines(CheckAgent(p, a)), c.want) << c.name;
  }
}

// JurisdictionAllows tests one entry: the declaration must equal it, or continue it after a
// hyphen. So EU admits EU-DE-BY but not EUROPE or DE, a child never admits its parent, and an
// empty side never matches.
TEST(JurisdictionAllows, Table) {
  struct Case {
    const char* allowed;
    const char* declared;
    bool want;
  };
  const std::vector<Case> cases = {
      {"EU", "EU", true},       {"EU", "eu", true},         {"eu", "EU-DE-BY", true}, {"EU-DE", "EU-DE-BY", true},
      {"EU-DE", "EU", false},   {"EU", "EUROPE", false},    {"EU", "DE", false},      {"", "EU", false},
      {"EU", "", false},        {" ", " ", false},          {"EU", " eu-de\t", true}, {"EU-", "EU-", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JurisdictionAllows(c.allowed, c.declared), c.want) << c.allowed << " / " << c.declared;
  }
  // JurisdictionAllowed accepts when any entry does, and an empty list never accepts.
  EXPECT_TRUE(JurisdictionAllowed({"US", "EU"}, "EU-IT"));
  EXPECT_FALSE(JurisdictionAllowed({}, "EU"));
}

// Isolation classes are compared ignoring case but with no trimming. The message spells the class
// as the policy does, and an attested tier clears the finding.
TEST(CheckAgent, AttestationRule) {
  struct Case {
    const char* name;
    Strings classes;
    std::string isolation;
    bool attested;
    Strings want;
  };
  const std::string msg = "attestation-required|tier.attestationRequired|isolation class ";
  const std::vector<Case> cases = {
      {"class in another case, policy spelling in the message", {"gvisor"}, "gVisor", false,
       {msg + "gvisor requires attestation"}},
      {"attested tier", {"gvisor"}, "gVisor", true, {}},
      {"other class", {"gvisor"}, "microvm", false, {}},
      {"no trimming", {"gvisor"}, " gvisor", false, {}},
      {"unvalidated class taken as written", {"Kata"}, "kata", false, {msg + "Kata requires attestation"}},
      {"empty isolation matches an empty entry", {""}, "", false, {msg + " requires attestation"}},
  };
  for (const auto& c : cases) {
    Policy p;
    p.RequireAttestationFor = c.classes;
    AgentSpecLite a = cleanAgent();
    a.TierIsolation = c.isolation;
    a.TierAttestationRequired = c.attested;
    EXPECT_EQ(lines(CheckAgent(p, a)), c.want) << c.name;
  }
}

// An empty enforcement is reported as "enforce", and any other value is kept as written. Admit
// holds only for a compliant report or for enforcement exactly "audit", so "Audit" refuses.
TEST(Report, AdmitAndEnforcement) {
  Policy p;
  p.RequireDigest = true;
  AgentSpecLite a = cleanAgent();
  a.Image = "ghcr.io/acme/agent:v1";
  for (const auto& [enforcement, effective, admit] :
       std::vector<std::tuple<std::string, std::string, bool>>{
           {"", "enforce", false}, {"enforce", "enforce", false}, {"audit", "audit", true}, {"Audit", "Audit", false}}) {
    p.Enforcement = enforcement;
    Report r = CheckAgent(p, a);
    EXPECT_FALSE(r.Compliant);
    EXPECT_EQ(r.Enforcement, effective) << enforcement;
    EXPECT_EQ(r.Admit(), admit) << enforcement;
  }
  // A compliant report admits whatever its enforcement text says.
  Report compliant{true, "Whatever", {}};
  EXPECT_TRUE(compliant.Admit());
}

// Members are written in the order code, field, message, an empty field is left out, and quotes,
// &, < and > are escaped. A violation pushed after the check is still written, and Compliant stays
// as the check set it.
TEST(Report, JSONFormEscapesAndOmits) {
  Policy p;
  AgentSpecLite a = cleanAgent();
  a.Image = "ghcr.io/acme/agent@sha256:abc";
  Report r = CheckAgent(p, a);
  r.Violations.push_back({"x-code", "", "no field & <none>"});
  EXPECT_EQ(common::json::WriteText(r, common::json::Writer::Style::kIndented),
            "{\n"
            "  \"compliant\": false,\n"
            "  \"enforcement\": \"enforce\",\n"
            "  \"violations\": [\n"
            "    {\n"
            "      \"code\": \"invalid-image\",\n"
            "      \"field\": \"spec.image\",\n"
            "      \"message\": \"image \\\"ghcr.io/acme/agent@sha256:abc\\\" has a malformed digest (want "
            "sha256:\\u003c64 hex\\u003e)\"\n"
            "    },\n"
            "    {\n"
            "      \"code\": \"x-code\",\n"
            "      \"message\": \"no field \\u0026 \\u003cnone\\u003e\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

// The field and a colon are prefixed only when the field is non-empty.
TEST(Violation, StringForm) {
  EXPECT_EQ((Violation{"c", "spec.image", "bad"}).String(), "spec.image: bad");
  EXPECT_EQ((Violation{"c", "", "bad"}).String(), "bad");
}

}  // namespace
}  // namespace sovereignty
