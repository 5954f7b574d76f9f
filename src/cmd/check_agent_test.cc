#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/dispatch.h"
#include "support/dispatch.h"
#include "support/scratch.h"
#include "yaml/convert_test_support.h"

namespace cli {
namespace {

const std::string kPinSuffix = "@sha256:" + std::string(64, 'e');

// An EU policy as a resource: EU registries and hosts, EU jurisdictions.
const std::string kPolicy = R"(apiVersion: tolvin.dev/v1alpha1
kind: SovereigntyPolicy
metadata:
  name: eu
spec:
  allowedJurisdictions: [EU]
  allowedRegistries: [registry.eu.example]
  allowedEgressHosts: [llm.eu.example, "*.tools.eu.example"]
  requireAttestationFor: [confidential]
)";

std::string agentDoc(const std::string& image, const std::string& tier) {
  return "apiVersion: tolvin.dev/v1alpha1\nkind: Agent\nmetadata:\n  name: helper\nspec:\n  image: " + image +
         "\n  tier: " + tier +
         "\n  model:\n    endpoint: https://llm.eu.example/v1\n  tools:\n"
         "  - name: search\n    upstreamURL: https://search.tools.eu.example/mcp\n";
}

std::string tierDoc(const std::string& name, const std::string& jurisdiction) {
  return "apiVersion: tolvin.dev/v1alpha1\nkind: TrustTier\nmetadata:\n  name: " + name +
         "\nspec:\n  runtimeClassName: kata\n  isolation: confidential\n  jurisdiction: " + jurisdiction + "\n";
}

const std::string kGoodImage = "registry.eu.example/agents/helper" + kPinSuffix;
const std::string kGoodAgent = agentDoc(kGoodImage, "eu-tier") + "---\n" + tierDoc("eu-tier", "EU-DE");

using testsupport::Outcome;

class CheckAgentCommand : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& content) { return dir_.Write(name, content); }
  std::string missing(const std::string& name) const { return dir_ / name; }

  static Outcome run(const std::vector<std::string>& args) {
    std::vector<std::string> full{"check-agent"};
    full.insert(full.end(), args.begin(), args.end());
    return testsupport::RunDispatch(full);
  }
  Outcome check(const std::string& policy, const std::string& agent, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"-policy", file("policy.yaml", policy), "-agent", file("agent.yaml", agent)};
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args);
  }

  testsupport::ScratchDir dir_;
};

TEST_F(CheckAgentCommand, CompliantResourceAgent) {
  Outcome r = check(kPolicy, kGoodAgent);
  EXPECT_EQ(r.out, "COMPLIANT\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  r = check(kPolicy, kGoodAgent, {"-o", "json"});
  EXPECT_EQ(r.out, "{\n  \"compliant\": true,\n  \"enforcement\": \"enforce\"\n}\n");
  EXPECT_EQ(r.status, 0);
}

// Policy, agent and tier files are read up to 64 MiB: an endless input is
// refused once it passes the cap, a larger file before it is read, and pipes
// below the cap (process substitution) read as before.
TEST_F(CheckAgentCommand, InputFilesAreReadUpToTheirCap) {
  const std::string policy = file("policy.yaml", kPolicy);
  const std::string agent = file("agent.yaml", kGoodAgent);
  const std::string huge = dir_ / "huge.yaml";
  ASSERT_EQ(::truncate(file("huge.yaml", "").c_str(), (off_t{64} << 20) + 1), 0);  // sparse: nothing to write
  const std::string atCap = dir_ / "at-cap.json";
  {
    std::string padded = R"({"allowedRegistries":["registry.eu.example"]})";
    padded.resize(std::size_t{64} << 20, ' ');
    file("at-cap.json", padded);
  }
  const std::string refused = "larger than the 64 MiB limit\n";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"endless policy", {"check-agent", "-policy", "/dev/zero", "-agent", agent}, "read /dev/zero: " + refused},
      {"huge agent", {"check-agent", "-policy", policy, "-agent", huge}, "read " + huge + ": " + refused},
      {"huge tier", {"check-agent", "-policy", policy, "-agent", agent, "-tier", huge}, "read " + huge + ": " + refused},
      {"huge policy for check-url", {"check-url", "-policy", huge, "https://x.example"}, "read " + huge + ": " + refused},
      {"policy of exactly the cap", {"check-image", "-policy", atCap, "registry.eu.example/a:1"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = testsupport::RunDispatch(c.args);
    EXPECT_EQ(r.err, c.err.empty() ? "" : "tolvin-sovereign: " + c.err);
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
    if (!c.err.empty()) {
      EXPECT_EQ(r.out, "");
    }
  }

  // Policy and agent through pipes, as <(cat policy.yaml) gives them.
  int policyPipe[2], agentPipe[2];
  ASSERT_EQ(::pipe(policyPipe), 0);
  ASSERT_EQ(::pipe(agentPipe), 0);
  ASSERT_EQ(::write(policyPipe[1], kPolicy.data(), kPolicy.size()), static_cast<ssize_t>(kPolicy.size()));
  ASSERT_EQ(::write(agentPipe[1], kGoodAgent.data(), kGoodAgent.size()), static_cast<ssize_t>(kGoodAgent.size()));
  ::close(policyPipe[1]);
  ::close(agentPipe[1]);
  Outcome piped = run({"-policy", "/dev/fd/" + std::to_string(policyPipe[0]), "-agent",
                       "/dev/fd/" + std::to_string(agentPipe[0])});
  ::close(policyPipe[0]);
  ::close(agentPipe[0]);
  EXPECT_EQ(piped.out, "COMPLIANT\n");
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.status, 0);
}

