// IP address literals, and egress prefixes read from a policy and matched
// against addresses.
#include "sovereignty/ip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sovereignty/ip.h"
#include "sovereignty/violation_lines_test.h"

namespace sovereignty {
namespace {

using testutil::Strings;

// ParseAddr and AddrOf read each literal, and they must agree on whether it reads and, when both
// read it, on all sixteen bytes. v4 is checked only for accepted rows, so rejected rows carry
// false there.
TEST(ParseAddr, IPv4AndIPv6Literals) {
  struct Case {
    const char* text;
    bool ok;
    bool v4;
  };
  // IPv4 takes only plain dotted decimal: leading zeros, hex, three or five fields and a trailing
  // dot are all refused, and an IPv4 tail inside IPv6 follows the same rules. The last two rows
  // show that the tail counts as two groups: six groups plus a tail make eight, but seven plus a
  // tail make nine.
  const std::vector<Case> cases = {
      {"0.0.0.0", true, true},
      {"255.255.255.255", true, true},
      {"10.0.0.1", true, true},
      {"010.0.0.1", false, false},  // leading zero: a host name, not an address
      {"10.0.0.01", false, false},
      {"1.2.3", false, false},
      {"1.2.3.4.5", false, false},
      {"256.1.1.1", false, false},
      {"0x7f.0.0.1", false, false},
      {"1.2.3.4.", false, false},
      {"", false, false},
      {"::", true, false},
      {"::1", true, false},
      {"1::", true, false},
      {"2001:db8::8a2e:370:7334", true, false},
      {"2001:0db8:0000:0000:0000:ff00:0042:8329", true, false},
      {"::ffff:192.0.2.1", true, false},
      {"64:ff9b::192.0.2.33", true, false},
      {"fe80::1%eth0", true, false},
      {"fe80::1%", false, false},
      {"1:2:3:4:5:6:7:8", true, false},
      {"1:2:3:4:5:6:7:8:9", false, false},
      {"1:2:3:4:5:6:7", false, false},
      {"1:2:3:4:5:6:7::8", false, false},  // "::" must stand for at least one group
      {"1::2::3", false, false},
      {":1::", false, false},
      {"1:", false, false},
      {":::", false, false},
      {"12345::", false, false},
      {"g::", false, false},
      {"::ffff:01.2.3.4", false, false},
      {"::ffff:1.2.3.4:5", false, false},
      {"1:2:3:4:5:6:7:1.2.3.4", false, false},
      {"1:2:3:4:5:6:1.2.3.4", true, false},
  };
  for (const auto& c : cases) {
    auto r = ParseAddr(c.text);
    // On a mismatch the reason ParseAddr gives is printed beside the text, so a wrongly refused
    // literal shows which rule fired.
    EXPECT_EQ(r.ok(), c.ok) << c.text << ": " << r.err.Message();
    // The reading without a reason answers alike.
    const std::optional<IPAddr> quiet = AddrOf(c.text);
    EXPECT_EQ(quiet.has_value(), c.ok) << c.text;
    if (quiet && r.ok()) {
      // The raw byte arrays are copied into vectors so gtest can compare and print all sixteen
      // bytes at once.
      EXPECT_EQ(std::vector<std::uint8_t>(quiet->Bytes, quiet->Bytes + 16),
                std::vector<std::uint8_t>(r.value.Bytes, r.value.Bytes + 16))
          << c.text;
    }
    if (r.ok() && c.ok) {
      EXPECT_EQ(r.value.V4, c.v4) << c.text;
    }
  }
  // "2001:db8::8a2e:370:7334" writes five groups, so "::" stands for three zero groups, which are
  // bytes 4 to 9. Each group is two big-endian bytes, so db8 gives 0x0d,0xb8 and 370 gives
  // 0x03,0x70.
  auto v6 = ParseAddr("2001:db8::8a2e:370:7334");
  ASSERT_TRUE(v6.ok());
  const std::uint8_t want[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0x8a, 0x2e, 0x03, 0x70, 0x73, 0x34};
  EXPECT_EQ(std::vector<std::uint8_t>(v6.value.Bytes, v6.value.Bytes + 16), std::vector<std::uint8_t>(want, want + 16));
  auto tail = ParseAddr("::ffff:192.0.2.1%en0");
  ASSERT_TRUE(tail.ok());
  EXPECT_EQ(tail.value.Zone, "en0");
  IPAddr mapped = tail.value.Unmap();
  EXPECT_TRUE(mapped.V4);
  EXPECT_EQ(mapped.Zone, "");
  EXPECT_EQ(mapped.Bytes[0], 192);
  EXPECT_EQ(mapped.Bytes[3], 1);
}

// Policy validation shows why an egress prefix does not read; the reason is
// written only when asked for, and must name the fault and the text.
TEST(ParsePrefix, FaultMessages) {
  // Messages are compared whole. A fault in an embedded IPv4 tail is prefixed by its IPv6 context,
  // and "fe80::1%eth0", which ParseAddr accepts, is refused here only for its zone. The length
  // must be plain decimal and fit the family: 129 exceeds IPv6's 128.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"1.2.3.4", "no \"/\" and prefix length"},
      {"/8", "empty IP address"},
      {"010.0.0.1/8", "IPv4 field in \"010.0.0.1\" has a leading zero"},
      {"1.2.3/8", "IPv4 address \"1.2.3\" must have four fields"},
      {"256.1.1.1/8", "IPv4 field in \"256.1.1.1\" is above 255"},
      {"a.b.c.d/8", "IPv4 address \"a.b.c.d\" has an empty or non-decimal field"},
      {"1.2.3.4x/8", "unexpected text after IPv4 address in \"1.2.3.4x\""},
      {"1:2:3:4:5:6:7:8:9/64", "IPv6 address \"1:2:3:4:5:6:7:8:9\" is too long"},
      {"1:2:3:4:5:6:7/64", "IPv6 address \"1:2:3:4:5:6:7\" is too short"},
      {"1::2::3/64", "IPv6 address \"1::2::3\" has more than one \"::\""},
      {"1:2:3:4:5:6:7::8/64", "IPv6 address \"1:2:3:4:5:6:7::8\" has \"::\" standing for no group"},
      {":1::/64", "IPv6 address \":1::\" has an empty group"},
      {"1:/64", "IPv6 address \"1:\" ends in a single \":\""},
      {"12345::/64", "IPv6 group in \"12345::\" has more than four digits"},
      {"1:2x::/64", "unexpected character \"x\" in IPv6 address \"1:2x::\""},
      {"::ffff:01.2.3.4/96", "IPv6 address \"::ffff:01.2.3.4\": IPv4 field in \"01.2.3.4\" has a leading zero"},
      {"1::2:1.2.3/64", "IPv6 address \"1::2:1.2.3\": IPv4 address \"1.2.3\" must have four fields"},
      {"fe80::1%/64", "IPv6 address \"fe80::1%\" has an empty zone"},
      {"fe80::1%eth0/64", "a prefix must not carry an IPv6 zone"},
      {"1.2.3.4/08", "bad prefix length \"08\""},
      {"::/129", "prefix length 129 is beyond 128 bits"},
  };
  // ASSERT_FALSE stops at the first text that does read, so a message is only compared for a
  // refused one.
  for (const auto& [text, want] : cases) {
    auto r = ParsePrefix(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.err.Message(), want) << text;
  }
}

TEST(Prefixes, ReadClearedAndMatched) {
  // Bad entries are left out; host bits are cleared; order is kept.
  std::vector<IPPrefix> ps = parsePrefixes({"10.1.2.3/8", "bogus", "2001:db8::1/32", "192.168.1.0", " 192.168.7.9/24 "});
  ASSERT_EQ(ps.size(), 3u);
  EXPECT_EQ(ps[0].Bits, 8);
  EXPECT_EQ(ps[0].Addr.Bytes[1], 0);
  EXPECT_EQ(ps[0].Addr.Bytes[3], 0);
  EXPECT_EQ(ps[1].Addr.Bytes[15], 0);
  EXPECT_EQ(ps[2].Addr.Bytes[2], 7);
  EXPECT_EQ(ps[2].Addr.Bytes[3], 0);

  struct Case {
    Strings cidrs;
    const char* addr;
    bool want;
  };
  // For /17, the third byte's top bit is the seventeenth bit: 127 (0x7f) leaves it clear and
  // matches, while 128 (0x80) sets it and does not. A mapped address is unmapped before matching,
  // so ::ffff:0:0/96 never holds it. An empty list holds nothing, and an unreadable entry does not
  // stop a later one from matching.
  const std::vector<Case> cases = {
      {{"10.0.0.0/8"}, "10.255.0.1", true},
      {{"10.0.0.0/8"}, "11.0.0.1", false},
      {{"10.1.2.3/8"}, "10.9.9.9", true},  // host bits of the entry do not matter
      {{"192.168.0.0/17"}, "192.168.127.1", true},
      {{"192.168.0.0/17"}, "192.168.128.1", false},
      {{"0.0.0.0/0"}, "8.8.8.8", true},
      {{"0.0.0.0/0"}, "::1", false},  // families never mix
      {{"::/0"}, "8.8.8.8", false},
      {{"10.0.0.0/8"}, "::ffff:10.1.1.1", true},  // mapped addresses are judged as IPv4
      {{"::ffff:0:0/96"}, "::ffff:10.1.1.1", false},
      {{"fe80::/10"}, "fe80::1%eth0", true},  // the zone is dropped
      {{"2001:db8::/32"}, "2001:db9::1", false},
      {{}, "10.0.0.1", false},
      {{"bad", "10.0.0.1/32"}, "10.0.0.1", true},
  };
  for (const auto& c : cases) {
    auto addr = ParseAddr(c.addr);
    // Every address here must read, so a refused one halts the test instead of passing as a
    // non-match.
    ASSERT_TRUE(addr.ok()) << c.addr;
    // Each case's raw list goes through parsePrefixes, so trimming, dropping and clearing apply as
    // they do for a policy.
    EXPECT_EQ(ipAllowed(parsePrefixes(c.cidrs), addr.value), c.want) << c.addr;
  }
}

}  // namespace
}  // namespace sovereignty
