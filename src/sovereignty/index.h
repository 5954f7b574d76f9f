// A policy's allowed hosts, egress prefixes and registry prefixes,
// normalised once and kept in lookups, so that checking an item costs a few
// lookups instead of a scan of the policy's lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sovereignty/ip.h"
#include "sovereignty/policy.h"

namespace sovereignty {

// Hashing and equality that also take a string_view, so that a lookup needs
// no copy of the key.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// An IPv6 network as two 64-bit halves, most significant first.
struct V6Net {
  std::uint64_t Hi = 0;
  std::uint64_t Lo = 0;
  bool operator==(const V6Net&) const = default;
};
struct V6NetHash {
  std::size_t operator()(const V6Net& n) const { return std::hash<std::uint64_t>{}(n.Hi * 0x9e3779b97f4a7c15u ^ n.Lo); }
};

struct PolicyIndex {
  // AllowedEgressHosts, by the kind of each pattern (see HostMatches).
  bool HostsGiven = false;
  bool AnyHost = false;                  // "*"
  TextSet ExactHosts;                    // names without glob characters
  TextSet DomainSuffixes;                // ".domain" of each "*.domain"
  std::vector<std::string> Globs;        // the other patterns, normalised
  // The egress prefixes, grouped by prefix length, host bits cleared.
  std::vector<std::pair<int, std::unordered_set<std::uint32_t>>> V4;
  std::vector<std::pair<int, std::unordered_set<V6Net, V6NetHash>>> V6;
  // AllowedRegistries as normalised registry prefixes (empty ones left out).
  TextSet Registries;

  // Whether the egress lists admit an endpoint host (lower case, one
  // trailing dot removed), exactly as hostAllowed does.
  bool HostAllowed(std::string_view host) const;
  // Whether a prefix holds the address, exactly as ipAllowed does.
  bool IPAllowed(const IPAddr& address) const;
  // Whether an image name (registry "/" repository) is the name of an
  // allowed registry prefix or lies under one, whole path segments only.
  bool RegistryAllowed(std::string_view name) const;
};

// The index of a policy's lists, with the egress prefixes given.
PolicyIndex MakeIndex(const Policy& policy, const std::vector<IPPrefix>& prefixes);
// The index of a policy: its lists and its readable prefixes. Made once per
// loaded policy by whoever checks many items against it; it answers for the
// record as it was when indexed.
PolicyIndex IndexPolicy(const Policy& policy);

// The plain rules the index answers by, kept as the reference it is tested against:
// whether the egress lists admit the endpoint host (lower case, no trailing dot).
bool hostAllowed(const Policy& policy, const std::vector<IPPrefix>& prefixes, std::string_view host);

}  // namespace sovereignty
