// Egress checks of endpoint URLs against a policy, and the host rules
// they apply.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sovereignty/index.h"
#include "sovereignty/policy.h"
#include "sovereignty/violation.h"

namespace sovereignty {

// Checks one endpoint URL; every violation has the field "url". The first
// form indexes the policy for this one check; the second uses the index a
// caller made once for many checks of the same policy.
std::vector<Violation> CheckEndpoint(const Policy& policy, std::string_view url);
std::vector<Violation> CheckEndpoint(const Policy& policy, const PolicyIndex& index, std::string_view url);

// localhost, loopback addresses, single-label names, *.svc and *.cluster.local.
bool IsClusterHost(std::string_view host);

// Checks one endpoint against the policy's index (or, in the second form,
// its lists with an already read prefix list of the same policy); every
// violation has the field `field`.
std::vector<Violation> checkEndpoint(const Policy& policy, const PolicyIndex& index, std::string_view url,
                                     const std::string& field);
// The same check appending its violations to `out` with an empty field, for
// a caller that writes the field path only when there is a finding.
void checkEndpoint(const Policy& policy, const PolicyIndex& index, std::string_view url, std::vector<Violation>* out);
std::vector<Violation> checkEndpoint(const Policy& policy, const std::vector<IPPrefix>& prefixes,
                                     std::string_view url, const std::string& field);

}  // namespace sovereignty
