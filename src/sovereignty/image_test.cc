/*
 * Table-driven tests of image reference reading, registry prefix normalisation, digest form and
 * the image check. Each ParseImage case lists all four fields and also checks Name() against
 * registry plus "/" plus repository. Fault cases compare whole error messages, which quote the
 * reference as given, before trimming. CheckImage cases pair a policy built by registries with the
 * expected violations, rendered by lines as "code|field|message" strings in the order the check
 * emits them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sovereignty/image.h"
#include "sovereignty/image.h"
#include "sovereignty/violation_lines_test.h"

namespace sovereignty {
namespace {

using testutil::lines;
using testutil::Strings;

// Lower-case hexadecimal of the required length 64, so validSHA256Digest accepts it and CheckImage
// treats a reference pinned by it as well formed.
const std::string kImageDigest = "sha256:" + std::string(64, 'a');

TEST(ParseImage, ReadsReferences) {
  struct Case {
    std::string ref;
    ImageRef want;
  };
  // Tags keep their case, a digest runs to the end of the reference even past a second "@", and a
  // carriage return is not among the characters that make a reference invalid.
  const std::vector<Case> cases = {
      {"nginx", {"docker.io", "library/nginx", "", ""}},
      {"nginx:1.25-Alpine", {"docker.io", "library/nginx", "1.25-Alpine", ""}},
      {"acme/agent", {"docker.io", "acme/agent", "", ""}},
      {"  acme/agent:v1  ", {"docker.io", "acme/agent", "v1", ""}},
      {"docker.io/nginx", {"docker.io", "library/nginx", "", ""}},
      {"index.docker.io/nginx", {"docker.io", "library/nginx", "", ""}},
      {"Registry-1.Docker.IO/acme/agent", {"docker.io", "acme/agent", "", ""}},
      {"GHCR.IO/acme/agent:v2", {"ghcr.io", "acme/agent", "v2", ""}},
      {"ghcr.io/agent", {"ghcr.io", "agent", "", ""}},
      {"localhost/agent", {"localhost", "agent", "", ""}},
      {"localhost:5000/team/agent:dev", {"localhost:5000", "team/agent", "dev", ""}},
      {"registry:5000/agent", {"registry:5000", "agent", "", ""}},
      {"registry.example.com:5000", {"docker.io", "library/registry.example.com", "5000", ""}},
      {"ghcr.io/acme/agent@" + kImageDigest, {"ghcr.io", "acme/agent", "", kImageDigest}},
      {"ghcr.io/acme/agent:v1@" + kImageDigest, {"ghcr.io", "acme/agent", "v1", kImageDigest}},
      {"ghcr.io/acme/agent@sha512:ABC", {"ghcr.io", "acme/agent", "", "sha512:ABC"}},
      {"ghcr.io/acme/agent@sha256:x@y", {"ghcr.io", "acme/agent", "", "sha256:x@y"}},
      {"ghcr.io/acme\r/agent", {"ghcr.io", "acme\r/agent", "", ""}},
  };
  for (const auto& c : cases) {
    auto r = ParseImage(c.ref);
    ASSERT_TRUE(r.ok()) << c.ref << ": " << r.err.Message();
    EXPECT_EQ(r.value.Registry, c.want.Registry) << c.ref;
    EXPECT_EQ(r.value.Repository, c.want.Repository) << c.ref;
    EXPECT_EQ(r.value.Tag, c.want.Tag) << c.ref;
    EXPECT_EQ(r.value.Digest, c.want.Digest) << c.ref;
    EXPECT_EQ(r.value.Name(), c.want.Registry + "/" + c.want.Repository) << c.ref;
  }
}

TEST(ParseImage, ReadingFaults) {
  struct Case {
    std::string ref;
    std::string want;
  };
  // Whitespace checks run on the trimmed text but the message quotes the original, so " nginx: "
  // keeps its spaces and a tab prints as "\t"; "LOCALHOST" is no registry host, so its repository
  // keeps capitals and fails the case rule.
  const std::vector<Case> cases = {
      {"", "empty image reference"},
      {" \t\n", "empty image reference"},
      {"ghcr.io/acme agent", "invalid image reference \"ghcr.io/acme agent\""},
      {" ghcr.io/acme\tagent ", "invalid image reference \" ghcr.io/acme\\tagent \""},
      {"https://ghcr.io/acme/agent", "invalid image reference \"https://ghcr.io/acme/agent\""},
      {"ghcr.io/acme/agent@v1", "invalid digest in \"ghcr.io/acme/agent@v1\""},
      {"ghcr.io/acme/agent@", "invalid digest in \"ghcr.io/acme/agent@\""},
      {"ghcr.io/acme/agent:", "empty tag in \"ghcr.io/acme/agent:\""},
      {" nginx: ", "empty tag in \" nginx: \""},
      {"ghcr.io/acme/", "invalid repository in \"ghcr.io/acme/\""},
      {"ghcr.io//agent", "invalid repository in \"ghcr.io//agent\""},
      {"ghcr.io/", "invalid repository in \"ghcr.io/\""},
      {"docker.io/", "invalid repository in \"docker.io/\""},
      {"/agent", "invalid repository in \"/agent\""},
      {"@" + kImageDigest, "invalid repository in \"@" + kImageDigest + "\""},
      {"ghcr.io/Acme/agent", "repository must be lowercase in \"ghcr.io/Acme/agent\""},
      {"LOCALHOST/agent", "repository must be lowercase in \"LOCALHOST/agent\""},
      {"Nginx", "repository must be lowercase in \"Nginx\""},
  };
  for (const auto& c : cases) {
    auto r = ParseImage(c.ref);
    ASSERT_FALSE(r.ok()) << c.ref;
    EXPECT_EQ(r.err.Message(), c.want) << c.ref;
  }
}

TEST(RegistryPrefix, Normalised) {
  struct Case {
    const char* entry;
    const char* want;
  };
  // The host is lowered and aliases fold to "docker.io", while the path keeps its case ("Acme")
  // and an entry of spaces or a lone "/" becomes empty.
  const std::vector<Case> cases = {
      {"ghcr.io", "ghcr.io"},
      {" GHCR.io/Acme/ ", "ghcr.io/Acme"},
      {"index.docker.io", "docker.io"},
      {"registry-1.docker.io/library", "docker.io/library"},
      {"docker.io/nginx", "docker.io/nginx"},  // no "library/" is added
      {"", ""},
      {"  ", ""},
      {"/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normaliseRegistryPrefix(c.entry), c.want) << c.entry;
}

// Accepts only "sha256:" in lower case followed by exactly 64 digits from 0-9 and a-f; one digit
// short or over, capitals, or another algorithm all fail.
TEST(ValidSHA256Digest, Forms) {
  EXPECT_TRUE(validSHA256Digest(kImageDigest));
  EXPECT_TRUE(validSHA256Digest("sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(validSHA256Digest("sha256:" + std::string(63, 'a')));
  EXPECT_FALSE(validSHA256Digest("sha256:" + std::string(65, 'a')));
  EXPECT_FALSE(validSHA256Digest("sha256:" + std::string(64, 'A')));
  EXPECT_FALSE(validSHA256Digest("sha256:" + std::string(64, 'g')));
  EXPECT_FALSE(validSHA256Digest("sha512:" + std::string(64, 'a')));
  EXPECT_FALSE(validSHA256Digest("SHA256:" + std::string(64, 'a')));
  EXPECT_FALSE(validSHA256Digest(""));
}

// std::nullopt leaves registries unchecked, while an empty list is a rule that admits nothing, as
// the "given empty rejects all" case expects; the digest rule is off unless asked for.
Policy registries(std::optional<Strings> allowed, bool digest = false) {
  Policy p;
  p.AllowedRegistries = std::move(allowed);
  p.RequireDigest = digest;
  return p;
}

struct CheckCase {
  const char* name;
  Policy policy;
  std::string ref;
  Strings want;  // "code|field|message"
};

// A malformed digest yields only invalid-image, not digest-required as well; a reading fault
// yields one invalid-image violation and no other check; a registry finding comes before a digest
// finding.
TEST(CheckImage, RegistryAndDigestRules) {
  const Policy open;
  const Policy acme = registries(Strings{"ghcr.io/acme"});
  const Policy docker = registries(Strings{"docker.io"});
  const Policy official = registries(Strings{"docker.io/library"});
  const Policy alias = registries(Strings{"index.docker.io"});
  const Policy single = registries(Strings{"docker.io/nginx"});
  // Blank entries, a trailing slash and host capitals are normalised away, but "ghcr.io/Team"
  // keeps its path case and so does not admit "ghcr.io/team/agent".
  const Policy odd = registries(Strings{"", "  ", "GHCR.IO/acme/", "ghcr.io/Team"});
  const Policy none = registries(Strings{});
  const Policy pinned = registries(std::nullopt, true);
  const Policy both = registries(Strings{"ghcr.io/acme"}, true);
  // Upper-case hex has the right length but fails the digest form, so it exercises the
  // malformed-digest path.
  const std::string bad = "sha256:" + std::string(64, 'A');
  // Shared start of every registry-not-allowed line; the message then quotes the reference as
  // given and lists allowedRegistries as written, not normalised, as the "path case matters" case
  // shows with its blank entries.
  const std::string notAllowed = "registry-not-allowed|image|image ";
  // Prefixes match whole path segments, so "acme" does not admit "acme-evil", and a
  // "docker.io/nginx" entry does not admit "nginx", which reads as "library/nginx".
  const std::vector<CheckCase> cases = {
      {"open policy", open, "anything.example/x/y:z", {}},
      {"under the prefix", acme, "ghcr.io/acme/agent:v1", {}},
      {"the prefix itself", acme, "ghcr.io/acme", {}},
      {"sibling that shares letters", acme, "ghcr.io/acme-evil/agent",
       {notAllowed + "\"ghcr.io/acme-evil/agent\" (registry ghcr.io) is not from an allowed registry [ghcr.io/acme]"}},
      {"default registry admits all of it", docker, "acme/agent", {}},
      {"default registry, official image", docker, "nginx", {}},
      {"library entry admits official images", official, "nginx:latest", {}},
      {"library entry admits explicit library path", official, "docker.io/library/redis", {}},
      {"library entry refuses other namespaces", official, "acme/agent",
       {notAllowed + "\"acme/agent\" (registry docker.io) is not from an allowed registry [docker.io/library]"}},
      {"alias entry acts as the default registry", alias, "registry-1.docker.io/acme/agent", {}},
      {"single component entry does not admit the official image", single, "nginx",
       {notAllowed + "\"nginx\" (registry docker.io) is not from an allowed registry [docker.io/nginx]"}},
      {"entries skipped, host case ignored, trailing slash ignored", odd, "ghcr.io/acme/agent", {}},
      {"path case matters", odd, "ghcr.io/team/agent",
       {notAllowed + "\"ghcr.io/team/agent\" (registry ghcr.io) is not from an allowed registry [    GHCR.IO/acme/ "
                     "ghcr.io/Team]"}},
      {"given empty rejects all", none, " nginx ",
       {notAllowed + "\" nginx \" (registry docker.io) is not from an allowed registry []"}},
      {"digest required and present", pinned, "ghcr.io/acme/agent@" + kImageDigest, {}},
      {"digest required, tag only", pinned, "ghcr.io/acme/agent:v1",
       {"digest-required|image|image \"ghcr.io/acme/agent:v1\" must be pinned by digest (@sha256:...)"}},
      {"malformed digest, only that", pinned, "ghcr.io/acme/agent@" + bad,
       {"invalid-image|image|image \"ghcr.io/acme/agent@" + bad + "\" has a malformed digest (want sha256:<64 hex>)"}},
      {"malformed digest without the rule", open, "ghcr.io/acme/agent@sha512:abc",
       {"invalid-image|image|image \"ghcr.io/acme/agent@sha512:abc\" has a malformed digest (want sha256:<64 hex>)"}},
      {"both findings, registry first", both, "quay.io/acme/agent:v1",
       {notAllowed + "\"quay.io/acme/agent:v1\" (registry quay.io) is not from an allowed registry [ghcr.io/acme]",
        "digest-required|image|image \"quay.io/acme/agent:v1\" must be pinned by digest (@sha256:...)"}},
      {"reading fault alone", both, "quay.io/Acme/agent",
       {"invalid-image|image|repository must be lowercase in \"quay.io/Acme/agent\""}},
      {"empty reference", both, "", {"invalid-image|image|empty image reference"}},
  };
  // Uses the form of CheckImage that indexes the policy afresh for each call.
  for (const auto& c : cases) EXPECT_EQ(lines(CheckImage(c.policy, c.ref)), c.want) << c.name;
}

}  // namespace
}  // namespace sovereignty
