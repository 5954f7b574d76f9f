// The whole-agent check: image, endpoints, jurisdiction and attestation,
// gathered into one report.
#include <string>
#include <vector>

#include "common/format.h"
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

Report CheckAgent(const Policy& policy, const PolicyIndex& index, const AgentSpecLite& agent) {
  std::vector<Violation> found;
  auto add = [&found](std::vector<Violation> vs) {
    for (Violation& v : vs) found.push_back(std::move(v));
  };

  std::vector<Violation> image = CheckImage(policy, index, agent.Image);
  for (Violation& v : image) v.Field = "spec.image";
  add(std::move(image));

  if (!agent.ModelEndpoint.empty()) add(checkEndpoint(policy, index, agent.ModelEndpoint, "spec.model.endpoint"));
  for (std::size_t i = 0; i < agent.ModelFallbacks.size(); ++i) {
    add(checkEndpoint(policy, index, agent.ModelFallbacks[i],
                      common::Sprintf("spec.model.fallbacks[%d].endpoint", i)));
  }
  for (std::size_t i = 0; i < agent.ToolURLs.size(); ++i) {
    add(checkEndpoint(policy, index, agent.ToolURLs[i], common::Sprintf("spec.tools[%d].url", i)));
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

}  // namespace sovereignty
