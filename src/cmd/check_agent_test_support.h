// Scaffolding of the check-agent tests: an EU policy as a resource, agent
// and tier documents built to order, and the command run in-process on
// files written to a scratch directory.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dispatch.h"
#include "support/scratch.h"

namespace cli::agenttest {

inline const std::string kPinSuffix = "@sha256:" + std::string(64, 'e');

// An EU policy as a resource: EU registries and hosts, EU jurisdictions.
inline const std::string kPolicy = R"(apiVersion: tolvin.dev/v1alpha1
kind: SovereigntyPolicy
metadata:
  name: eu
spec:
  allowedJurisdictions: [EU]
  allowedRegistries: [registry.eu.example]
  allowedEgressHosts: [llm.eu.example, "*.tools.eu.example"]
  requireAttestationFor: [confidential]
)";

inline std::string agentDoc(const std::string& image, const std::string& tier) {
  return "apiVersion: tolvin.dev/v1alpha1\nkind: Agent\nmetadata:\n  name: helper\nspec:\n  image: " + image +
         "\n  tier: " + tier +
         "\n  model:\n    endpoint: https://llm.eu.example/v1\n  tools:\n"
         "  - name: search\n    upstreamURL: https://search.tools.eu.example/mcp\n";
}

inline std::string tierDoc(const std::string& name, const std::string& jurisdiction) {
  return "apiVersion: tolvin.dev/v1alpha1\nkind: TrustTier\nmetadata:\n  name: " + name +
         "\nspec:\n  runtimeClassName: kata\n  isolation: confidential\n  jurisdiction: " + jurisdiction + "\n";
}

inline const std::string kGoodImage = "registry.eu.example/agents/helper" + kPinSuffix;
inline const std::string kGoodAgent = agentDoc(kGoodImage, "eu-tier") + "---\n" + tierDoc("eu-tier", "EU-DE");

class CheckAgentCommand : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& content) { return dir_.Write(name, content); }
  std::string missing(const std::string& name) const { return dir_ / name; }

  static testsupport::Outcome run(const std::vector<std::string>& args) {
    std::vector<std::string> full{"check-agent"};
    full.insert(full.end(), args.begin(), args.end());
    return testsupport::RunDispatch(full);
  }
  testsupport::Outcome check(const std::string& policy, const std::string& agent,
                             const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"-policy", file("policy.yaml", policy), "-agent", file("agent.yaml", agent)};
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args);
  }

  testsupport::ScratchDir dir_;
};

}  // namespace cli::agenttest
