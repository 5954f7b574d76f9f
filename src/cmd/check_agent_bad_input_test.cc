// check-agent on input it refuses: missing or unreadable files, files past
// their size cap, files of the wrong content, and hostile YAML.
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "cmd/check_agent_test_support.h"
#include "support/dispatch.h"
#include "yaml/convert_test_support.h"

namespace cli {
namespace {

using namespace cli::agenttest;
using testsupport::Outcome;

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
       "tier: document 2 (TrustTier): error unmarshaling JSON: while decoding JSON: json: field spec.isolation: "
       "cannot read array as string",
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
       "agent: json: field toolURLs: cannot read string as array", 1},
      {"empty agent file", {"-policy", policy, "-agent", empty}, "agent: json: line 1, column 1: the text ends before the JSON value is complete", 1},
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
       "agent: json: line 1, column 1: unexpected character 'l' where a value should begin (read as YAML: document 1: " + tooLarge + ")",
       "policy: " + tooLarge},
      {"alias bomb of mappings", yaml::AliasBomb("{a: @, b: @}"),
       "agent: json: line 1, column 1: unexpected character 'l' where a value should begin (read as YAML: document 1: " + tooLarge + ")",
       "policy: " + tooLarge},
      {"alias bomb of merge keys", yaml::AliasBomb("{<<: @, x: 1}"),
       "agent: json: line 1, column 1: unexpected character 'l' where a value should begin (read as YAML: document 1: " + tooLarge + ")",
       "policy: " + tooLarge},
      {"100 000 levels of YAML", "a: " + std::string(100000, '[') + "\n",
       "agent: json: line 1, column 1: unexpected character 'a' where a value should begin (read as YAML: document 1: " + tooDeep + ")",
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
  EXPECT_EQ(r.err, "tolvin-sovereign: agent: json: line 1, column 1: unexpected character 'i' where a value should begin\n");
  EXPECT_EQ(r.status, 1);
}

// A flat description, and what check-agent makes of it.
struct FlatCase {
  const char* name;
  std::string agent;
  std::string out;
  std::string err;
  int status;
};

class FlatAgentCommand : public CheckAgentCommand {
 protected:
  void expectFlatOutcomes(const std::string& policy, const std::vector<FlatCase>& cases) {
    for (const FlatCase& c : cases) {
      Outcome r = check(policy, c.agent);
      EXPECT_EQ(r.out, c.out) << c.name;
      EXPECT_EQ(r.err, c.err) << c.name;
      EXPECT_EQ(r.status, c.status) << c.name;
    }
  }
};

// A flat description in JSON is read once, as JSON, where resources are out
// of the question; where they are not, or the description does not decode,
// the outcome is that of reading it as YAML first.
TEST_F(FlatAgentCommand, FlatJSONIsReadOnceWithTheSameOutcome) {
  const std::vector<FlatCase> cases = {
      {"plain flat description", R"(  {"image": "r.example/a:1", "toolURLs": ["https://a.example/x"]})" "\n\n",
       "COMPLIANT\n", "", 0},
      {"a repeated kind, the later one naming a resource", R"({"image":"x","kind":"","kind":"Agent"})", "",
       "tolvin-sovereign: agent: document 1 (Agent): error unmarshaling JSON: while decoding JSON: json: unknown "
       "field \"image\"\n",
       1},
      {"an empty kind in capitals", R"({"image":"x","Kind":""})", "",
       "tolvin-sovereign: agent: json: unknown field \"Kind\"\n", 1},
      {"an unknown member in text that YAML cannot read", R"({"image":"r.example/\ud83d\ude00","bogus":1})", "",
       "tolvin-sovereign: agent: json: unknown field \"bogus\" (read as YAML: document 1: yaml: line 1, column 23: "
       "found invalid Unicode character escape code)\n",
       1},
  };
  expectFlatOutcomes("{}", cases);
}

// The common form of a flat description is filled as it is read; what it
// decodes to must be what the tree gives: a repeated member replaces the
// earlier one, a key in other letters still fills its member, and null or
// a wrong type inside is treated as before.
TEST_F(FlatAgentCommand, FlatJSONDecodesAsTheTreeDoes) {
  const std::string policy = R"({"allowedRegistries":["r.example"],"allowedEgressHosts":["y.example"]})";
  const std::vector<FlatCase> cases = {
      {"repeated members, the later ones count",
       R"({"image":"a","image":"r.example/b:1","toolURLs":["https://x.example/1"],"toolURLs":["https://y.example/2"]})",
       "COMPLIANT\n", "", 0},
      {"a key in capitals after the exact one", R"({"image":"r.example/b:1","Image":"q.example/b:1"})",
       "NON-COMPLIANT (enforcement=enforce, 1 violation(s))\n  - [registry-not-allowed] spec.image: image "
       "\"q.example/b:1\" (registry q.example) is not from an allowed registry [r.example]\n",
       "", 1},
      {"null in a list is an empty text", R"({"image":"r.example/a:1","toolURLs":["https://y.example/1",null]})",
       "NON-COMPLIANT (enforcement=enforce, 1 violation(s))\n  - [invalid-url] spec.tools[1].url: URL \"\": scheme "
       "must be http or https\n",
       "", 1},
      {"null empties a list", R"({"image":"r.example/a:1","toolURLs":["https://x.example/1"],"toolURLs":null})",
       "COMPLIANT\n", "", 0},
      {"every member",
       R"({"image":"r.example/a:1","modelEndpoint":"https://x.example/m","modelFallbacks":["https://y.example/f"],)"
       R"("tierAttestationRequired":true,"tierJurisdiction":"EU","tierIsolation":"gvisor"})",
       "NON-COMPLIANT (enforcement=enforce, 1 violation(s))\n  - [egress-not-allowed] spec.model.endpoint: host "
       "\"x.example\" is not in allowedEgressHosts/allowedEgressCIDRs\n",
       "", 1},
      {"a number for a text", R"({"image":1})", "",
       "tolvin-sovereign: agent: json: field image: cannot read number 1 as string\n", 1},
      {"a text for the flag", R"({"image":"r.example/a:1","tierAttestationRequired":"yes"})", "",
       "tolvin-sovereign: agent: json: field tierAttestationRequired: cannot read string as bool\n", 1},
  };
  expectFlatOutcomes(policy, cases);
}

}  // namespace
}  // namespace cli
