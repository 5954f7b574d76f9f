// The signature step's call of cosign: which material and key it is given,
// keyless arguments, the environment it runs in, and flags from the
// command line.
#include "cmd/signature.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "build_values.h"
#include "cmd/dispatch.h"
#include "cmd/handlers.h"
#include "cmd/verify_bundle_test_support.h"
#include "common/fs.h"
#include "support/env.h"

namespace cli {
namespace {

using namespace cli::bundletest;

// Keeps every NAME=value entry whose name is exactly `name`. Matching `name` plus "=" at position
// 0 means a longer name that merely starts with `name` is not caught. Returning all matches lets a
// test prove an entry appears once, not just somewhere.
std::vector<std::string> entriesNamed(const std::vector<std::string>& env, const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& e : env)
    if (e.rfind(name + "=", 0) == 0) out.push_back(e);
  return out;
}

// With no -key, the bundled cosign.pub is the key. A warning goes to opts.Warn, and -require-key
// turns the otherwise passing run into a reported violation.
TEST_F(SignatureTest, DetachedSignatureWithBundledKey) {
  add("SHA256SUMS.sig");
  add("cosign.pub");
  const std::string warning = "WARNING: the signature was checked with " + in("cosign.pub") +
                              " from inside the bundle: this proves the bundle is intact, not who made it; pass "
                              "-key with a trusted key obtained separately\n";
  const std::string okLine = "signature: cosign verify-blob OK (bundled key - integrity only)\n";
  // Both settings use the same bundle, so the log is removed first and runs() sees only this
  // pass's call.
  for (bool requireKey : {false, true}) {
    SCOPED_TRACE(requireKey ? "-require-key" : "no -require-key");
    std::filesystem::remove(log_);
    sigOpts opts;
    opts.RequireKey = requireKey;
    // DIR given with a trailing separator and a "." element: every path is joined and cleaned.
    RunOutput r = runVerify(bundle_ + "/./", false, opts);
    // The lookup is asked once, by the plain name "cosign".
    EXPECT_EQ(r.lookups, std::vector<std::string>{"cosign"});
    std::vector<CosignRun> got = runs();
    ASSERT_EQ(got.size(), 1u);
    // Every path here is bundle_ joined to a plain name, without the "/./" that DIR was given
    // with. The key comes first, then the signature, then the ignored transparency log, and the
    // manifest last.
    EXPECT_EQ(got[0].args, (std::vector<std::string>{"verify-blob", "--key", in("cosign.pub"), "--signature",
                                                     in("SHA256SUMS.sig"), "--insecure-ignore-tlog=true",
                                                     in("SHA256SUMS")}));
    // The fixture inherits COSIGN_OFFLINE=0. Key mode appends COSIGN_OFFLINE=1 as the last entry
    // and leaves no other entry of that name, so the inherited value is replaced rather than
    // shadowed.
    ASSERT_FALSE(got[0].env.empty());
    EXPECT_EQ(got[0].env.back(), "COSIGN_OFFLINE=1");
    EXPECT_EQ(entriesNamed(got[0].env, "COSIGN_OFFLINE"), std::vector<std::string>{"COSIGN_OFFLINE=1"});
    EXPECT_EQ(entriesNamed(got[0].env, "FAKE_COSIGN_LOG"), std::vector<std::string>{"FAKE_COSIGN_LOG=" + log_})
        << "the rest of the environment is passed on";
    // The warning appears on both passes, whether or not a key is required.
    EXPECT_EQ(r.warn, warning);
    // The checksum and signature lines still print before the FAIL line. The failure comes back as
    // errReportedViolation.
    if (requireKey) {
      EXPECT_EQ(r.out, kChecksumsOK + okLine + kRequireKeyFail);
      EXPECT_TRUE(r.err.Is(errReportedViolation));
    } else {
      EXPECT_EQ(r.out, kChecksumsOK + okLine + "bundle OK\n");
      EXPECT_FALSE(r.err);
    }
  }
}

// A key from outside the bundle gives mode "key" with no warning. It satisfies both -require-key
// and, since the signature is checked, the required signature.
TEST_F(SignatureTest, KeyFromOutsideTheBundle) {
  add("SHA256SUMS.sig");
  add("cosign.pub");
  // trusted.pub lies beside bundle_ in tmp_, not inside it.
  const std::string key = tmp_ / "trusted.pub";
  writeFile(key, "key\n");
  sigOpts opts;
  opts.Key = key;
  opts.RequireKey = true;
  RunOutput r = runVerify(bundle_, true, opts);
  std::vector<CosignRun> got = runs();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].args, (std::vector<std::string>{"verify-blob", "--key", key, "--signature", in("SHA256SUMS.sig"),
                                                   "--insecure-ignore-tlog=true", in("SHA256SUMS")}));
  EXPECT_EQ(r.warn, "");
  EXPECT_EQ(r.out, kChecksumsOK + "signature: cosign verify-blob OK (key)\nbundle OK\n");
  EXPECT_FALSE(r.err);
}

