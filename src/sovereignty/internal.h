// Helpers that the engine's files share and its tests reach; not for use
// outside the sovereignty package.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sovereignty/ip.h"
#include "sovereignty/policy.h"
#include "sovereignty/url.h"
#include "sovereignty/violation.h"

namespace sovereignty {

// The egress prefixes of a policy: unreadable entries left out, host bits cleared.
std::vector<IPPrefix> parsePrefixes(const std::vector<std::string>& cidrs);
// Whether a prefix of the list holds the address.
bool ipAllowed(const std::vector<IPPrefix>& prefixes, const IPAddr& addr);
// Whether the egress lists admit the endpoint host (lower case, no trailing dot).
bool hostAllowed(const Policy& policy, const std::vector<IPPrefix>& prefixes, std::string_view host);
// Checks one endpoint against an already read prefix list of the same policy.
std::vector<Violation> checkEndpoint(const Policy& policy, const std::vector<IPPrefix>& prefixes,
                                     std::string_view url, const std::string& field);
// A lower-case, trimmed pattern whose leading "*" is not a whole label.
bool crossesLabel(std::string_view pattern);
// The URL written back without its userinfo and "@".
std::string redact(const URL& url);
// An allowedRegistries entry as a registry prefix (possibly empty).
std::string normaliseRegistryPrefix(std::string_view entry);
// "sha256:" followed by exactly 64 lower-case hexadecimal digits.
bool validSHA256Digest(std::string_view digest);

}  // namespace sovereignty
