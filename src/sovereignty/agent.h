// The whole-agent check and its report.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_write.h"
#include "sovereignty/index.h"
#include "sovereignty/policy.h"
#include "sovereignty/violation.h"

namespace sovereignty {

// The flat description of an agent, over a text type: AgentSpecLite holds
// its own texts; AgentView holds views of texts kept elsewhere (a caller's
// records flattened for one check), which must outlive it.
template <class Text>
struct BasicAgentSpec {
  Text Image;
  Text ModelEndpoint;
  std::vector<Text> ModelFallbacks;
  std::vector<Text> ToolURLs;
  Text TierJurisdiction;
  Text TierIsolation;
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
using AgentSpecLite = BasicAgentSpec<std::string>;
using AgentView = BasicAgentSpec<std::string_view>;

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

// The field path of the tool URL at a position of ToolURLs; the check's own
// is "spec.tools[N].url". Asked only for a tool with a finding.
using ToolPath = std::function<std::string(std::size_t position)>;

// Checks the image, every endpoint, the tier's jurisdiction and attestation.
// The second form uses an index the caller made once for the policy; the
// third checks a view of an agent and names the tools' field paths as the
// caller's records do.
Report CheckAgent(const Policy& policy, const AgentSpecLite& agent);
Report CheckAgent(const Policy& policy, const PolicyIndex& index, const AgentSpecLite& agent);
Report CheckAgent(const Policy& policy, const PolicyIndex& index, const AgentView& agent, const ToolPath& toolPath);

}  // namespace sovereignty