// A key inside the bundle is still recognised when it is spelled relative to the working directory
// or with a ".." detour.
TEST_F(SignatureTest, KeyGivenInsideTheBundleByOtherNames) {
  add("SHA256SUMS.sig");
  add("keys/release.pub");
  // Makes the first spelling relative, while the second is absolute with "keys/..". Both lead to
  // bundle_/keys/release.pub.
  common::Result<std::string> relBundle = common::fs::Rel(currentDir(), bundle_);
  ASSERT_TRUE(relBundle.ok());
  for (const std::string& key : {relBundle.value + "/keys/release.pub", bundle_ + "/keys/../keys/release.pub"}) {
    SCOPED_TRACE(key);
    std::filesystem::remove(log_);
    sigOpts opts;
    opts.Key = key;
    opts.RequireKey = true;
    RunOutput r = runVerify(bundle_, false, opts);
    std::vector<CosignRun> got = runs();
    ASSERT_EQ(got.size(), 1u);
    // args[2] is the value that follows "--key".
    EXPECT_EQ(got[0].args.at(2), key) << "the key path is passed as the user gave it";
    // The warning also quotes the key path as the user gave it.
    EXPECT_NE(r.warn.find("checked with " + key + " from inside the bundle"), std::string::npos) << r.warn;
    EXPECT_EQ(r.out, kChecksumsOK + "signature: cosign verify-blob OK (bundled key - integrity only)\n" +
                         kRequireKeyFail);
  }
}

// Containment is decided on whole path elements after both paths are made absolute and cleaned.
// For example, "/srv/bundle/..k.pub" is inside because "..k.pub" is a file name, not a parent
// step, while "/srv/bundle/../k.pub" cleans to "/srv/k.pub". Relative paths are taken against the
// working directory, so "b" and cwd + "/b/k.pub" agree.
TEST(InDir, DecidesLexicallyOnAbsolutePaths) {
  const std::string cwd = currentDir();
  struct Case {
    std::string dir, path;
    bool want;
  } cases[] = {
      {"/srv/bundle", "/srv/bundle", true},
      {"/srv/bundle", "/srv/bundle/cosign.pub", true},
      {"/srv/bundle/", "/srv/bundle/keys/../k.pub", true},
      {"/srv/bundle", "/srv/bundle/../k.pub", false},
      {"/srv/bundle", "/srv/bundle2/k.pub", false},  // a shared text prefix is not containment
      {"/srv/bundle", "/srv", false},
      {"/srv/bundle", "/srv/bundle/..k.pub", true},
      {"b", "b/k.pub", true},
      {"b", cwd + "/b/k.pub", true},
      {cwd + "/b", "b", true},
      {"b", "k.pub", false},
      {".", "../k.pub", false},
  };
  // The failure message names both inputs, so the failing case is visible.
  for (const Case& c : cases) EXPECT_EQ(inDir(c.dir, c.path), c.want) << c.dir << " " << c.path;
}

// When several kinds of material are present, the key bundle is chosen over the detached
// signature, and that over the keyless bundle.
TEST_F(SignatureTest, MaterialPrecedence) {
  struct Case {
    std::string name;
    std::vector<std::string> present;
    std::vector<std::string> wantArgs;  // after "verify-blob", "--key", key
    std::string wantMode;
  } cases[] = {
      {"key bundle wins over detached signature",
       {"SHA256SUMS.key.bundle", "SHA256SUMS.sig", "SHA256SUMS.cosign.bundle"},
       {"--bundle", in("SHA256SUMS.key.bundle"), "--insecure-ignore-tlog=true", in("SHA256SUMS")},
       "key"},
      {"detached signature wins over keyless bundle",
       {"SHA256SUMS.sig", "SHA256SUMS.cosign.bundle"},
       {"--signature", in("SHA256SUMS.sig"), "--insecure-ignore-tlog=true", in("SHA256SUMS")},
       "key"},
      {"key bundle alone", {"SHA256SUMS.key.bundle"},
       {"--bundle", in("SHA256SUMS.key.bundle"), "--insecure-ignore-tlog=true", in("SHA256SUMS")}, "key"},
  };
  // An outside key is given in every case, so only the choice of material varies between cases.
  const std::string key = tmp_ / "trusted.pub";
  writeFile(key, "key\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one bundle, so every material file is removed before this case's set is
    // written.
    for (const char* f : {"SHA256SUMS.key.bundle", "SHA256SUMS.sig", "SHA256SUMS.cosign.bundle"})
      std::filesystem::remove(in(f));
    for (const std::string& f : c.present) add(f);
    std::filesystem::remove(log_);
    sigOpts opts;
    opts.Key = key;
    RunOutput r = runVerify(bundle_, false, opts);
    std::vector<CosignRun> got = runs();
    ASSERT_EQ(got.size(), 1u);
    // Every case shares this prefix; only what follows the key differs.
    std::vector<std::string> want = {"verify-blob", "--key", key};
    want.insert(want.end(), c.wantArgs.begin(), c.wantArgs.end());
    EXPECT_EQ(got[0].args, want);
    // COSIGN_OFFLINE=1 comes last with a key bundle too, not only with a detached signature.
    EXPECT_EQ(got[0].env.back(), "COSIGN_OFFLINE=1");
    EXPECT_EQ(r.out, kChecksumsOK + "signature: cosign verify-blob OK (" + c.wantMode + ")\nbundle OK\n");
  }
}

