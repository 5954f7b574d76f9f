// How often check-agent reads its inputs through libyaml: each document of a
// resource file once, a bare JSON policy and a flat JSON agent never; a
// document the events' cursor leaves to its value (a merge key) once more.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/check_agent_test_support.h"
#include "support/dispatch.h"
#include "support/scratch.h"
#include "support/yaml_count.h"

namespace cli::agenttest {
namespace {

const std::string kBarePolicy =
    R"({"allowedJurisdictions": ["EU"], "allowedRegistries": ["registry.eu.example"],
        "allowedEgressHosts": ["llm.eu.example"], "enforcement": "audit"})";
const std::string kFlatAgent =
    R"({"image": "registry.eu.example/a:1", "modelEndpoint": "https://llm.eu.example/v1",
        "tierJurisdiction": "EU"})";

TEST(CheckAgent, ReadsEachInputThroughLibyamlAtMostOnce) {
  testsupport::ScratchDir dir;
  const std::string barePolicy = dir.Write("policy.json", kBarePolicy);
  const std::string crdPolicy = dir.Write("policy.yaml", kPolicy);
  const std::string yamlPolicy = dir.Write("bare.yaml", "allowedRegistries: [registry.eu.example]\nenforcement: audit\n");
  const std::string flatAgent = dir.Write("agent.json", kFlatAgent);
  const std::string agentOnly = dir.Write("agent.yaml", agentDoc(kGoodImage, "eu-tier"));
  const std::string agentAndTier = dir.Write("agent-tier.yaml", kGoodAgent);
  const std::string tier = dir.Write("tier.yaml", tierDoc("eu-tier", "EU-DE"));
  const std::string merged = dir.Write("merged.yaml", agentDoc(kGoodImage, "eu-tier") + "  <<: {tier: eu-tier}\n");
  struct CountCase {
    const char* name;
    std::vector<std::string> args;
    long setUps;
  };
  const CountCase cases[] = {
      {"bare JSON policy, flat JSON agent", {"-policy", barePolicy, "-agent", flatAgent}, 0},
      {"bare JSON policy, agent and tier in one file", {"-policy", barePolicy, "-agent", agentAndTier}, 2},
      {"bare JSON policy, agent, tier file", {"-policy", barePolicy, "-agent", agentOnly, "-tier", tier}, 2},
      {"resource policy, flat JSON agent", {"-policy", crdPolicy, "-agent", flatAgent}, 1},
      {"bare YAML policy, flat JSON agent", {"-policy", yamlPolicy, "-agent", flatAgent}, 1},
      // The merge key leaves the Agent to the node tree: its second reading.
      {"agent with a merge key", {"-policy", barePolicy, "-agent", merged}, 2},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"check-agent"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const long before = testsupport::YamlParserSetUps();
    testsupport::Outcome o = testsupport::RunDispatch(args);
    EXPECT_NE(o.status, 2) << o.err;
    EXPECT_EQ(testsupport::YamlParserSetUps() - before, c.setUps);
  }
}

}  // namespace
}  // namespace cli::agenttest
