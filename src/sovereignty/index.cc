// The lookups of a policy's lists. Each answer is the one the plain rules
// give (HostMatches over the patterns, ipAllowed over the prefixes, the
// registry prefix test of CheckImage), reached through hash lookups: a host
// costs one lookup per label plus the general globs, an address one lookup
// per distinct prefix length, an image name one lookup per path segment.
#include "sovereignty/index.h"

#include <string>
#include <string_view>
#include <utility>

#include "sovereignty/host_pattern.h"
#include "sovereignty/image_ref.h"

namespace sovereignty {

namespace {

std::uint32_t v4Mask(int bits) { return bits <= 0 ? 0 : bits >= 32 ? 0xffffffffu : ~(0xffffffffu >> bits); }

std::uint64_t v6HalfMask(int bits) { return bits <= 0 ? 0 : bits >= 64 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} >> bits); }

std::uint32_t v4Word(const IPAddr& a) {
  return (std::uint32_t{a.Bytes[0]} << 24) | (std::uint32_t{a.Bytes[1]} << 16) | (std::uint32_t{a.Bytes[2]} << 8) |
         std::uint32_t{a.Bytes[3]};
}

V6Net v6Net(const IPAddr& a, int bits) {
  V6Net n;
  for (int i = 0; i < 8; ++i) {
    n.Hi = (n.Hi << 8) | a.Bytes[i];
    n.Lo = (n.Lo << 8) | a.Bytes[8 + i];
  }
  n.Hi &= v6HalfMask(bits);
  n.Lo &= v6HalfMask(bits - 64);
  return n;
}

// The set of one prefix length in a list grouped by length, added when missing.
template <class Set>
Set& group(std::vector<std::pair<int, Set>>* groups, int bits) {
  for (auto& [b, set] : *groups) {
    if (b == bits) return set;
  }
  return groups->emplace_back(bits, Set{}).second;
}

}  // namespace

PolicyIndex MakeIndex(const Policy& policy, const std::vector<IPPrefix>& prefixes) {
  PolicyIndex x;
  if (policy.AllowedEgressHosts) {
    x.HostsGiven = true;
    for (const std::string& entry : *policy.AllowedEgressHosts) {
      std::string p = normaliseHostPattern(entry);
      if (p.empty()) continue;
      if (p == "*") {
        x.AnyHost = true;
      } else if (p.starts_with("*.") && !hasGlobChars(std::string_view(p).substr(2))) {
        x.DomainSuffixes.insert(p.substr(1));
      } else if (!hasGlobChars(p)) {
        x.ExactHosts.insert(std::move(p));
      } else if (!crossesLabel(p)) {
        x.Globs.push_back(std::move(p));
      }
    }
  }
  for (const IPPrefix& prefix : prefixes) {
    if (prefix.Addr.V4) {
      group(&x.V4, prefix.Bits).insert(v4Word(prefix.Addr) & v4Mask(prefix.Bits));
    } else {
      group(&x.V6, prefix.Bits).insert(v6Net(prefix.Addr, prefix.Bits));
    }
  }
  if (policy.AllowedRegistries) {
    for (const std::string& entry : *policy.AllowedRegistries) {
      std::string prefix = normaliseRegistryPrefix(entry);
      if (!prefix.empty()) x.Registries.insert(std::move(prefix));
    }
  }
  return x;
}

PolicyIndex IndexPolicy(const Policy& policy) { return MakeIndex(policy, policy.EgressPrefixes()); }

bool hostAllowed(const Policy& policy, const std::vector<IPPrefix>& prefixes, std::string_view host) {
  // An address literal is judged by the prefixes alone: host patterns,
  // even "*", never admit one.
  if (const auto ip = AddrOf(host)) return ipAllowed(prefixes, *ip);
  if (!policy.AllowedEgressHosts) return false;
  for (const std::string& pattern : *policy.AllowedEgressHosts) {
    if (HostMatches(pattern, host)) return true;
  }
  return false;
}

bool PolicyIndex::IPAllowed(const IPAddr& address) const {
  const IPAddr a = address.Unmap();
  if (a.V4) {
    const std::uint32_t word = v4Word(a);
    for (const auto& [bits, nets] : V4) {
      if (nets.count(word & v4Mask(bits)) != 0) return true;
    }
    return false;
  }
  for (const auto& [bits, nets] : V6) {
    if (nets.count(v6Net(a, bits)) != 0) return true;
  }
  return false;
}

bool PolicyIndex::HostAllowed(std::string_view host) const {
  // An address literal is judged by the prefixes alone.
  if (const auto ip = AddrOf(host)) return IPAllowed(*ip);
  if (!HostsGiven) return false;
  // Pattern matching takes the host through the same case mapping and
  // trailing-dot rule once more; for lower-case ASCII both change nothing.
  std::string lowered;
  const std::string_view h = normaliseHost(host, &lowered);
  if (h.empty()) return false;
  if (AnyHost) return true;
  if (ExactHosts.find(h) != ExactHosts.end()) return true;
  if (!DomainSuffixes.empty()) {
    // "*.domain" admits a host that ends in ".domain": one lookup per dot.
    for (std::size_t dot = h.find('.'); dot != std::string_view::npos; dot = h.find('.', dot + 1)) {
      if (DomainSuffixes.find(h.substr(dot)) != DomainSuffixes.end()) return true;
    }
  }
  for (const std::string& glob : Globs) {
    if (globMatch(glob, h)) return true;
  }
  return false;
}

bool PolicyIndex::RegistryAllowed(std::string_view name) const {
  if (Registries.find(name) != Registries.end()) return true;
  for (std::size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', slash + 1)) {
    if (Registries.find(name.substr(0, slash)) != Registries.end()) return true;
  }
  return false;
}

}  // namespace sovereignty