// With only a keyless bundle and no -key, the identity, pattern, issuer and trusted root options
// shape the arguments.
TEST_F(SignatureTest, KeylessArguments) {
  add("SHA256SUMS.cosign.bundle");
  struct Case {
    std::string name;
    // An empty string means the option was not given.
    std::string identity, regexp, issuer, trustedRoot;
    std::vector<std::string> wantMiddle;  // between the bundle path and the manifest path
  } cases[] = {
      {"defaults", "", "", "", "",
       {"--certificate-identity-regexp", build::kDefaultIdentityRegexp, "--certificate-oidc-issuer",
        build::kDefaultIssuer}},
      {"exact identity wins over a pattern", "https://ci/wf@refs/tags/v1", "^x$", "https://issuer", "",
       {"--certificate-identity", "https://ci/wf@refs/tags/v1", "--certificate-oidc-issuer", "https://issuer"}},
      {"pattern", "", "^https://ci/.*$", "", "",
       {"--certificate-identity-regexp", "^https://ci/.*$", "--certificate-oidc-issuer", build::kDefaultIssuer}},
      {"trusted root comes last before the manifest", "", "", "", "/etc/sigstore/trusted_root.json",
       {"--certificate-identity-regexp", build::kDefaultIdentityRegexp, "--certificate-oidc-issuer",
        build::kDefaultIssuer, "--trusted-root", "/etc/sigstore/trusted_root.json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(log_);
    sigOpts opts;
    opts.Identity = c.identity;
    opts.IdentityRegexp = c.regexp;
    opts.Issuer = c.issuer;
    opts.TrustedRoot = c.trustedRoot;
    opts.RequireKey = true;  // no effect in keyless mode
    RunOutput r = runVerify(bundle_, true, opts);
    std::vector<CosignRun> got = runs();
    ASSERT_EQ(got.size(), 1u);
    // In keyless mode --bundle comes right after verify-blob, and there is no --key.
    std::vector<std::string> want = {"verify-blob", "--bundle", in("SHA256SUMS.cosign.bundle")};
    want.insert(want.end(), c.wantMiddle.begin(), c.wantMiddle.end());
    want.push_back(in("SHA256SUMS"));
    EXPECT_EQ(got[0].args, want);
    EXPECT_EQ(entriesNamed(got[0].env, "COSIGN_OFFLINE"), std::vector<std::string>{"COSIGN_OFFLINE=0"})
        << "keyless mode passes the environment unchanged";
    // There is no warning, and RequireKey does not fail the run, because no key is involved.
    EXPECT_EQ(r.warn, "");
    EXPECT_EQ(r.out, kChecksumsOK + "signature: cosign verify-blob OK (keyless bundle)\nbundle OK\n");
    EXPECT_FALSE(r.err);
  }
}

// The dispatcher's flags reach the signature step, with the real lookup
// finding the stand-in on the search path.
TEST_F(SignatureTest, DispatchPassesFlagsThrough) {
  add("SHA256SUMS.cosign.bundle");
  // PATH lists kFakeCosignDir first, so the lookup that dispatch uses finds that cosign before any
  // in /usr/bin or /bin.
  ScopedEnv path("PATH", kFakeCosignDir + ":/usr/bin:/bin");
  std::istringstream stdinStream;
  std::ostringstream out, err;
  // The flags mix single and double dashes, and "=" and separate-value forms. All of them must
  // reach sigOpts.
  common::Error e = dispatch({"verify-bundle", "-certificate-identity", "id", "--certificate-oidc-issuer=https://iss",
                              "-trusted-root", "root.json", "-require-signature", bundle_},
                             stdinStream, out, err);
  EXPECT_FALSE(e) << e.Message();
  std::vector<CosignRun> got = runs();
  ASSERT_EQ(got.size(), 1u);
  // The exact identity replaces the default pattern. "root.json" is passed as given, not joined to
  // the bundle directory.
  EXPECT_EQ(got[0].args,
            (std::vector<std::string>{"verify-blob", "--bundle", in("SHA256SUMS.cosign.bundle"), "--certificate-identity",
                                      "id", "--certificate-oidc-issuer", "https://iss", "--trusted-root", "root.json",
                                      in("SHA256SUMS")}));
  // The satisfied -require-signature adds no FAIL line.
  EXPECT_EQ(out.str(), kChecksumsOK + "signature: cosign verify-blob OK (keyless bundle)\nbundle OK\n");
}

}  // namespace
}  // namespace cli
