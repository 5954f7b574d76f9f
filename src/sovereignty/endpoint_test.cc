// Endpoint checks: host patterns, cluster-internal hosts, and the
// violations an endpoint URL draws from a policy's egress rules.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sovereignty/endpoint.h"
#include "sovereignty/host_pattern.h"
#include "sovereignty/ip.h"
#include "sovereignty/violation_lines_test.h"

namespace sovereignty {
namespace {

using testutil::lines;
using testutil::Strings;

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
