// The whole-agent check and its report.
#pragma once

#include <string>
#include <vector>

#include "common/json_write.h"
#include "sovereignty/index.h"
#include "sovereignty/policy.h"
#include "sovereignty/violation.h"

namespace sovereignty {

// The flat description of an agent.
struct AgentSpecLite {
  std::string Image;
  std::string ModelEndpoint;
  std::vector<std::string> ModelFallbacks;
  std::vector<std::string> ToolURLs;
  std::string TierJurisdiction;
  std::string TierIsolation;
  bool TierAttestationRequired = false;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("image", s.Image);
    v("modelEndpoint", s.ModelEndpoint);
    v("modelFallbacks", s.ModelFallbacks);
    v("toolURLs", s.ToolURLs);
    v("tierJurisdiction", s.TierJurisdiction);
    v("tierIsolation", s.TierIsolation);
    v("tierAttestationRequired", s.TierAttestationRequired);
  }
};

// The result of an agent check.
struct Report {
  bool Compliant = false;
  sovereignty::Enforcement Enforcement;
  std::vector<Violation> Violations;

  // Compliant, or Enforcement exactly "audit".
  bool Admit() const;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("compliant", s.Compliant);
    v("enforcement", s.Enforcement);
    v("violations", s.Violations, common::json::kOmitEmpty);
  }
};

// Checks the image, every endpoint, the tier's jurisdiction and attestation.
// The second form uses an index the caller made once for the policy.
Report CheckAgent(const Policy& policy, const AgentSpecLite& agent);
Report CheckAgent(const Policy& policy, const PolicyIndex& index, const AgentSpecLite& agent);

}  // namespace sovereignty
