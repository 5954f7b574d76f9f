// Egress checks of endpoint URLs against a policy, and the host rules
// they apply.
#pragma once

#include <string_view>
#include <vector>

#include "sovereignty/policy.h"
#include "sovereignty/violation.h"

namespace sovereignty {

// Checks one endpoint URL; every violation has the field "url".
std::vector<Violation> CheckEndpoint(const Policy& policy, std::string_view url);

// Host pattern matching: "*", "*.domain", an exact name, or a glob.
bool HostMatches(std::string_view pattern, std::string_view host);
// localhost, loopback addresses, single-label names, *.svc and *.cluster.local.
bool IsClusterHost(std::string_view host);

}  // namespace sovereignty
