// Helpers that the engine's files share and its tests reach; not for use
// outside the sovereignty package.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sovereignty/index.h"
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
// Checks one endpoint against the policy's index (or, in the second form,
// its lists with an already read prefix list of the same policy).
std::vector<Violation> checkEndpoint(const Policy& policy, const PolicyIndex& index, std::string_view url,
                                     const std::string& field);
std::vector<Violation> checkEndpoint(const Policy& policy, const std::vector<IPPrefix>& prefixes,
                                     std::string_view url, const std::string& field);
// Checks one image reference against the policy's index.
std::vector<Violation> checkImage(const Policy& policy, const PolicyIndex& index, std::string_view ref);
// A host pattern as matching reads it: trimmed, lower case, one trailing dot removed.
std::string normaliseHostPattern(std::string_view pattern);
std::string_view dropTrailingDot(std::string_view s);
// Whether the text holds a glob character ("*", "?" or "[").
bool hasGlobChars(std::string_view s);
// Whole-text glob match of a normalised pattern against a host.
bool globMatch(std::string_view pattern, std::string_view text);
// A lower-case, trimmed pattern whose leading "*" is not a whole label.
bool crossesLabel(std::string_view pattern);
// The URL written back without its userinfo and "@".
std::string redact(const URL& url);
// An allowedRegistries entry as a registry prefix (possibly empty).
std::string normaliseRegistryPrefix(std::string_view entry);
// "sha256:" followed by exactly 64 lower-case hexadecimal digits.
bool validSHA256Digest(std::string_view digest);

}  // namespace sovereignty