TEST_F(CheckAgentCommand, ResourceFileForms) {
  std::string crlf;
  for (char c : kGoodAgent) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const std::string json = R"({"apiVersion":"tolvin.dev/v1alpha1","kind":"List","items":[
    {"kind":"TrustTier","metadata":{"name":"eu-tier"},"spec":{"isolation":"confidential","jurisdiction":"EU"}},
    {"kind":"List","items":[{"kind":"Agent","spec":{"image":")" + kGoodImage + R"(","tier":"eu-tier"}}]}]})";
  const std::string jsonPolicy =
      R"({"kind":"SovereigntyPolicy","spec":{"allowedJurisdictions":["EU"],"allowedRegistries":["registry.eu.example"]}})";
  struct Case {
    const char* name;
    std::string policy;
    std::string agent;
  };
  const Case cases[] = {
      {"multi-document yaml", kPolicy, kGoodAgent},
      {"carriage returns", kPolicy, crlf},
      {"json with nested lists", jsonPolicy, json},
      {"bare json policy", R"({"allowedRegistries":["registry.eu.example"],"allowedJurisdictions":["EU"]})",
       kGoodAgent},
  };
  for (const Case& c : cases) {
    Outcome r = check(c.policy, c.agent);
    EXPECT_EQ(r.out, "COMPLIANT\n") << c.name << ": " << r.err;
    EXPECT_EQ(r.status, 0) << c.name;
  }
}

TEST_F(CheckAgentCommand, NonCompliantVerdicts) {
  const std::string badAgent =
      agentDoc("docker.io/library/helper:latest", "us-tier") + "---\n" + tierDoc("us-tier", "US");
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
    Outcome r = check(kPolicy + c.enforcementLine, badAgent, {"-o", c.format});
    EXPECT_EQ(r.out, c.firstLine + lines) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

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
    if (!c.tierFile.empty()) extra = {"-tier", file("tier.yaml", c.tierFile)};
    Outcome r = check(kPolicy, c.agentFile, extra);
    EXPECT_EQ(r.out, c.out) << c.name << ": " << r.err;
  }
}

