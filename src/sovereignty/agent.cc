// The whole-agent check: image, endpoints, jurisdiction and attestation,
// gathered into one report.
#include <string>
#include <vector>

#include "common/format.h"
#include "common/memory.h"
#include "common/text.h"
#include "sovereignty/agent.h"
#include "sovereignty/endpoint.h"
#include "sovereignty/image.h"

namespace sovereignty {

bool Report::Admit() const { return Compliant || Enforcement == "audit"; }

Report CheckAgent(const Policy& policy, const AgentSpecLite& agent) {
  // One index of the policy's lists serves the image and every endpoint.
  return CheckAgent(policy, IndexPolicy(policy), agent);
}

namespace {

// The check over either form of an agent; the one with owned texts is not
// copied into views, since an agent may have as many tools as its file has
// lines.
template <class Text>
Report checkAgent(const Policy& policy, const PolicyIndex& index, const BasicAgentSpec<Text>& agent,
                  const ToolPath& toolPath) {
  // Room for every finding the agent can have: two for the image and each
  // endpoint, one for the jurisdiction, one per attestation rule. The list
  // never moves as it grows, and the room no finding uses is never written.
  std::vector<Violation> found;
  found.reserve(2 * (2 + agent.ModelFallbacks.size() + agent.ToolURLs.size()) + 1 +
                policy.RequireAttestationFor.size());
  common::AdviseLargeList(found);
  // The findings appended since `from` get the field path `path()`; an
  // endpoint without findings has its path never written.
  auto place = [&found](std::size_t from, const auto& path) {
    if (from == found.size()) return;
    const std::string field = path();
    for (std::size_t k = from; k < found.size(); ++k) found[k].Field = field;
  };

  std::vector<Violation> image = CheckImage(policy, index, agent.Image);
  for (Violation& v : image) {
    v.Field = "spec.image";
    found.push_back(std::move(v));
  }

  if (!agent.ModelEndpoint.empty()) {
    const std::size_t from = found.size();
    checkEndpoint(policy, index, agent.ModelEndpoint, &found);
    place(from, [] { return std::string("spec.model.endpoint"); });
  }
  for (std::size_t i = 0; i < agent.ModelFallbacks.size(); ++i) {
    const std::size_t from = found.size();
    checkEndpoint(policy, index, agent.ModelFallbacks[i], &found);
    place(from, [i] { return common::Sprintf("spec.model.fallbacks[%d].endpoint", i); });
  }
  for (std::size_t i = 0; i < agent.ToolURLs.size(); ++i) {
    const std::size_t from = found.size();
    checkEndpoint(policy, index, agent.ToolURLs[i], &found);
    place(from, [&toolPath, i] { return toolPath(i); });
  }

  const auto [codes, constrained] = policy.JurisdictionConstraint();
  if (constrained) {
    if (agent.TierJurisdiction.empty()) {
      found.push_back({"jurisdiction-unspecified", "tier.jurisdiction",
                       common::Sprintf("trust tier does not declare a jurisdiction; policy requires one of %v", codes)});
    } else if (!JurisdictionAllowed(codes, agent.TierJurisdiction)) {
      found.push_back({"jurisdiction-not-allowed", "tier.jurisdiction",
                       common::Sprintf("jurisdiction %q is not within %v", agent.TierJurisdiction, codes)});
    }
  }

  for (const std::string& cls : policy.RequireAttestationFor) {
    if (common::EqualFold(cls, agent.TierIsolation) && !agent.TierAttestationRequired) {
      found.push_back({"attestation-required", "tier.attestationRequired",
                       common::Sprintf("isolation class %s requires attestation", cls)});
    }
  }

  Report r;
  r.Compliant = found.empty();
  r.Enforcement = policy.EffectiveEnforcement();
  r.Violations = std::move(found);
  return r;
}

}  // namespace

Report CheckAgent(const Policy& policy, const PolicyIndex& index, const AgentSpecLite& agent) {
  return checkAgent(policy, index, agent, [](std::size_t i) { return common::Sprintf("spec.tools[%d].url", i); });
}

Report CheckAgent(const Policy& policy, const PolicyIndex& index, const AgentView& agent, const ToolPath& toolPath) {
  return checkAgent(policy, index, agent, toolPath);
}

}  // namespace sovereignty
