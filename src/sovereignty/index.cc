// The lookups of a policy's lists. Each answer is the one the plain rules
// give (HostMatches over the patterns, ipAllowed over the prefixes, the
// registry prefix test of CheckImage), reached through lookups: a host costs
// one hash lookup per label plus the general globs, an address one binary
// search per distinct prefix length, an image name one hash lookup per path
// segment.
#include "sovereignty/index.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/text.h"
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

// The networks of one prefix length in a list grouped by length, added when missing.
template <class Net>
std::vector<Net>& group(std::vector<std::pair<int, std::vector<Net>>>* groups, int bits) {
  for (auto& [b, nets] : *groups) {
    if (b == bits) return nets;
  }
  return groups->emplace_back(bits, std::vector<Net>{}).second;
}

template <class Net>
void sortGroups(std::vector<std::pair<int, std::vector<Net>>>* groups) {
  for (auto& [bits, nets] : *groups) {
    std::sort(nets.begin(), nets.end());
    nets.erase(std::unique(nets.begin(), nets.end()), nets.end());
  }
}

template <class Net>
bool holds(const std::vector<Net>& nets, const Net& net) {
  return std::binary_search(nets.begin(), nets.end(), net);
}

std::uint64_t textHash(std::string_view s) { return std::hash<std::string_view>{}(s); }

}  // namespace

std::size_t TextSet::find(std::string_view text, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.offset == kFree) return i;
    if (s.hash == hash && textAt(s.offset) == text) return i;
  }
}

std::string_view TextSet::textAt(std::size_t offset) const {
  std::size_t size = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(text_[offset++]);
    size |= std::size_t{byte & 0x7fu} << shift;
    if ((byte & 0x80u) == 0) break;
  }
  return std::string_view(text_).substr(offset, size);
}

void TextSet::grow() { rehash(slots_.empty() ? 16 : 2 * slots_.size()); }

void TextSet::Reserve(std::size_t count, std::size_t bytes) {
  std::size_t slots = 16;
  while (slots < 2 * count) slots *= 2;
  if (slots > slots_.size()) rehash(slots);
  text_.reserve(bytes + count);  // a byte of length for each text under 128 bytes
}

void TextSet::rehash(std::size_t slots) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(slots, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.offset == kFree) continue;
    std::size_t i = s.hash & mask;
    while (slots_[i].offset != kFree) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

void TextSet::Insert(std::string_view text) {
  if (2 * (count_ + 1) > slots_.size()) grow();
  const std::uint64_t hash = textHash(text);
  Slot& s = slots_[find(text, hash)];
  if (s.offset != kFree) return;
  s = Slot{hash, text_.size()};
  std::size_t size = text.size();
  for (; size >= 0x80; size >>= 7) text_.push_back(static_cast<char>((size & 0x7f) | 0x80));
  text_.push_back(static_cast<char>(size));
  text_.append(text);
  ++count_;
}

bool TextSet::Contains(std::string_view text) const {
  if (count_ == 0) return false;
  return slots_[find(text, textHash(text))].offset != kFree;
}

namespace {

// The index of the policy's host patterns and registries, and of the
// prefixes that `eachPrefix` hands to the function it is given.
template <class EachPrefix>
PolicyIndex makeIndex(const Policy& policy, EachPrefix eachPrefix) {
  PolicyIndex x;
  if (policy.AllowedEgressHosts) {
    x.HostsGiven = true;
    // Both sets are sized once from how the entries look ("*." leads a
    // domain pattern), rather than doubled and rehashed as they fill.
    std::size_t domains = 0, domainBytes = 0, hostBytes = 0;
    for (const std::string& entry : *policy.AllowedEgressHosts) {
      if (common::TrimWhiteSpace(entry).starts_with("*.")) {
        ++domains;
        domainBytes += entry.size();
      } else {
        hostBytes += entry.size();
      }
    }
    x.DomainSuffixes.Reserve(domains, domainBytes);
    x.ExactHosts.Reserve(policy.AllowedEgressHosts->size() - domains, hostBytes);
    for (const std::string& entry : *policy.AllowedEgressHosts) {
      std::string lowered;
      const std::string_view p = normaliseHostPattern(entry, &lowered);
      if (p.empty()) continue;
      if (p == "*") {
        x.AnyHost = true;
      } else if (p.starts_with("*.") && !hasGlobChars(p.substr(2))) {
        x.DomainSuffixes.Insert(p.substr(1));
      } else if (!hasGlobChars(p)) {
        x.ExactHosts.Insert(p);
      } else if (!crossesLabel(p)) {
        x.Globs.emplace_back(p);
      }
    }
  }
  eachPrefix([&x](const IPPrefix& prefix) {
    if (prefix.Addr.V4) {
      group(&x.V4, prefix.Bits).push_back(v4Word(prefix.Addr) & v4Mask(prefix.Bits));
    } else {
      group(&x.V6, prefix.Bits).push_back(v6Net(prefix.Addr, prefix.Bits));
    }
  });
  sortGroups(&x.V4);
  sortGroups(&x.V6);
  if (policy.AllowedRegistries) {
    for (const std::string& entry : *policy.AllowedRegistries) {
      std::string prefix = normaliseRegistryPrefix(entry);
      if (!prefix.empty()) x.Registries.Insert(prefix);
    }
  }
  return x;
}

}  // namespace

PolicyIndex MakeIndex(const Policy& policy, const std::vector<IPPrefix>& prefixes) {
  return makeIndex(policy, [&prefixes](const auto& add) {
    for (const IPPrefix& prefix : prefixes) add(prefix);
  });
}

PolicyIndex IndexPolicy(const Policy& policy) {
  // The prefixes go from the policy's texts straight into the index, with
  // no list of them in between.
  return makeIndex(policy, [&policy](const auto& add) {
    if (!policy.AllowedEgressCIDRs) return;
    for (const std::string& entry : *policy.AllowedEgressCIDRs) {
      if (const std::optional<IPPrefix> prefix = egressPrefix(entry)) add(*prefix);
    }
  });
}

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
      if (holds(nets, word & v4Mask(bits))) return true;
    }
    return false;
  }
  for (const auto& [bits, nets] : V6) {
    if (holds(nets, v6Net(a, bits))) return true;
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
  if (ExactHosts.Contains(h)) return true;
  if (!DomainSuffixes.Empty()) {
    // "*.domain" admits a host that ends in ".domain": one lookup per dot.
    for (std::size_t dot = h.find('.'); dot != std::string_view::npos; dot = h.find('.', dot + 1)) {
      if (DomainSuffixes.Contains(h.substr(dot))) return true;
    }
  }
  for (const std::string& glob : Globs) {
    if (globMatch(glob, h)) return true;
  }
  return false;
}

bool PolicyIndex::RegistryAllowed(std::string_view name) const {
  if (Registries.Contains(name)) return true;
  for (std::size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', slash + 1)) {
    if (Registries.Contains(name.substr(0, slash))) return true;
  }
  return false;
}

}  // namespace sovereignty