TEST_F(CheckAgentCommand, FlatDescriptions) {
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
  EXPECT_EQ(r.out, "COMPLIANT\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(CheckAgentCommand, FailureTable) {
  const std::string flat = R"({"image":")" + kGoodImage + R"("})";
  const std::string policy = file("policy.yaml", kPolicy);
  const std::string agent = file("agent.yaml", kGoodAgent);
  const std::string flatAgent = file("flat.json", flat);
  const std::string nowhere = missing("nowhere.yaml");
  const std::string twoAgents = file("two-agents.yaml", agentDoc(kGoodImage, "a") + "---\n" + agentDoc(kGoodImage, "b"));
  const std::string tierOnly = file("tier-only.yaml", tierDoc("eu-tier", "EU"));
  const std::string twoTiers = file("two-tiers.yaml", tierDoc("x", "EU") + "---\n" + tierDoc("y", "EU"));
  const std::string noTierName = file("no-tier-name.yaml", agentDoc(kGoodImage, "''"));
  const std::string badAgent = file("bad-agent.yaml", "kind: Agent\nspec:\n  image: x\n  replicas: 2\n");
  const std::string badTier = file("bad-tier.yaml", "# tiers\n---\nkind: TrustTier\nspec: {isolation: [gvisor]}\n");
  const std::string twoPolicies = file("two-policies.yaml", kPolicy + "---\n" + kPolicy);
  const std::string invalidBare = file("invalid.json", R"({"enforcement":"block"})");
  const std::string unknownMember = file("unknown.json", R"({"image":"x","tier":"gold"})");
  const std::string wrongType = file("wrong-type.json", R"({"image":"x","toolURLs":"https://a"})");
  const std::string empty = file("empty.json", "");
  const std::string yamlFlat = file("flat.yaml", "image: x\nmodelEndpoint: https://llm.eu.example\n");
  const std::string unknownMessage = "agent: json: unknown field \"tier\"";

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {"no policy", {"-agent", agent}, "--policy and --agent are required", 2},
      {"no agent", {"-policy", policy}, "--policy and --agent are required", 2},
      {"policy unreadable", {"-policy", nowhere, "-agent", agent}, "open " + nowhere + ": no such file or directory", 1},
      {"agent unreadable", {"-policy", policy, "-agent", nowhere}, "open " + nowhere + ": no such file or directory", 1},
      {"tier unreadable",
       {"-policy", policy, "-agent", agent, "-tier", nowhere},
       "open " + nowhere + ": no such file or directory",
       1},
      {"policy rejected", {"-policy", twoPolicies, "-agent", agent}, "policy: want exactly one SovereigntyPolicy, found 2", 1},
      {"bare policy rejected", {"-policy", invalidBare, "-agent", agent},
       "policy: sovereignty: invalid policy: enforcement \"block\": must be enforce or audit", 1},
      // The policy is judged before the agent file is even read.
      {"policy before agent", {"-policy", twoPolicies, "-agent", nowhere},
       "policy: want exactly one SovereigntyPolicy, found 2", 1},
      {"agent not decodable",
       {"-policy", policy, "-agent", badAgent},
       "agent: document 1 (Agent): error unmarshaling JSON: while decoding JSON: json: unknown field \"replicas\"",
       1},
      {"two agents", {"-policy", policy, "-agent", twoAgents}, "agent: want exactly one Agent in " + twoAgents + ", found 2", 1},
      {"no agent in the file", {"-policy", policy, "-agent", tierOnly},
       "agent: want exactly one Agent in " + tierOnly + ", found 0", 1},
      {"tier not decodable",
       {"-policy", policy, "-agent", agent, "-tier", badTier},
       "tier: document 2 (TrustTier): error unmarshaling JSON: while decoding JSON: json: cannot unmarshal array "
       "into field spec.isolation of type string",
       1},
      {"no usable tier", {"-policy", policy, "-agent", agent, "-tier", twoTiers},
       "tier: no TrustTier \"eu-tier\" in " + twoTiers, 1},
      {"no usable tier for an empty name", {"-policy", policy, "-agent", noTierName, "-tier", twoTiers},
       "tier: no TrustTier \"\" in " + twoTiers, 1},
      {"tier with a flat agent", {"-policy", policy, "-agent", flatAgent, "-tier", nowhere},
       "--tier needs an Agent CR (AgentSpecLite carries the tier fields itself)", 2},
      // The usage error only comes once the policy is loaded.
      {"tier with a flat agent and a bad policy", {"-policy", twoPolicies, "-agent", flatAgent, "-tier", nowhere},
       "policy: want exactly one SovereigntyPolicy, found 2", 1},
      {"flat member unknown", {"-policy", policy, "-agent", unknownMember}, unknownMessage, 1},
      {"flat member of the wrong type", {"-policy", policy, "-agent", wrongType},
       "agent: json: cannot unmarshal string into field toolURLs of type array", 1},
      {"empty agent file", {"-policy", policy, "-agent", empty}, "agent: unexpected end of JSON input", 1},
  };
  for (const Case& c : cases) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, "tolvin-sovereign: " + c.err + "\n") << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }

  // YAML is not a flat description: the JSON reader's own message follows.
  Outcome r = run({"-policy", policy, "-agent", yamlFlat});
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, ::testing::StartsWith("tolvin-sovereign: agent: "));
  EXPECT_EQ(r.status, 1);
}

