// A policy's allowed hosts, egress prefixes and registry prefixes,
// normalised once and kept in lookups, so that checking an item costs a few
// lookups instead of a scan of the policy's lists.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sovereignty/ip.h"
#include "sovereignty/policy.h"

namespace sovereignty {

// A set of texts, looked up by view: the texts back to back in one buffer
// and an open-addressing table of their hashes and places. Building it
// allocates no node per text, and a lookup reads one slot, and the text only
// when the hash matches: a policy may list 10^5 hosts, and each endpoint
// takes a few lookups.
class TextSet {
 public:
  void Insert(std::string_view text);
  bool Contains(std::string_view text) const;
  // Makes room for `count` texts of `bytes` in all, so that inserting that
  // many moves nothing. Only a hint: the set still grows past it.
  void Reserve(std::size_t count, std::size_t bytes);
  bool Empty() const { return count_ == 0; }

 private:
  // A text stands in text_ after its length (seven bits a byte, low bits
  // first, the top bit set on all but the last), so that a slot is two
  // words: a policy's sets hold 10^5 slots, and their pages are half the
  // time of building them.
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t offset = kFree;  // of the length in text_; kFree marks an empty slot
  };
  static constexpr std::size_t kFree = ~std::size_t{0};

  // The slot that holds the text, or the free slot where it would go.
  std::size_t find(std::string_view text, std::uint64_t hash) const;
  void grow();
  void rehash(std::size_t slots);
  // The text whose length stands at `offset` of text_.
  std::string_view textAt(std::size_t offset) const;

  std::string text_;
  std::vector<Slot> slots_;  // a power of two in size, at most half full
  std::size_t count_ = 0;
};

// An IPv6 network as two 64-bit halves, most significant first.
struct V6Net {
  std::uint64_t Hi = 0;
  std::uint64_t Lo = 0;
  auto operator<=>(const V6Net&) const = default;
};

struct PolicyIndex {
  // AllowedEgressHosts, by the kind of each pattern (see HostMatches).
  bool HostsGiven = false;
  bool AnyHost = false;                  // "*"
  TextSet ExactHosts;                    // names without glob characters
  TextSet DomainSuffixes;                // ".domain" of each "*.domain"
  std::vector<std::string> Globs;        // the other patterns, normalised
  // The egress prefixes, grouped by prefix length, host bits cleared; each
  // group sorted once made, for binary search.
  std::vector<std::pair<int, std::vector<std::uint32_t>>> V4;
  std::vector<std::pair<int, std::vector<V6Net>>> V6;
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
