/*
 * Tests reading a policy through ParsePolicy and LoadPolicy, the rules Validate applies, and the
 * views EgressUnrestricted, JurisdictionConstraint and EffectiveEnforcement. Documents go in as
 * JSON text. Whether the body is the document or its "spec", and whether unknown keys are refused,
 * depends on the presence of "spec" and a non-empty "kind". Failures are compared as whole
 * messages, so both prefixes ("sovereignty: parse policy: " for decoding, "sovereignty: invalid
 * policy: " for rules) and the line-feed joining of several rule faults are fixed by these tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/fs.h"
#include "sovereignty/policy.h"
#include "support/scratch.h"

namespace sovereignty {
namespace {

using Strings = std::vector<std::string>;

// name only labels a failing row in the test output.
struct RejectCase {
  const char* name;
  std::string doc;
  std::string want;  // the whole message
};

// "KMS" and "OFF" show that the short forms are matched case-sensitively. With an empty kind and
// no spec, the whole document is read strictly, and Policy has no "kind" member. The short-form
// telemetry check also applies inside a lenient spec. Rule faults come out in Validate's checking
// order (enforcement, attestation classes, retention), not in key order.
TEST(ParsePolicy, RejectsWithWholeMessage) {
  const std::vector<RejectCase> cases = {
      {"misspelt key in a bare document", R"({"allowedRegistrie": []})",
       R"(sovereignty: parse policy: json: unknown field "allowedRegistrie")"},
      {"empty kind keeps a bare document strict", R"({"kind": ""})",
       R"(sovereignty: parse policy: json: unknown field "kind")"},
      {"keyCustody short form in capitals", R"({"keyCustody": "KMS"})",
       R"(sovereignty: parse policy: keyCustody: unknown value "KMS")"},
      {"keyCustody with a wrong member type", R"({"keyCustody": {"mode": 5}})",
       "sovereignty: parse policy: keyCustody: json: field mode: cannot read number 5 as string"},
      {"keyCustody as an array", R"({"keyCustody": []})",
       "sovereignty: parse policy: keyCustody: json: cannot read array as object"},
      {"telemetry off in capitals", R"({"telemetry": "OFF"})",
       R"(sovereignty: parse policy: telemetry: only "off" is permitted, got "OFF")"},
      {"telemetry string other than off", R"({"kind": "SovereigntyPolicy", "spec": {"telemetry": "on"}})",
       R"(sovereignty: parse policy: telemetry: only "off" is permitted, got "on")"},
      {"telemetry with a wrong member type", R"({"telemetry": {"enabled": "yes"}})",
       "sovereignty: parse policy: telemetry: json: field enabled: cannot read string as bool"},
      {"fractional retention", R"({"auditRetentionDays": 1.5})",
       "sovereignty: parse policy: json: field auditRetentionDays: cannot read number 1.5 as int64"},
      {"kind that is not a string", R"({"kind": 5, "spec": {}})",
       "sovereignty: parse policy: json: field kind: cannot read number 5 as string"},
      {"list given as a string", R"({"allowedRegistries": "ghcr.io"})",
       "sovereignty: parse policy: json: field allowedRegistries: cannot read string as array"},
      {"negative retention", R"({"auditRetentionDays": -1})",
       "sovereignty: invalid policy: auditRetentionDays must be >= 0"},
      {"three broken rules, one line each in rule order",
       R"({"auditRetentionDays": -2, "enforcement": "Audit", "requireAttestationFor": ["GVisor"]})",
       "sovereignty: invalid policy: enforcement \"Audit\": must be enforce or audit\n"
       "requireAttestationFor \"GVisor\": unknown isolation class\n"
       "auditRetentionDays must be >= 0"},
  };
  for (const auto& c : cases) {
    auto r = ParsePolicy(c.doc);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.err.Message(), c.want) << c.name;
  }
}

// Blank text, scalars, arrays, a second value or stray text after the object, an unclosed object,
// and a "spec" that is an array or string are all refused as parse faults, not as rule faults.
TEST(ParsePolicy, RejectsDocumentsThatAreNotOneObject) {
  for (const char* doc : {"", "   ", "[]", "\"policy\"", "42", "true", "{} {}", "{\"enforcement\": \"audit\"} x",
                          "{\"spec\": {}", "{\"spec\": []}", "{\"spec\": \"x\"}"}) {
    auto r = ParsePolicy(doc);
    ASSERT_FALSE(r.ok()) << doc;
    // rfind at position 0 can only match at the start, so this tests that the message begins with
    // the prefix.
    EXPECT_EQ(r.err.Message().rfind("sovereignty: parse policy: ", 0), 0u) << r.err.Message();
  }
}

// A lenient spec drops the misspelt key, leaving AllowedRegistries not given, which means
// unrestricted. A non-empty kind without spec is likewise lenient, so "kind" and "other" are
// ignored there.
TEST(ParsePolicy, ChoosesBodyAndStrictness) {
  // A misspelt key inside "spec" is ignored.
  auto wrapped = ParsePolicy(R"({"kind": "SovereigntyPolicy", "metadata": {"name": "p"},
                                 "spec": {"allowedRegistrie": ["x"], "requireDigest": true}})");
  ASSERT_TRUE(wrapped.ok()) << wrapped.err.Message();
  EXPECT_TRUE(wrapped.value.RequireDigest);
  EXPECT_FALSE(wrapped.value.AllowedRegistries.has_value());

  // A non-empty kind without spec: the document itself is the policy, read leniently.
  auto kindOnly = ParsePolicy(R"({"kind": "Whatever", "other": 1, "allowedRegistries": ["ghcr.io"]})");
  ASSERT_TRUE(kindOnly.ok()) << kindOnly.err.Message();
  EXPECT_EQ(kindOnly.value.AllowedRegistries, Strings{"ghcr.io"});

  // Key matching of "kind" and "spec" ignores letter case too.
  auto folded = ParsePolicy(R"({"KIND": "SovereigntyPolicy", "Spec": {"enforcement": "audit", "extra": 1}})");
  ASSERT_TRUE(folded.ok()) << folded.err.Message();
  EXPECT_EQ(folded.value.Enforcement, "audit");

  // A spec key of "null" still chooses the (empty) spec as the body.
  for (const char* doc : {"null", " null \n", R"({"spec": null})", R"({"kind": "X", "spec": null, "junk": 1})",
                          R"({"kind": "X"})"}) {
    auto r = ParsePolicy(doc);
    ASSERT_TRUE(r.ok()) << doc << ": " << r.err.Message();
    EXPECT_FALSE(r.value.AllowedJurisdictions || r.value.AllowedRegistries || r.value.AllowedEgressHosts ||
                 r.value.AllowedEgressCIDRs)
        << doc;
    EXPECT_TRUE(r.value.EgressUnrestricted()) << doc;
    EXPECT_FALSE(r.value.JurisdictionConstraint().second) << doc;
    EXPECT_EQ(r.value.EffectiveEnforcement(), "enforce") << doc;
  }
}

TEST(ParsePolicy, DecodesMembers) {
  // Member keys match in any case. "allowedRegistries": [] is given and empty, meaning nothing
  // allowed, while null leaves the host list not given. The CIDR entry is stored untrimmed because
  // only validation trims it. The telemetry object's unknown key is ignored despite the strict
  // bare document, and its http endpoint is not checked because telemetry is disabled.
  auto r = ParsePolicy(R"({
    "JURISDICTION": "EU",
    "AllowedJurisdictions": ["EU", "CH"],
    "allowedRegistries": [],
    "requireDigest": true,
    "allowedEgressHosts": null,
    "allowedEgressCIDRs": [" 10.0.0.0/8 "],
    "requireTLSExternal": true,
    "requireAttestationFor": ["gvisor", "microvm"],
    "keyCustody": "kms",
    "telemetry": {"enabled": false, "endpoints": ["http://collector.example.com"], "unknown": 1},
    "auditRetentionDays": 90,
    "enforcement": "enforce",
    "Enforcement": "audit"
  })");
  ASSERT_TRUE(r.ok()) << r.err.Message();
  const Policy& p = r.value;
  EXPECT_EQ(p.Jurisdiction, "EU");
  EXPECT_EQ(p.AllowedJurisdictions, (Strings{"EU", "CH"}));
  ASSERT_TRUE(p.AllowedRegistries.has_value());
  EXPECT_TRUE(p.AllowedRegistries->empty());
  EXPECT_TRUE(p.RequireDigest);
  EXPECT_FALSE(p.AllowedEgressHosts.has_value());
  EXPECT_EQ(p.AllowedEgressCIDRs, Strings{" 10.0.0.0/8 "});
  EXPECT_TRUE(p.RequireTLSExternal);
  EXPECT_EQ(p.RequireAttestationFor, (Strings{"gvisor", "microvm"}));
  EXPECT_EQ(p.KeyCustody.Mode, "customer-kms");
  EXPECT_FALSE(p.Telemetry.Enabled);
  EXPECT_EQ(p.Telemetry.Endpoints, Strings{"http://collector.example.com"});
  EXPECT_EQ(p.AuditRetentionDays, 90);
  EXPECT_EQ(p.Enforcement, "audit");  // the later of two keys for one member wins
  EXPECT_FALSE(p.EgressUnrestricted());
}

TEST(ParsePolicy, KeyCustodyAndTelemetryForms) {
  struct Case {
    std::string doc;
    KeyCustody want;
  };
  // Empty and null both read as "customer-file". In the object form, mode is stored exactly as
  // written, with no check of its value.
  const std::vector<Case> custody = {
      {R"({"keyCustody": "kms"})", {"customer-kms", "", ""}},
      {R"({"keyCustody": "file"})", {"customer-file", "", ""}},
      {R"({"keyCustody": ""})", {"customer-file", "", ""}},
      {R"({"keyCustody": null})", {"customer-file", "", ""}},
      {R"({"keyCustody": "pkcs11"})", {"customer-hsm", "", ""}},
      // The object form ignores unknown keys even in a strict bare document,
      // and replaces the whole member: the earlier short form leaves nothing behind.
      {R"({"keyCustody": "kms", "keyCustody": {"mode": "anything", "auditKeyURI": "a", "extra": true}})",
       {"anything", "", "a"}},
  };
  for (const auto& c : custody) {
    auto r = ParsePolicy(c.doc);
    ASSERT_TRUE(r.ok()) << c.doc << ": " << r.err.Message();
    EXPECT_EQ(r.value.KeyCustody.Mode, c.want.Mode) << c.doc;
    EXPECT_EQ(r.value.KeyCustody.SigningKeyURI, c.want.SigningKeyURI) << c.doc;
    EXPECT_EQ(r.value.KeyCustody.AuditKeyURI, c.want.AuditKeyURI) << c.doc;
  }
  // In the last document the later "off" replaces the earlier object, clearing its endpoints as
  // well as Enabled.
  for (const char* doc : {R"({"telemetry": ""})", R"({"telemetry": "off"})", R"({"telemetry": null})",
                          R"({"telemetry": {"enabled": true, "endpoints": ["https://t.example"]}, "telemetry": "off"})"}) {
    auto r = ParsePolicy(doc);
    ASSERT_TRUE(r.ok()) << doc << ": " << r.err.Message();
    EXPECT_FALSE(r.value.Telemetry.Enabled) << doc;
    EXPECT_TRUE(r.value.Telemetry.Endpoints.empty()) << doc;
  }
}

struct ValidateCase {
  const char* name;
  Policy policy;
  std::string want;  // empty: valid
};

// Only the host list is given, so no other rule adds lines to the expected message.
Policy withHosts(Strings hosts) {
  Policy p;
  p.AllowedEgressHosts = std::move(hosts);
  return p;
}

TEST(Validate, EachRule) {
  Policy cidrs;
  cidrs.AllowedEgressCIDRs = Strings{"10.0.0.0", " 10.0.0.0/8\t", "10.1.2.3/8", "::1/128", "fe80::1%eth0/64",
                                     "10.0.0.0/33", "10.0.0.0/08", "10.0.0.0/+8", "010.0.0.0/8", "", "::/0"};
  Policy enforcement;
  enforcement.Enforcement = "Audit";
  Policy attest;
  // Isolation classes match exactly, with no trimming and no case folding.
  attest.RequireAttestationFor = {"gvisor", "confidential", "microvm", "gVisor", " gvisor", ""};
  Policy jur;
  jur.Jurisdiction = "eu-de";
  // "eu-de" and "de1-Bayern2" pass, since letters of either case and digits are allowed, and "" is
  // skipped. Jurisdiction is checked before the list.
  jur.AllowedJurisdictions = Strings{"EU", "", "EU_DE", "EU--DE", "-EU", "EU-", "de1-Bayern2"};
  Policy emptyJur;
  emptyJur.AllowedJurisdictions = Strings{};
  Policy telemetryOn;
  telemetryOn.RequireTLSExternal = true;
  telemetryOn.Telemetry = {true, {"http://collector.example.com/v1", "https://ok.example.com", "http://otel.svc"}};
  Policy telemetryOff = telemetryOn;
  telemetryOff.Telemetry.Enabled = false;
  Policy telemetryEmpty;
  telemetryEmpty.Telemetry.Enabled = true;

  const std::vector<ValidateCase> cases = {
      {"empty policy", Policy{}, ""},
      {"enforcement in another case", enforcement, R"(enforcement "Audit": must be enforce or audit)"},
      {"egress prefixes", cidrs,
       "allowedEgressCIDRs \"10.0.0.0\": no \"/\" and prefix length\n"
       "allowedEgressCIDRs \"fe80::1%eth0/64\": a prefix must not carry an IPv6 zone\n"
       "allowedEgressCIDRs \"10.0.0.0/33\": prefix length 33 is beyond 32 bits\n"
       "allowedEgressCIDRs \"10.0.0.0/08\": bad prefix length \"08\"\n"
       "allowedEgressCIDRs \"10.0.0.0/+8\": bad prefix length \"+8\"\n"
       "allowedEgressCIDRs \"010.0.0.0/8\": IPv4 field in \"010.0.0.0\" has a leading zero\n"
       "allowedEgressCIDRs \"\": no \"/\" and prefix length"},
      {"egress hosts",
       withHosts({"*", "*.example.com", "a*.example.com", "api.example.com", "\tapi.example.com", " api.example.com",
                  "api.example.com:443", "https://api.example.com", "", "   ", "*example.com", "**", "*.", "*.*.x",
                  "*A.example.com"}),
       "allowedEgressHosts \" api.example.com\": must be a host or host glob\n"
       "allowedEgressHosts \"api.example.com:443\": must be a host or host glob\n"
       "allowedEgressHosts \"https://api.example.com\": must be a host or host glob\n"
       "allowedEgressHosts \"\": must be a host or host glob\n"
       "allowedEgressHosts \"   \": must be a host or host glob\n"
       "allowedEgressHosts \"*example.com\": a leading wildcard must be a whole label (\"*.example.com\")\n"
       "allowedEgressHosts \"**\": a leading wildcard must be a whole label (\"*.example.com\")\n"
       "allowedEgressHosts \"*A.example.com\": a leading wildcard must be a whole label (\"*.example.com\")"},
      {"isolation classes", attest,
       "requireAttestationFor \"gVisor\": unknown isolation class\n"
       "requireAttestationFor \" gvisor\": unknown isolation class\n"
       "requireAttestationFor \"\": unknown isolation class"},
      {"jurisdiction codes, Jurisdiction first", jur,
       "jurisdiction \"EU_DE\": must look like EU or EU-DE\n"
       "jurisdiction \"EU--DE\": must look like EU or EU-DE\n"
       "jurisdiction \"-EU\": must look like EU or EU-DE\n"
       "jurisdiction \"EU-\": must look like EU or EU-DE"},
      {"allowed jurisdictions given empty", emptyJur, ""},
      {"enabled telemetry is checked as egress", telemetryOn,
       "telemetry endpoint: plain http to non-cluster host \"collector.example.com\" is not allowed "
       "(requireTLSExternal)"},
      {"disabled telemetry is not checked", telemetryOff, ""},
      {"enabled telemetry without endpoints", telemetryEmpty, ""},
  };
  for (const auto& c : cases) {
    common::Error e = c.policy.Validate();
    EXPECT_EQ(e.Message(), c.want) << c.name;
    // A fault must have a non-empty message and no fault an empty one, so the truth of e and its
    // message are checked together.
    EXPECT_EQ(static_cast<bool>(e), !c.want.empty()) << c.name;
  }
}

TEST(Validate, TelemetryUsesTheSameEgressLists) {
  // Only the host list is given. otel.elsewhere.org misses the glob and the ftp URL fails on its
  // scheme, giving one line per endpoint in endpoint order.
  Policy p;
  p.AllowedEgressHosts = Strings{"*.example.com"};
  p.Telemetry = {true, {"https://otel.example.com", "https://otel.elsewhere.org", "ftp://otel.example.com"}};
  EXPECT_EQ(p.Validate().Message(),
            "telemetry endpoint: host \"otel.elsewhere.org\" is not in allowedEgressHosts/allowedEgressCIDRs\n"
            "telemetry endpoint: URL \"ftp://otel.example.com\": scheme must be http or https");
}

TEST(Validate, MissingPolicy) {
  EXPECT_EQ(Validate(nullptr).Message(), "sovereignty: nil policy");
  EXPECT_EQ(EffectiveEnforcement(nullptr), "enforce");
  Policy audit;
  audit.Enforcement = "audit";
  EXPECT_EQ(EffectiveEnforcement(&audit), "audit");
}

// AllowedJurisdictions wins over Jurisdiction even when it is empty: the constraint then holds no
// codes, so nothing is admitted.
TEST(PolicyViews, JurisdictionConstraint) {
  Policy none;
  EXPECT_EQ(none.JurisdictionConstraint(), std::make_pair(Strings{}, false));
  Policy single;
  single.Jurisdiction = "EU";
  EXPECT_EQ(single.JurisdictionConstraint(), std::make_pair(Strings{"EU"}, true));
  Policy both = single;
  both.AllowedJurisdictions = Strings{"CH"};
  EXPECT_EQ(both.JurisdictionConstraint(), std::make_pair(Strings{"CH"}, true));
  both.AllowedJurisdictions = Strings{};
  EXPECT_EQ(both.JurisdictionConstraint(), std::make_pair(Strings{}, true));
}

// Giving either list, even an empty one, restricts egress.
TEST(PolicyViews, EgressUnrestrictedOnlyWhenNeitherListIsGiven) {
  Policy p;
  EXPECT_TRUE(p.EgressUnrestricted());
  p.AllowedEgressCIDRs = Strings{};
  EXPECT_FALSE(p.EgressUnrestricted());
  Policy q;
  q.AllowedEgressHosts = Strings{};
  EXPECT_FALSE(q.EgressUnrestricted());
}

// The missing file's message must equal ReadFile's own, with no "sovereignty" text, because
// LoadPolicy adds no context to read faults.
TEST(LoadPolicy, ReadsFileOrReturnsTheReadFault) {
  testsupport::ScratchDir tmp;
  const std::string dir = tmp.path();
  const std::string path = tmp.Write("policy_load_test.json",
                                     R"({"enforcement": "audit", "allowedRegistries": ["ghcr.io/acme"]})");
  auto r = LoadPolicy(path);
  ASSERT_TRUE(r.ok()) << r.err.Message();
  EXPECT_EQ(r.value.EffectiveEnforcement(), "audit");

  auto missing = LoadPolicy(dir + "/no-such-policy.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.err.Message(), common::fs::ReadFile(dir + "/no-such-policy.json").err.Message());
  EXPECT_EQ(missing.err.Message().find("sovereignty"), std::string::npos);
}

// One bare and one wrapped example from the source tree must both load and pass validation.
TEST(LoadPolicy, ExampleDocuments) {
  for (const char* name : {"/examples/policy.json", "/examples/policy-wrapped.json"}) {
    auto r = LoadPolicy(std::string(TOLVIN_SOURCE_DIR) + name);
    EXPECT_TRUE(r.ok()) << name << ": " << r.err.Message();
  }
}

}  // namespace
}  // namespace sovereignty