// A policy file without any document would restrict nothing; it is refused,
// while a policy written out as {} or null still restricts nothing.
TEST_F(CheckAgentCommand, PolicyFileWithoutAPolicyIsRefused) {
  const std::string flat = R"({"image":")" + kGoodImage + R"("})";
  for (const char* policy : {"", "\n\n", "# policy to be filled in\n", "---\n", "# a\n---\n# b\n---\n"}) {
    Outcome r = check(policy, flat);
    EXPECT_EQ(r.out, "") << policy;
    EXPECT_EQ(r.err,
              "tolvin-sovereign: policy: the file holds no policy: it is empty or holds only comments and document "
              "separators\n")
        << policy;
    EXPECT_EQ(r.status, 1) << policy;
  }
  for (const char* policy : {"{}", "null", "# nothing restricted\n{}\n"}) {
    Outcome r = check(policy, flat);
    EXPECT_EQ(r.out, "COMPLIANT\n") << policy;
    EXPECT_EQ(r.err, "") << policy;
    EXPECT_EQ(r.status, 0) << policy;
  }
}

// Alias bombs and nesting far beyond the limit end in a clear message, in
// the agent and in the policy file; a YAML agent file that cannot be
// converted says why beside the JSON reader's complaint.
TEST_F(CheckAgentCommand, HostileInputEndsInAClearMessage) {
  const std::string tooLarge = "yaml: line 5: document is too large after expanding aliases";
  const std::string tooDeep = "yaml: line 1: nesting deeper than 1000 levels";
  struct Case {
    const char* name;
    std::string text;
    std::string agentErr;
    std::string policyErr;
  };
  const Case cases[] = {
      {"alias bomb of lists", yaml::AliasBomb("[@, @]"),
       "agent: invalid character 'l' looking for beginning of value (read as YAML: document 1: " + tooLarge + ")",
       "policy: " + tooLarge},
      {"alias bomb of mappings", yaml::AliasBomb("{a: @, b: @}"),
       "agent: invalid character 'l' looking for beginning of value (read as YAML: document 1: " + tooLarge + ")",
       "policy: " + tooLarge},
      {"alias bomb of merge keys", yaml::AliasBomb("{<<: @, x: 1}"),
       "agent: invalid character 'l' looking for beginning of value (read as YAML: document 1: " + tooLarge + ")",
       "policy: " + tooLarge},
      {"100 000 levels of YAML", "a: " + std::string(100000, '[') + "\n",
       "agent: invalid character 'a' looking for beginning of value (read as YAML: document 1: " + tooDeep + ")",
       "policy: " + tooDeep},
      {"100 000 levels of JSON", "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
       "agent: json: nesting deeper than 1000 levels (read as YAML: document 1: " + tooDeep + ")",
       "policy: " + tooDeep},
  };
  const std::string flat = R"({"image":")" + kGoodImage + R"("})";
  for (const Case& c : cases) {
    Outcome r = check("{}", c.text);
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, "tolvin-sovereign: " + c.agentErr + "\n") << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    r = check(c.text, flat);
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, "tolvin-sovereign: " + c.policyErr + "\n") << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
  }

  // YAML that converts is no flat description either, and gets the JSON
  // reader's message alone.
  Outcome r = check("{}", "image: x\n");
  EXPECT_EQ(r.err, "tolvin-sovereign: agent: invalid character 'i' looking for beginning of value\n");
  EXPECT_EQ(r.status, 1);
}

// The shipped examples: the compliant agent in every form, and the one that
// breaks the policy.
TEST(CheckAgentExamples, VerdictsOfTheShippedExamples) {
  const std::string dir = std::string(TOLVIN_SOURCE_DIR) + "/examples/";
  const std::string resource = dir + "sovereignty-policy.yaml";
  const std::string bare = dir + "policy.json";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    int status;
  };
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
    std::vector<std::string> args{"check-agent"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = testsupport::RunDispatch(args);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

}  // namespace
}  // namespace cli
