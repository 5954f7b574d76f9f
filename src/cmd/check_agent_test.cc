// check-agent verdicts: compliant and non-compliant agents in every input
// form, the tier that is judged, and the text and JSON reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/check_agent_test_support.h"
#include "support/dispatch.h"

namespace cli {
namespace {

using namespace cli::agenttest;
using testsupport::Outcome;

// The compliant agent under the resource policy gives the same verdict in both report forms; in
// the JSON form a compliant verdict carries only the two keys, with no "violations" array at all.
TEST_F(CheckAgentCommand, CompliantResourceAgent) {
  Outcome r = check(kPolicy, kGoodAgent);
  EXPECT_EQ(r.out, "COMPLIANT\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  r = check(kPolicy, kGoodAgent, {"-o", "json"});
  EXPECT_EQ(r.out, "{\n  \"compliant\": true,\n  \"enforcement\": \"enforce\"\n}\n");
  EXPECT_EQ(r.status, 0);
}

// Each input form below is expected to reach the same COMPLIANT verdict, so the resource reading
// must not depend on layout, line endings or nesting.
TEST_F(CheckAgentCommand, ResourceFileForms) {
  // The Agent sits two List levels deep, after the TrustTier it names, so this case holds only if
  // items of nested Lists are searched for both kinds.
  const std::string json = R"({"apiVersion":"tolvin.dev/v1alpha1","kind":"List","items":[
    {"kind":"TrustTier","metadata":{"name":"eu-tier"},"spec":{"isolation":"confidential","jurisdiction":"EU"}},
    {"kind":"List","items":[{"kind":"Agent","spec":{"image":")" + kGoodImage + R"(","tier":"eu-tier"}}]}]})";
  // A SovereigntyPolicy resource written as JSON, with no apiVersion or metadata, which the policy
  // reading must still accept.
  const std::string jsonPolicy =
      R"({"kind":"SovereigntyPolicy","spec":{"allowedJurisdictions":["EU"],"allowedRegistries":["registry.eu.example"]}})";
  struct Case {
    const char* name;
    std::string policy;
    std::string agent;
  };
  const Case cases[] = {
      {"multi-document yaml", kPolicy, kGoodAgent},
      {"carriage returns", kPolicy, crlf(kGoodAgent)},
      {"json with nested lists", jsonPolicy, json},
      {"bare json policy", R"({"allowedRegistries":["registry.eu.example"],"allowedJurisdictions":["EU"]})",
       kGoodAgent},
  };
  // The error output is appended to the message so a failing form shows why it was refused, not
  // just that the verdict differed.
  for (const Case& c : cases) {
    Outcome r = check(c.policy, c.agent);
    EXPECT_EQ(r.out, "COMPLIANT\n") << c.name << ": " << r.err;
    EXPECT_EQ(r.status, 0) << c.name;
  }
}

