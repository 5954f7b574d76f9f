// IP addresses and prefixes as the egress rules read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace sovereignty {

// An IPv4 or IPv6 address; IPv4 uses the first four bytes.
struct IPAddr {
  bool V4 = false;
  std::uint8_t Bytes[16] = {};
  std::string Zone;  // IPv6 only; empty when none

  // The IPv4 address of an IPv4-mapped IPv6 address (::ffff:a.b.c.d), zone dropped;
  // every other address unchanged.
  IPAddr Unmap() const;
  bool IsLoopback() const;
};

// An IP prefix in CIDR form, address bits beyond Bits cleared by parsePrefixes.
struct IPPrefix {
  IPAddr Addr;
  int Bits = 0;
};

// Reads an IPv4 literal (four decimal fields 0-255, no leading zeros) or an
// IPv6 literal (RFC 4291 text forms, optional "%zone").
common::Result<IPAddr> ParseAddr(std::string_view text);
// The same reading for a text that may well be a host name: no address, and
// no reason, when it reads as none.
std::optional<IPAddr> AddrOf(std::string_view text);
// Reads "ADDRESS/LENGTH"; no zone, no sign or leading zero in the length.
// Host bits are kept as written.
common::Result<IPPrefix> ParsePrefix(std::string_view text);

// An egress prefix of a policy: trimmed, host bits cleared; none for an
// entry that does not read as a prefix.
std::optional<IPPrefix> egressPrefix(std::string_view entry);
// The egress prefixes of a policy: unreadable entries left out, host bits cleared.
std::vector<IPPrefix> parsePrefixes(const std::vector<std::string>& cidrs);
// Whether a prefix of the list holds the address.
bool ipAllowed(const std::vector<IPPrefix>& prefixes, const IPAddr& addr);

}  // namespace sovereignty
