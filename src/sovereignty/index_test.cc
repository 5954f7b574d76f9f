// The lookups must answer exactly as the plain rules do: HostMatches over
// the patterns, ipAllowed over the prefixes, and the registry prefix test.
#include "sovereignty/index.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/text.h"
#include "sovereignty/host_pattern.h"
#include "sovereignty/image_ref.h"

namespace sovereignty {
namespace {

using Strings = std::vector<std::string>;

// An endpoint host as checkEndpoint hands it on: lower case, one trailing dot removed.
std::string endpointHost(std::string_view raw) { return std::string(dropTrailingDot(common::ToLower(raw))); }

// Returns how many of the hosts were admitted.
int expectSameHostAnswers(const Strings& patterns, const Strings& cidrs, const Strings& hosts) {
  // Both sides read one policy: the prefix texts are parsed once, and that same list goes to the
  // reference and to MakeIndex, so any disagreement comes from the lookups and not from reading
  // the CIDR texts.
  Policy p;
  p.AllowedEgressHosts = patterns;
  p.AllowedEgressCIDRs = cidrs;
  const std::vector<IPPrefix> prefixes = parsePrefixes(cidrs);
  const PolicyIndex index = MakeIndex(p, prefixes);
  int admitted = 0;
  for (const std::string& raw : hosts) {
    // HostAllowed expects lower case with one trailing dot removed, so each raw host is first put
    // in that form; "API.Example.COM." becomes "api.example.com".
    const std::string host = endpointHost(raw);
    // The reference answer alone is counted, so the caller can check that both answers occur.
    const bool want = hostAllowed(p, prefixes, host);
    admitted += want ? 1 : 0;
    EXPECT_EQ(index.HostAllowed(host), want)
        << "host " << testing::PrintToString(raw) << " patterns " << testing::PrintToString(patterns)
        << " cidrs " << testing::PrintToString(cidrs);
  }
  return admitted;
}

TEST(PolicyIndex, HostsAnswerAsThePatternsDo) {
  const Strings hosts = {
      "api.example.com", "API.Example.COM.", "example.com", "a.b.example.com", "badexample.com", "x.svc",
      "localhost", "a", "", ".", "..", "a..", "a...", ".example.com", "api-7.example.com", "api-x.example.com",
      "myexample.com", "bücher.example", "BÜCHER.example", "İstanbul.example", "a*bc", "axbc", "10.1.2.3",
      "010.1.2.3", "::1", "fe80::1%eth0", "::ffff:10.9.9.9", "192.168.1.1"};
  // The lists cover each kind the index sorts patterns into (the bare "*", "*.domain", names
  // without glob characters, other globs) and texts that trim to nothing, carry case or a trailing
  // dot, or hold brackets, escapes or non-ASCII letters.
  const std::vector<Strings> lists = {
      {},
      {"*"},
      {"*."},
      {"*..", "a"},
      {"*.example.com"},
      {"*.Example.COM.", " api.example.com\t"},
      {"*example.com", "**", "a*"},
      {"api-?.example.com", "api-[0-9].example.com", "api-[^0-9].example.com", "api-[0-9.example.com"},
      {"a\\*b*", "a*\\", "*.exa*mple.com"},
      {"*.bücher.example", "BÜCHER.EXAMPLE", "i̇stanbul.example"},
      {"", "  ", "example.com", "*.com"},
      {"*.*", "?", "*.?", ".example.com"},
  };
  for (const Strings& patterns : lists) {
    expectSameHostAnswers(patterns, {"10.0.0.0/8", "::ffff:0:0/96", "fe80::/10"}, hosts);
  }
}

// Random patterns and hosts over a small alphabet that holds every
// character the rules treat specially, so that collisions are frequent.
TEST(PolicyIndex, RandomHostsAndPatternsAnswerAsThePatternsDo) {
  // Every glob character, the escape, white space, both cases and non-ASCII letters are here, so
  // random texts hit the special cases often.
  const Strings atoms = {"a", "b", "A", ".", "*", "?", "[", "]", "^", "-", "\\", "é", "É", " ", "\t", "0", "1"};
  const Strings heads = {"", "*.", "*", "a.", "*.a"};
  // A fixed seed makes a failing round repeat exactly.
  std::mt19937 rng(20261216);
  auto pick = [&](const Strings& from) { return from[rng() % from.size()]; };
  auto text = [&](std::size_t maxLen) {
    std::string s;
    // Between zero and maxLen atoms, so empty texts occur too.
    for (std::size_t n = rng() % (maxLen + 1); n > 0; --n) s += pick(atoms);
    return s;
  };
  int admitted = 0;
  for (int round = 0; round < 3000; ++round) {
    Strings patterns;
    // Zero to three patterns a round, each a head from the list followed by up to five atoms.
    for (std::size_t n = rng() % 4; n > 0; --n) patterns.push_back(pick(heads) + text(5));
    Strings hosts;
    // Endings add dots, doubled dots, a trailing dot and upper case, so hosts meet suffix patterns
    // and normalisation.
    for (int n = 0; n < 8; ++n) hosts.push_back(text(3) + pick({"", ".a", ".b.a", "a.", "a..", "..", "A", ".É"}));
    admitted += expectSameHostAnswers(patterns, {}, hosts);
  }
  // Both answers occur often enough for the comparison to mean something.
  EXPECT_GT(admitted, 2000);
  // 3000 rounds of 8 hosts make 24000 answers; these bounds keep both outcomes common.
  EXPECT_LT(admitted, 22000);
}

// Lists of the size a real policy may have: the lookups grow and sort their
// tables, and must still find every entry and nothing beside them.
// Room made ahead is only a hint: a set given too little, none or too much
// holds every text inserted and no other.
TEST(TextSet, ReservedRoomIsOnlyAHint) {
  // With 1000 inserts, 0 and 1 leave all growth to Insert, 100 to part of it, and 5000 reserves
  // 16384 slots up front.
  for (std::size_t reserved : {0, 1, 100, 5000}) {
    TextSet set;
    set.Reserve(reserved, reserved * 8);
    for (int i = 0; i < 1000; ++i) set.Insert("t" + std::to_string(i));
    // A later, smaller Reserve must not shrink the table or lose texts: 32 slots is fewer than the
    // table already has, so nothing is rehashed.
    set.Reserve(10, 10);
    for (int i = 0; i < 1100; ++i) {
      EXPECT_EQ(set.Contains("t" + std::to_string(i)), i < 1000) << reserved << " " << i;
    }
    // The empty text was never inserted and must not be found.
    EXPECT_FALSE(set.Contains(""));
  }
}

// Texts of every length class are held whole: a longer or shorter one that
// shares their start is not.
TEST(TextSet, LongTextsAreHeldWhole) {
  TextSet set;
  // The stored lengths are n+1, so 127 and 128 give texts of 128 and 129 bytes, one needing two
  // length bytes; 16383 and 16384 give 16384 and 16385, one needing three.
  for (std::size_t n : {0, 1, 127, 128, 300, 16383, 16384, 20000}) set.Insert(std::string(n, 'a') + "z");
  for (std::size_t n : {0, 1, 127, 128, 300, 16383, 16384, 20000}) {
    EXPECT_TRUE(set.Contains(std::string(n, 'a') + "z")) << n;
    // A text sharing the start but one byte shorter or longer must miss, proving textAt reads the
    // whole length.
    EXPECT_FALSE(set.Contains(std::string(n, 'a'))) << n;
    EXPECT_FALSE(set.Contains(std::string(n, 'a') + "zz")) << n;
  }
}

TEST(PolicyIndex, LargeListsAnswerAsTheListsDo) {
  Strings patterns;
  Strings cidrs;
  Strings hosts;
  for (int i = 0; i < 1500; ++i) {
    const std::string k = std::to_string(i);
    // Each i gives one kind: a "*.domain" pattern, an upper-case exact host with a trailing dot,
    // or a plain name.
    patterns.push_back(i % 3 == 0 ? "*.d" + k + ".example" : i % 3 == 1 ? "API-" + k + ".tools.example." : "h" + k);
    // IPv4 prefixes have lengths 24 to 32 and IPv6 ones 40 to 99, so the index holds many length
    // groups.
    cidrs.push_back("10." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".0/" +
                    std::to_string(24 + i % 9));
    cidrs.push_back("2001:db8:" + std::to_string(i % 97) + "::/" + std::to_string(40 + i % 60));
  }
  // Steps of 23 up to 1599 also probe numbers past 1499, for which nothing was listed.
  for (int i = 0; i < 1600; i += 23) {
    const std::string k = std::to_string(i);
    for (const std::string& h : {"x.d" + k + ".example", "d" + k + ".example", "api-" + k + ".tools.example",
                                 "h" + k, "h" + k + "x", "10." + std::to_string(i / 250) + "." +
                                 std::to_string(i % 250) + "." + std::to_string(i % 256),
                                 "2001:db8:" + std::to_string(i % 101) + "::" + std::to_string(i)}) {
      hosts.push_back(h);
    }
  }
  const int admitted = expectSameHostAnswers(patterns, cidrs, hosts);
  EXPECT_GT(admitted, 100);
  EXPECT_LT(admitted, static_cast<int>(hosts.size()) - 100);
}

TEST(PolicyIndex, AddressesAnswerAsThePrefixesDo) {
  std::mt19937 rng(7);
  int admitted = 0;
  // Fields 0 to 3 keep addresses close together, so random prefixes often hold them.
  auto byte = [&] { return std::to_string(rng() % 4); };
  auto v4 = [&] { return "10." + byte() + "." + byte() + "." + byte(); };
  auto v6 = [&] { return "fe80::" + byte() + ":" + byte(); };
  for (int round = 0; round < 500; ++round) {
    Strings cidrs;
    for (std::size_t n = rng() % 6; n > 0; --n) {
      switch (rng() % 4) {
        case 0: cidrs.push_back(v4() + "/" + std::to_string(rng() % 33)); break;
        case 1: cidrs.push_back(v4() + "/" + std::to_string(24 + rng() % 9)); break;
        case 2: cidrs.push_back(v6() + "/" + std::to_string(rng() % 129)); break;
        // Mapped IPv4 prefixes take lengths 96 to 128.
        default: cidrs.push_back("::ffff:" + v4() + "/" + std::to_string(96 + rng() % 33)); break;
      }
    }
    Strings hosts;
    for (int n = 0; n < 8; ++n) {
      switch (rng() % 3) {
        case 0: hosts.push_back(v4()); break;
        case 1: hosts.push_back(v6()); break;
        default: hosts.push_back("::ffff:" + v4()); break;
      }
    }
    // No patterns are given, so only the prefix path answers.
    admitted += expectSameHostAnswers({}, cidrs, hosts);
  }
  EXPECT_GT(admitted, 400);
  EXPECT_LT(admitted, 3600);
}

TEST(PolicyIndex, RegistriesAnswerAsThePrefixTestDoes) {
  const Strings entries = {"ghcr.io/acme", "GHCR.IO/Team/", "docker.io/library", "index.docker.io/bitnami",
                           "quay.io", "", "  ", "registry.eu.example:5000/a/b", "localhost/x"};
  const Strings images = {"ghcr.io/acme/bot", "ghcr.io/acme", "ghcr.io/acme-evil/bot", "ghcr.io/team/x",
                          "nginx", "library/nginx", "bitnami/redis", "docker.io/bitnami/redis",
                          "quay.io/a/b/c", "registry.eu.example:5000/a/b/c", "registry.eu.example:5000/a/bc",
                          "localhost/x/y", "localhost/xy"};
  // Steps of 7 over the 512 subsets of the nine entries test 74 of them, from none up to all.
  for (std::size_t mask = 0; mask < (1u << entries.size()); mask += 7) {
    Policy p;
    // An empty list rather than none, so the entries chosen below have somewhere to go.
    p.AllowedRegistries = Strings{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (mask & (1u << i)) p.AllowedRegistries->push_back(entries[i]);
    }
    const PolicyIndex index = MakeIndex(p, {});
    for (const std::string& ref : images) {
      auto image = ParseImage(ref);
      ASSERT_TRUE(image.ok()) << ref;
      // RegistryAllowed takes the name (registry "/" repository), not the raw reference.
      const std::string name = image.value.Name();
      bool plain = false;
      for (const std::string& entry : *p.AllowedRegistries) {
        const std::string prefix = normaliseRegistryPrefix(entry);
        // An image matches an entry when it equals the prefix or continues it after a "/", so
        // "ghcr.io/acme-evil/bot" is not under "ghcr.io/acme".
        plain = plain || (!prefix.empty() && (name == prefix || name.starts_with(prefix + "/")));
      }
      EXPECT_EQ(index.RegistryAllowed(name), plain) << ref << " under " << testing::PrintToString(*p.AllowedRegistries);
    }
  }
}

}  // namespace
}  // namespace sovereignty