TEST_F(CheckAgentCommand, NonCompliantVerdicts) {
  // The agent breaks two rules at once, the registry of its image and the US jurisdiction of its
  // tier, so every case below expects both findings.
  const std::string badAgent =
      agentDoc("docker.io/library/helper:latest", "us-tier") + "---\n" + tierDoc("us-tier", "US");
  // Findings are listed registry first, then jurisdiction; each case compares the whole output, so
  // this order is part of what is tested.
  const std::string lines =
      "  - [registry-not-allowed] spec.image: image \"docker.io/library/helper:latest\" (registry docker.io) is not "
      "from an allowed registry [registry.eu.example]\n"
      "  - [jurisdiction-not-allowed] tier.jurisdiction: jurisdiction \"US\" is not within [EU]\n";
  struct Case {
    const char* name;
    std::string enforcementLine;
    std::string format;
    std::string firstLine;
    int status;
  };
  // Status 0 comes only from the exact word "audit"; "Audit" and "warn" are echoed in the header
  // as written but still exit 1. With no enforcement line the header says enforce. Any -o value
  // other than lowercase "json", here "JSON", "yaml" or empty, yields the text report.
  const Case cases[] = {
      {"no enforcement", "", "text", "NON-COMPLIANT (enforcement=enforce, 2 violation(s))\n", 1},
      {"enforce", "  enforcement: enforce\n", "text", "NON-COMPLIANT (enforcement=enforce, 2 violation(s))\n", 1},
      {"audit", "  enforcement: audit\n", "text", "NON-COMPLIANT (enforcement=audit, 2 violation(s))\n", 0},
      {"audit in another case", "  enforcement: Audit\n", "text",
       "NON-COMPLIANT (enforcement=Audit, 2 violation(s))\n", 1},
      {"unknown word", "  enforcement: warn\n", "text", "NON-COMPLIANT (enforcement=warn, 2 violation(s))\n", 1},
      {"format JSON in capitals is text", "", "JSON", "NON-COMPLIANT (enforcement=enforce, 2 violation(s))\n", 1},
      {"format yaml is text", "", "yaml", "NON-COMPLIANT (enforcement=enforce, 2 violation(s))\n", 1},
      {"empty format is text", "", "", "NON-COMPLIANT (enforcement=enforce, 2 violation(s))\n", 1},
  };
  for (const Case& c : cases) {
    // The enforcement line is appended to the end of kPolicy, so it lands under whatever mapping
    // kPolicy's last line belongs to.
    Outcome r = check(kPolicy + c.enforcementLine, badAgent, {"-o", c.format});
    EXPECT_EQ(r.out, c.firstLine + lines) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

// A report longer than the pieces it is written in: every finding's line,
// in order, none lost or doubled where one piece ends and the next begins.
TEST_F(CheckAgentCommand, LongReportKeepsEveryLineInOrder) {
  // The tier "none" is in no document here, so jurisdiction is not judged and the only findings
  // come from the tools appended below.
  std::string agent = "apiVersion: tolvin.dev/v1alpha1\nkind: Agent\nmetadata:\n  name: many\nspec:\n  image: " +
                      kGoodImage + "\n  tier: none\n  tools:\n";
  std::string want = "NON-COMPLIANT (enforcement=enforce, 700 violation(s))\n";
  // Each tool gives one egress finding named by its position, e.g. i=0 yields tool t0 with host
  // refused-0.example, so want lists 700 lines in tool order.
  for (int i = 0; i < 700; ++i) {
    const std::string k = std::to_string(i);
    agent += "  - name: t" + k + "\n    upstreamURL: https://refused-" + k + ".example/\n";
    want += "  - [egress-not-allowed] spec.tools[t" + k + "].upstreamURL: host \"refused-" + k +
            ".example\" is not in allowedEgressHosts/allowedEgressCIDRs\n";
  }
  // The whole output is compared at once, so a line dropped or repeated where one written piece
  // meets the next fails the test.
  Outcome r = check(kPolicy, agent);
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(r.status, 1);
}

// The tier is EU, so the malformed digest "abc" is the only finding, and the check is on how its
// message is escaped in JSON.
TEST_F(CheckAgentCommand, JsonReportEscapesMarkup) {
  Outcome r = check(kPolicy, agentDoc("registry.eu.example/helper@sha256:abc", "eu-tier") + "---\n" +
                             tierDoc("eu-tier", "EU"),
                {"-o", "json"});
  EXPECT_EQ(r.out,
            "{\n"
            "  \"compliant\": false,\n"
            "  \"enforcement\": \"enforce\",\n"
            "  \"violations\": [\n"
            "    {\n"
            "      \"code\": \"invalid-image\",\n"
            "      \"field\": \"spec.image\",\n"
            "      \"message\": \"image \\\"registry.eu.example/helper@sha256:abc\\\" has a malformed digest "
            "(want sha256:\\u003c64 hex\\u003e)\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
}

TEST_F(CheckAgentCommand, TierSelection) {
  // Every case uses an agent naming tier "gold"; the cases differ only in where tiers come from
  // and in what order.
  const std::string agent = agentDoc(kGoodImage, "gold");
  const std::string usLine =
      "NON-COMPLIANT (enforcement=enforce, 1 violation(s))\n"
      "  - [jurisdiction-not-allowed] tier.jurisdiction: jurisdiction \"US\" is not within [EU]\n";
  struct Case {
    const char* name;
    std::string agentFile;
    std::string tierFile;  // empty: no -tier
    std::string out;
  };
  // In the agent file the first TrustTier named "gold" decides; a tier file with several tiers is
  // searched by name, one with a single tier is used whatever its name, and a tier file replaces
  // the agent file's tiers entirely.
  const Case cases[] = {
      {"second tier of the agent file matches", agent + "---\n" + tierDoc("silver", "EU") + "---\n" +
                                                      tierDoc("gold", "US"),
       "", usLine},
      {"first matching tier wins", agent + "---\n" + tierDoc("gold", "EU") + "---\n" + tierDoc("gold", "US"), "",
       "COMPLIANT\n"},
      // Without a tier, the jurisdiction is not judged.
      {"no tier anywhere", agent, "", "COMPLIANT\n"},
      {"tier file with the matching tier among others", agent,
       tierDoc("silver", "EU") + "---\n" + tierDoc("gold", "US"), usLine},
      {"single tier of another name is used", agent, tierDoc("bronze", "US"), usLine},
      // The agent file's own tiers play no part once a tier file is given.
      {"tier file wins over the agent file", agent + "---\n" + tierDoc("gold", "EU"), tierDoc("gold", "US"), usLine},
  };
  for (const Case& c : cases) {
    std::vector<std::string> extra;
    // -tier is passed only when the case has tier text; file() writes it into the fixture's
    // directory and its returned path becomes the argument.
    if (!c.tierFile.empty()) extra = {"-tier", file("tier.yaml", c.tierFile)};
    Outcome r = check(kPolicy, c.agentFile, extra);
    EXPECT_EQ(r.out, c.out) << c.name << ": " << r.err;
  }
}

// An Agent resource checked without its tier is not judged on jurisdiction;
// when the policy constrains jurisdictions a warning says so, and the
// verdict, standard output and status stay what they were.
TEST_F(CheckAgentCommand, WarnsOfAMissingTierUnderAJurisdictionConstraint) {
  const std::string agent = agentDoc(kGoodImage, "gold");
  // The warning quotes the tier name the agent asked for and names the agent file whose documents
  // were searched.
  const std::string warning =
      "tolvin-sovereign: warning: no TrustTier \"gold\" in " + missing("agent.yaml") +
      ", so the policy's jurisdictions were not checked; give the tier's file with -tier\n";
  // A policy resource that allows registries but sets no jurisdictions, used for the cases that
  // must stay silent.
  const std::string registryOnly = "kind: SovereigntyPolicy\nspec:\n  allowedRegistries: [registry.eu.example]\n";
  struct Case {
    const char* name;
    std::string policy;
    std::string agentFile;
    std::string tierFile;  // empty: no -tier
    std::string err;
  };
  // A bare policy warns on a lone "jurisdiction" or an empty allowedJurisdictions list, while a
  // resource policy with a lone jurisdiction does not; a tier found in either file removes the
  // warning.
  const Case cases[] = {
      {"resource policy with allowed jurisdictions", kPolicy, agent, "", warning},
      {"bare policy with a jurisdiction alone", R"({"jurisdiction":"EU"})", agent, "", warning},
      {"bare policy with an empty allowed list", R"({"allowedJurisdictions":[]})", agent, "", warning},
      {"tier in the agent file", kPolicy, agent + "---\n" + tierDoc("gold", "EU"), "", ""},
      {"tier given with -tier", kPolicy, agent, tierDoc("gold", "EU"), ""},
      {"policy without jurisdictions", registryOnly, agent, "", ""},
      // A resource's jurisdiction alone constrains nothing.
      {"resource policy with a jurisdiction alone", registryOnly + "  jurisdiction: EU\n", agent, "", ""},
  };
  // Whatever the warning, the verdict stays COMPLIANT with status 0, so the warning touches only
  // standard error.
  for (const Case& c : cases) {
    std::vector<std::string> extra;
    if (!c.tierFile.empty()) extra = {"-tier", file("tier.yaml", c.tierFile)};
    Outcome r = check(c.policy, c.agentFile, extra);
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.out, "COMPLIANT\n") << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
  }

  // A flat description carries the tier's fields itself: a missing
  // jurisdiction is a finding, not a warning.
  Outcome r = check(kPolicy, R"({"image":")" + kGoodImage + R"("})");
  // A flat description without tierJurisdiction gets a jurisdiction-unspecified finding instead,
  // and standard error stays empty.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "NON-COMPLIANT (enforcement=enforce, 1 violation(s))\n  - [jurisdiction-unspecified] tier.jurisdiction: "
            "trust tier does not declare a jurisdiction; policy requires one of [EU]\n");

  // The tier the agent names is quoted as written, an empty name too; a
  // non-compliant verdict and the JSON form are unchanged beside the warning.
  r = check(kPolicy, agentDoc("docker.io/library/helper:latest", "\"\""), {"-o", "json"});
  // In YAML the tier "\"\"" is the empty string, and the warning quotes it as "" rather than
  // leaving the name out.
  EXPECT_EQ(r.err, "tolvin-sovereign: warning: no TrustTier \"\" in " + missing("agent.yaml") +
                       ", so the policy's jurisdictions were not checked; give the tier's file with -tier\n");
  EXPECT_EQ(r.out,
            "{\n  \"compliant\": false,\n  \"enforcement\": \"enforce\",\n  \"violations\": [\n    {\n"
            "      \"code\": \"registry-not-allowed\",\n      \"field\": \"spec.image\",\n"
            "      \"message\": \"image \\\"docker.io/library/helper:latest\\\" (registry docker.io) is not from an "
            "allowed registry [registry.eu.example]\"\n    }\n  ]\n}\n");
  // The registry finding still decides the status: the warning does not lower it to 0.
  EXPECT_EQ(r.status, 1);
}

TEST_F(CheckAgentCommand, FlatDescriptions) {
  // The flat form gives isolation confidential with attestation off, which the policy's
  // requireAttestationFor list below turns into one finding.
  const std::string flat = R"({"image":")" + kGoodImage +
                           R"(","modelEndpoint":"https://llm.eu.example/v1","tierJurisdiction":"EU",
    "tierIsolation":"confidential","tierAttestationRequired":false})";
  const std::string policy = R"({"allowedJurisdictions":["EU"],"requireAttestationFor":["confidential"]})";

  // The flat path reports attestation, which the resource path never does.
  Outcome r = check(policy, flat);
  EXPECT_EQ(r.out,
            "NON-COMPLIANT (enforcement=enforce, 1 violation(s))\n"
            "  - [attestation-required] tier.attestationRequired: isolation class confidential requires attestation\n");
  EXPECT_EQ(r.status, 1);

  // Only the first JSON value is read.
  r = check(R"({"allowedJurisdictions":["EU"]})", flat + "\ntrailing text, not examined {");
  // The trailing text even holds an unclosed brace, yet the verdict and status are those of the
  // first JSON value alone.
  EXPECT_EQ(r.out, "COMPLIANT\n");
  EXPECT_EQ(r.status, 0);
}

