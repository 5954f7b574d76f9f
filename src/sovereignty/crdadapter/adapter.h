// Connecting the resource model with the policy engine: a policy from a
// SovereigntyPolicy resource or a bare policy document, and the check of an
// Agent with its TrustTier.
#pragma once

#include <string_view>

#include "common/error.h"
#include "sovereignty/agent.h"
#include "v1alpha1/v1alpha1.h"

namespace crdadapter {

// Reads the policy input of check-agent. Resource input must hold exactly
// one SovereigntyPolicy (every document is decoded all the same); its spec
// is copied member by member and not validated. Any other input is read as
// a bare policy document from its first YAML document.
common::Result<sovereignty::Policy> LoadPolicy(std::string_view data);

// Checks an agent as the engine does and adapts the report to resources:
// tier findings are dropped when `tier` is null, attestation findings are
// always dropped, and tool field paths name the tool instead of its position.
sovereignty::Report Check(const sovereignty::Policy& policy, const v1alpha1::AgentSpec& agent,
                          const v1alpha1::TrustTierSpec* tier);

}  // namespace crdadapter
