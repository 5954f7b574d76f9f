#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sovereignty/endpoint.h"
#include "sovereignty/internal.h"
#include "sovereignty/ip.h"
#include "sovereignty/url.h"
#include "sovereignty/violation_lines_test.h"

namespace sovereignty {
namespace {

using testutil::lines;
using testutil::Strings;

TEST(ParseAddr, IPv4AndIPv6Literals) {
  struct Case {
    const char* text;
    bool ok;
    bool v4;
  };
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
    EXPECT_EQ(r.ok(), c.ok) << c.text << ": " << r.err.Message();
    if (r.ok() && c.ok) {
      EXPECT_EQ(r.value.V4, c.v4) << c.text;
    }
  }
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
    ASSERT_TRUE(addr.ok()) << c.addr;
    EXPECT_EQ(ipAllowed(parsePrefixes(c.cidrs), addr.value), c.want) << c.addr;
  }
}

TEST(ParseURL, ReadingRules) {
  struct Case {
    const char* text;
    bool ok;
    const char* scheme;
    const char* host;
    bool userinfo;
  };
  const std::vector<Case> cases = {
      {"https://api.example.com/v1?q=1#f", true, "https", "api.example.com", false},
      {"HTTP://Host.Example.COM:8080", true, "http", "Host.Example.COM", false},
      {"http://h:", true, "http", "h", false},  // an empty port is allowed
      {"http://h:abc/", false, "", "", false},
      {"http://h:-1/", false, "", "", false},
      {"http://[::1]:8443/x", true, "http", "::1", false},
      {"http://[fe80::1%25eth0]/", true, "http", "fe80::1%eth0", false},
      {"http://[fe80::1%eth0]/", false, "", "", false},
      {"http://[fe80::1%25]/", false, "", "", false},
      {"http://[::1/", false, "", "", false},
      {"http://[1.2.3.4]/", false, "", "", false},
      {"http://[::1]x/", false, "", "", false},
      {"http://u:p@h/", true, "http", "h", true},
      {"http://@h/", true, "http", "h", true},
      {"http://a@b@h/", true, "http", "h", true},  // userinfo runs to the last "@"
      {"http:host", true, "http", "", false},      // no "//": no authority
      {"http:/path", true, "http", "", false},
      {"http://", true, "http", "", false},
      {"mailto:x@example.com", true, "mailto", "", false},
      // Without a scheme no authority is read: "//..." is a path.
      {"//api.example.com/v1", true, "", "", false},
      {"//u:p@h:port/", true, "", "", false},
      {"///x", true, "", "", false},
      {"api.example.com", true, "", "", false},
      {"", true, "", "", false},
      {":foo", false, "", "", false},
      {"1http://x", false, "", "", false},  // no scheme, and a colon in the first segment
      {"http://exa mple.com/", false, "", "", false},
      {"http://example.com\t/", false, "", "", false},
      {"http://exa%41mple.com/", false, "", "", false},
      {"http://exa{mple.com/", false, "", "", false},
      {"http://a:b:80/", false, "", "", false},
      {"http://h/%zz", false, "", "", false},
      {"http://h/#%", false, "", "", false},
      {"http://bücher.example/", true, "http", "bücher.example", false},
  };
  for (const auto& c : cases) {
    auto r = ParseURL(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.text << ": " << r.err.Message();
    if (!r.ok() || !c.ok) continue;
    EXPECT_EQ(r.value.Scheme, c.scheme) << c.text;
    EXPECT_EQ(r.value.Host, c.host) << c.text;
    EXPECT_EQ(r.value.HasUserinfo, c.userinfo) << c.text;
  }
}

TEST(Redact, DropsUserinfoOnly) {
  auto u = ParseURL("HTTPS://user:secret@api.example.com:8443/v1/models?x=1#top");
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(redact(u.value), "https://api.example.com:8443/v1/models?x=1#top");
}

TEST(HostMatches, PatternKinds) {
  struct Case {
    const char* pattern;
    const char* host;
    bool want;
  };
  const std::vector<Case> cases = {
      {"*", "anything.example.com", true},
      {"*", "", false},
      {"", "a", false},
      {"  ", "a", false},
      {"*.", "api.example.com", true},  // loses its dot and becomes "*"
      {"*.example.com", "api.example.com", true},
      {"*.example.com", "a.b.example.com", true},
      {"*.example.com", "example.com", false},
      {"*.example.com", "badexample.com", false},
      {"*.Example.COM.", "API.example.com.", true},
      {" *.example.com\t", "api.example.com", true},
      {"api.example.com", "api.example.com", true},
      {"API.Example.com.", "api.example.com", true},
      {"api.example.com", "api.example.com.", true},
      {"api.example.com", "x.api.example.com", false},
      {"*example.com", "example.com", false},  // a leading "*" glued to a label matches nothing
      {"*example.com", "myexample.com", false},
      {"**", "a", false},
      {"a*", "a.b.c.example.com", true},  // "*" crosses dots
      {"a*", "b.a", false},
      {"api-?.example.com", "api-1.example.com", true},
      {"api-?.example.com", "api-12.example.com", false},
      {"api-[0-9].example.com", "api-7.example.com", true},
      {"api-[0-9].example.com", "api-x.example.com", false},
      {"api-[^0-9].example.com", "api-x.example.com", true},
      {"api-[^0-9].example.com", "api-7.example.com", false},
      {"api-[ab].example.com", "api-b.example.com", true},
      {"api-[0-9.example.com", "api-7.example.com", false},  // unclosed class
      {"api-[].example.com", "api-].example.com", false},
      {"api-[z-a]*", "api-q", false},
      {"a\\*b*", "a*bc", true},  // escaped "*" is literal
      {"a\\*b*", "axbc", false},
      {"a*\\", "ab", false},  // trailing escape: malformed
      {"*.exa*mple.com", "exazmple.com", false},  // label wildcard with a further wildcard is a glob...
      {"*.exa*mple.com", "X.EXAzzMPLE.com", true},  // ...matched against the lower-case host
      {"a*b*c*d*e*f*g*h*i*j*k", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"?", "ü", true},  // one character, not one byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HostMatches(c.pattern, c.host), c.want) << c.pattern << " vs " << c.host;
  }
}

TEST(IsClusterHost, Table) {
  struct Case {
    const char* host;
    bool want;
  };
  const std::vector<Case> cases = {
      {"localhost", true},         {"LOCALHOST.", true},      {"127.0.0.1", true},
      {"127.255.1.2", true},       {"::1", true},             {"::ffff:127.0.0.2", true},
      {"10.0.0.1", false},         {"192.168.1.1", false},    {"::2", false},
      {"fe80::1%lo", false},       {"redis", true},           {"", false},
      {"api.ns.svc", true},        {"api.ns.svc.", true},     {"api.ns.svc.cluster.local", true},
      {"api.example.com", false},  {"svc", true},             {"example.svc.com", false},
      {"127.000.0.1", false},  // leading zeros: a host name with dots, so not internal
  };
  for (const auto& c : cases) EXPECT_EQ(IsClusterHost(c.host), c.want) << c.host;
}

Policy egress(std::optional<Strings> hosts, std::optional<Strings> cidrs, bool tls = false) {
  Policy p;
  p.AllowedEgressHosts = std::move(hosts);
  p.AllowedEgressCIDRs = std::move(cidrs);
  p.RequireTLSExternal = tls;
  return p;
}

struct EndpointCase {
  const char* name;
  Policy policy;
  std::string url;
  Strings want;
};

TEST(CheckEndpoint, ViolationsInOrder) {
  const Policy open;
  const Policy closed = egress(Strings{}, Strings{});
  const Policy hostsOnly = egress(Strings{"*"}, std::nullopt);
  const Policy cidrsOnly = egress(std::nullopt, Strings{"10.0.0.0/8", "192.168.0.0/16"});
  const Policy eu = egress(Strings{"*.example.eu", "api.example.com", "a*"}, Strings{"10.0.0.0/8"}, true);
  const Policy tls = egress(std::nullopt, std::nullopt, true);
  const std::string egressMsg = " is not in allowedEgressHosts/allowedEgressCIDRs";
  const std::vector<EndpointCase> cases = {
      {"open policy, host", open, "https://anything.example.org/v1", {}},
      {"open policy, IP literal", open, "http://8.8.8.8:80/", {}},
      {"closed policy", closed, "https://api.example.com",
       {"egress-not-allowed|url|host \"api.example.com\"" + egressMsg}},
      {"host pattern * never admits an address", hostsOnly, "https://10.1.2.3/",
       {"egress-not-allowed|url|host \"10.1.2.3\"" + egressMsg}},
      {"host pattern * admits names", hostsOnly, "https://x.y.z", {}},
      {"prefixes only: names are refused", cidrsOnly, "https://api.example.com",
       {"egress-not-allowed|url|host \"api.example.com\"" + egressMsg}},
      {"prefixes only: address inside", cidrsOnly, "https://192.168.4.4/", {}},
      {"mapped address in brackets", cidrsOnly, "https://[::ffff:10.9.8.7]:443/", {}},
      {"leading zero makes a host name", cidrsOnly, "https://010.1.1.1/",
       {"egress-not-allowed|url|host \"010.1.1.1\"" + egressMsg}},
      {"trailing dot dropped from the message", eu, "https://API.Example.com./x", {}},
      {"trailing dot, refused", closed, "https://Other.Example.org.",
       {"egress-not-allowed|url|host \"other.example.org\"" + egressMsg}},
      {"label wildcard does not admit the domain", eu, "https://example.eu",
       {"egress-not-allowed|url|host \"example.eu\"" + egressMsg}},
      {"outside the lists over plain http: both, egress first", eu, "http://evil.example.org/",
       {"egress-not-allowed|url|host \"evil.example.org\"" + egressMsg,
        "insecure-transport|url|plain http to non-cluster host \"evil.example.org\" is not allowed "
        "(requireTLSExternal)"}},
      {"cluster host outside the lists still needs egress", eu, "http://redis:6379",
       {"egress-not-allowed|url|host \"redis\"" + egressMsg}},
      {"http to a private address", tls, "http://10.0.0.5/",
       {"insecure-transport|url|plain http to non-cluster host \"10.0.0.5\" is not allowed (requireTLSExternal)"}},
      {"http to loopback", tls, "http://127.8.9.1:8080/", {}},
      {"http to ::1", tls, "http://[::1]/", {}},
      {"http to localhost", tls, "http://localhost:11434/api", {}},
      {"http to a service", tls, "http://model.ns.svc:8000", {}},
      {"http to cluster.local", tls, "http://model.ns.svc.cluster.local", {}},
      {"http to a single label", tls, "http://ollama", {}},
      {"https is never insecure", tls, "https://far.example.org", {}},
      {"scheme in capitals", tls, "HTTPS://far.example.org", {}},
      {"surrounding spaces are trimmed", tls, "  https://far.example.org  ", {}},
      {"empty text", open, "", {"invalid-url|url|URL \"\": scheme must be http or https"}},
      {"ftp", open, "ftp://files.example.com", {"invalid-url|url|URL \"ftp://files.example.com\": scheme must be http or https"}},
      {"bare host", open, "api.example.com", {"invalid-url|url|URL \"api.example.com\": scheme must be http or https"}},
      // A text that begins with "//" has no scheme; its authority is never read.
      {"no scheme before //", open, "//api.example.com/v1",
       {"invalid-url|url|URL \"//api.example.com/v1\": scheme must be http or https"}},
      {"no scheme before // with a bad port", open, "//api.example.com:x/",
       {"invalid-url|url|URL \"//api.example.com:x/\": scheme must be http or https"}},
      {"no scheme before // with credentials", open, "//user:pw@api.example.com/",
       {"invalid-url|url|URL \"//api.example.com/\": scheme must be http or https"}},
      {"no authority", open, "https:api.example.com", {"invalid-url|url|URL \"https:api.example.com\" has no host"}},
      {"empty authority", open, "https:///path", {"invalid-url|url|URL \"https:///path\" has no host"}},
      {"credentials", closed, "https://user:s3cret@api.example.com:8443/v1?x=1",
       {"invalid-url|url|URL \"https://api.example.com:8443/v1?x=1\" must not embed credentials"}},
      {"authority beginning with @", open, "http://@api.example.com/",
       {"invalid-url|url|URL \"http://api.example.com/\" must not embed credentials"}},
      {"letters in the port", open, "https://api.example.com:https/",
       {"invalid-url|url|invalid URL \"https://api.example.com:https/\": invalid port \":https\" after host"}},
      {"parse fault quotes the text untrimmed", open, " http://h:x ",
       {"invalid-url|url|invalid URL \" http://h:x \": invalid port \":x\" after host"}},
      {"zone kept for the host, dropped for the prefix", egress(std::nullopt, Strings{"fe80::/10"}),
       "https://[fe80::1%25eth0]/", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lines(CheckEndpoint(c.policy, c.url)), c.want) << c.name;
  }
}

TEST(CheckEndpoint, NoCredentialsInAnyMessage) {
  // Whatever else is wrong with the URL, the user name and password stay out of the message.
  const Policy open;
  for (const char* url : {"ftp://alice:hunter2@files.example.com/", "https://alice:hunter2@host:port/",
                          "https://alice:hunter2@", "http://alice:hunter2@exa mple.com/",
                          "https://alice:hunter2@[::1/"}) {
    std::vector<Violation> vs = CheckEndpoint(open, url);
    ASSERT_EQ(vs.size(), 1u) << url;
    EXPECT_EQ(vs[0].Code, "invalid-url") << url;
    EXPECT_EQ(vs[0].Message.find("hunter2"), std::string::npos) << vs[0].Message;
    EXPECT_EQ(vs[0].Message.find("alice"), std::string::npos) << vs[0].Message;
  }
  EXPECT_EQ(lines(CheckEndpoint(open, "ftp://alice:hunter2@files.example.com/")),
            Strings{"invalid-url|url|URL \"ftp://files.example.com/\": scheme must be http or https"});
}

TEST(CheckEndpoint, FieldPathIsTheCallers) {
  const Policy closed = egress(Strings{}, Strings{}, true);
  const std::vector<IPPrefix> none;
  for (const Violation& v : checkEndpoint(closed, none, "http://x.example.com", "spec.tools[3].url")) {
    EXPECT_EQ(v.Field, "spec.tools[3].url");
  }
  EXPECT_EQ(checkEndpoint(closed, none, "http://x.example.com", "f").size(), 2u);
}

TEST(HostAllowed, PatternsInOrderAndAddressesByPrefix) {
  Policy p = egress(Strings{"[", "*.svc", "api.example.com"}, Strings{"10.0.0.0/8"});
  const std::vector<IPPrefix> prefixes = parsePrefixes(*p.AllowedEgressCIDRs);
  EXPECT_TRUE(hostAllowed(p, prefixes, "api.example.com"));
  EXPECT_TRUE(hostAllowed(p, prefixes, "x.svc"));
  EXPECT_TRUE(hostAllowed(p, prefixes, "10.2.3.4"));
  EXPECT_FALSE(hostAllowed(p, prefixes, "11.2.3.4"));
  EXPECT_FALSE(hostAllowed(p, {}, "10.2.3.4"));  // judged by the list handed in
  EXPECT_FALSE(hostAllowed(p, prefixes, "["));
}

}  // namespace
}  // namespace sovereignty