// The shipped examples: the compliant agent in every form, and the one that
// breaks the policy.
TEST(CheckAgentExamples, VerdictsOfTheShippedExamples) {
  // The examples are read in place from the source tree named by TOLVIN_SOURCE_DIR, so changing a
  // shipped example can change these verdicts.
  const std::string dir = std::string(TOLVIN_SOURCE_DIR) + "/examples/";
  const std::string resource = dir + "sovereignty-policy.yaml";
  const std::string bare = dir + "policy.json";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  // The non-compliant example yields three findings in the order registry, egress, jurisdiction,
  // and its allowed lists print space-separated inside brackets.
  const Case cases[] = {
      {"agent with its tier", {"-policy", resource, "-agent", dir + "agent.yaml"}, "COMPLIANT\n", 0},
      {"agent with a tier file",
       {"-policy", resource, "-agent", dir + "agent.yaml", "-tier", dir + "tier.yaml"},
       "COMPLIANT\n",
       0},
      {"flat description", {"-policy", resource, "-agent", dir + "agent-lite.json"}, "COMPLIANT\n", 0},
      {"flat description under the bare policy", {"-policy", bare, "-agent", dir + "agent-lite.json"}, "COMPLIANT\n",
       0},
      {"non-compliant agent",
       {"-policy", resource, "-agent", dir + "agent-noncompliant.yaml"},
       "NON-COMPLIANT (enforcement=enforce, 3 violation(s))\n"
       "  - [registry-not-allowed] spec.image: image \"docker.io/example/research-assistant:latest\" (registry "
       "docker.io) is not from an allowed registry [registry.eu.example.com ghcr.io/example-org]\n"
       "  - [egress-not-allowed] spec.model.endpoint: host \"api.llm.us.example.com\" is not in "
       "allowedEgressHosts/allowedEgressCIDRs\n"
       "  - [jurisdiction-not-allowed] tier.jurisdiction: jurisdiction \"US\" is not within [EU CH]\n",
       1},
  };
  for (const Case& c : cases) {
    // These cases give their own file paths, so the subcommand name is prepended and the arguments
    // go straight to RunDispatch.
    std::vector<std::string> args{"check-agent"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = testsupport::RunDispatch(args);
    EXPECT_EQ(r.out, c.out) << c.name;
    // Standard error is expected empty for every example, so none of them may trigger the
    // missing-tier warning.
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

}  // namespace
}  // namespace cli
