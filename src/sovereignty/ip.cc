// IP address and prefix literals, read by hand: IPv4 must be exactly four
// decimal fields without leading zeros, which the C library's readers do
// not all insist on.
#include "sovereignty/ip.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "common/ascii.h"
#include "common/format.h"
#include "common/text.h"

namespace sovereignty {

namespace {

// A reader's answer to a text that is no address: false, and the reason
// written to `why` only when the caller asks for one. Host names are tested
// far more often than bad prefixes are reported, so the reason is not made
// unless it is wanted.
template <class Message>
bool fail(common::Error* why, Message message) {
  if (why != nullptr) *why = message();
  return false;
}

// Four decimal fields of 0 to 255; "0" itself is fine, "01" is not.
bool parseIPv4(std::string_view s, std::uint8_t out[4], common::Error* why) {
  std::size_t pos = 0;
  for (int field = 0; field < 4; ++field) {
    if (field > 0) {
      if (pos >= s.size() || s[pos] != '.') {
        return fail(why, [&] { return common::Errorf("IPv4 address %q must have four fields", s); });
      }
      ++pos;
    }
    std::size_t start = pos;
    int value = 0;
    while (pos < s.size() && common::IsDigit(s[pos])) {
      value = value * 10 + (s[pos] - '0');
      if (value > 255) return fail(why, [&] { return common::Errorf("IPv4 field in %q is above 255", s); });
      ++pos;
    }
    if (pos == start) {
      return fail(why, [&] { return common::Errorf("IPv4 address %q has an empty or non-decimal field", s); });
    }
    if (pos - start > 1 && s[start] == '0') {
      return fail(why, [&] { return common::Errorf("IPv4 field in %q has a leading zero", s); });
    }
    out[field] = static_cast<std::uint8_t>(value);
  }
  if (pos != s.size()) return fail(why, [&] { return common::Errorf("unexpected text after IPv4 address in %q", s); });
  return true;
}

// The RFC 4291 text forms: eight groups of one to four hexadecimal digits,
// one "::" standing for one or more zero groups, and an optional dotted
// IPv4 tail in place of the last two groups.
bool parseIPv6(std::string_view s, std::uint8_t out[16], common::Error* why) {
  std::uint8_t bytes[16] = {};
  int n = 0;          // bytes filled
  int ellipsis = -1;  // byte index where "::" stands
  std::size_t i = 0;
  if (s.size() >= 2 && s[0] == ':' && s[1] == ':') {
    ellipsis = 0;
    i = 2;
    if (i == s.size()) {
      std::memset(out, 0, 16);
      return true;
    }
  }
  while (i < s.size()) {
    if (n == 16) return fail(why, [&] { return common::Errorf("IPv6 address %q is too long", s); });
    std::size_t start = i;
    int value = 0;
    while (i < s.size() && common::HexValue(s[i]) >= 0 && i - start < 5) {
      value = value * 16 + common::HexValue(s[i]);
      ++i;
    }
    std::size_t digits = i - start;
    if (digits == 0) return fail(why, [&] { return common::Errorf("IPv6 address %q has an empty group", s); });
    if (i < s.size() && s[i] == '.') {
      // The dotted IPv4 tail: it must end the address and fill the last four bytes.
      if (n > 12) return fail(why, [&] { return common::Errorf("IPv6 address %q is too long", s); });
      std::uint8_t v4[4];
      common::Error tail;
      if (!parseIPv4(s.substr(start), v4, why != nullptr ? &tail : nullptr)) {
        return fail(why, [&] { return common::Errorf("IPv6 address %q: %w", s, tail); });
      }
      std::memcpy(bytes + n, v4, 4);
      n += 4;
      i = s.size();
      break;
    }
    if (digits > 4) return fail(why, [&] { return common::Errorf("IPv6 group in %q has more than four digits", s); });
    bytes[n++] = static_cast<std::uint8_t>(value >> 8);
    bytes[n++] = static_cast<std::uint8_t>(value & 0xff);
    if (i == s.size()) break;
    if (s[i] != ':') {
      return fail(why, [&] {
        return common::Errorf("unexpected character %q in IPv6 address %q", std::string(1, s[i]), s);
      });
    }
    ++i;
    if (i < s.size() && s[i] == ':') {
      if (ellipsis >= 0) {
        return fail(why, [&] { return common::Errorf("IPv6 address %q has more than one \"::\"", s); });
      }
      ellipsis = n;
      ++i;
      if (i == s.size()) break;
    } else if (i == s.size()) {
      return fail(why, [&] { return common::Errorf("IPv6 address %q ends in a single \":\"", s); });
    }
  }
  if (ellipsis >= 0) {
    if (n == 16) {
      return fail(why, [&] { return common::Errorf("IPv6 address %q has \"::\" standing for no group", s); });
    }
    int moved = n - ellipsis;
    int gap = 16 - n;
    for (int k = moved - 1; k >= 0; --k) bytes[ellipsis + gap + k] = bytes[ellipsis + k];
    for (int k = 0; k < gap; ++k) bytes[ellipsis + k] = 0;
  } else if (n != 16) {
    return fail(why, [&] { return common::Errorf("IPv6 address %q is too short", s); });
  }
  std::memcpy(out, bytes, 16);
  return true;
}

// The address a text reads as; the reason for a text that reads as none
// goes to `why` when it is not null.
bool readAddr(std::string_view text, IPAddr* a, common::Error* why) {
  if (text.empty()) return fail(why, [] { return common::Error::New("empty IP address"); });
  if (text.find(':') == std::string_view::npos) {
    a->V4 = true;
    return parseIPv4(text, a->Bytes, why);
  }
  std::string_view addr = text;
  std::size_t pct = text.find('%');
  if (pct != std::string_view::npos) {
    addr = text.substr(0, pct);
    if (pct + 1 == text.size()) {
      return fail(why, [&] { return common::Errorf("IPv6 address %q has an empty zone", text); });
    }
    a->Zone = std::string(text.substr(pct + 1));
  }
  return parseIPv6(addr, a->Bytes, why);
}

const std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

}  // namespace

common::Result<IPAddr> ParseAddr(std::string_view text) {
  IPAddr a;
  common::Error why;
  if (!readAddr(text, &a, &why)) return why;
  return a;
}

std::optional<IPAddr> AddrOf(std::string_view text) {
  IPAddr a;
  if (!readAddr(text, &a, nullptr)) return std::nullopt;
  return a;
}

common::Result<IPPrefix> ParsePrefix(std::string_view text) {
  std::size_t slash = text.rfind('/');
  if (slash == std::string_view::npos) return common::Error::New("no \"/\" and prefix length");
  auto addr = ParseAddr(text.substr(0, slash));
  if (!addr.ok()) return addr.err;
  if (!addr.value.Zone.empty()) return common::Error::New("a prefix must not carry an IPv6 zone");
  std::string_view bits = text.substr(slash + 1);
  const int width = addr.value.V4 ? 32 : 128;
  bool digitsOnly = !bits.empty() && bits.size() <= 3;
  for (char c : bits) digitsOnly = digitsOnly && common::IsDigit(c);
  if (!digitsOnly || (bits.size() > 1 && bits[0] == '0')) {
    return common::Errorf("bad prefix length %q", bits);
  }
  int n = 0;
  for (char c : bits) n = n * 10 + (c - '0');
  if (n > width) return common::Errorf("prefix length %d is beyond %d bits", n, width);
  IPPrefix p;
  p.Addr = addr.value;
  p.Bits = n;
  return p;
}

IPAddr IPAddr::Unmap() const {
  if (V4 || std::memcmp(Bytes, kMappedPrefix, 12) != 0) return *this;
  IPAddr a;
  a.V4 = true;
  std::memcpy(a.Bytes, Bytes + 12, 4);
  return a;
}

bool IPAddr::IsLoopback() const {
  IPAddr a = Unmap();
  if (a.V4) return a.Bytes[0] == 127;
  for (int i = 0; i < 15; ++i) {
    if (a.Bytes[i] != 0) return false;
  }
  return a.Bytes[15] == 1;
}

std::optional<IPPrefix> egressPrefix(std::string_view entry) {
  auto p = ParsePrefix(common::TrimWhiteSpace(entry));
  if (!p.ok()) return std::nullopt;  // validation reports it; here it simply admits nothing
  IPPrefix prefix = std::move(p.value);
  const int width = prefix.Addr.V4 ? 32 : 128;
  for (int bit = prefix.Bits; bit < width; ++bit) {
    prefix.Addr.Bytes[bit / 8] &= static_cast<std::uint8_t>(~(0x80u >> (bit % 8)));
  }
  return prefix;
}

std::vector<IPPrefix> parsePrefixes(const std::vector<std::string>& cidrs) {
  std::vector<IPPrefix> out;
  for (const std::string& entry : cidrs) {
    if (std::optional<IPPrefix> prefix = egressPrefix(entry)) out.push_back(std::move(*prefix));
  }
  return out;
}

bool ipAllowed(const std::vector<IPPrefix>& prefixes, const IPAddr& address) {
  const IPAddr a = address.Unmap();
  for (const IPPrefix& p : prefixes) {
    if (p.Addr.V4 != a.V4) continue;
    bool held = true;
    for (int bit = 0; bit < p.Bits && held; ++bit) {
      std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (bit % 8));
      held = (a.Bytes[bit / 8] & mask) == (p.Addr.Bytes[bit / 8] & mask);
    }
    if (held) return true;
  }
  return false;
}

}  // namespace sovereignty
