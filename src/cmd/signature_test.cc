#include "cmd/signature.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "build_values.h"
#include "cmd/dispatch.h"
#include "cmd/handlers.h"
#include "cmd/verify_bundle_test_support.h"
#include "common/fs.h"
#include "support/binary.h"
#include "support/env.h"
#include "support/scratch.h"

namespace cli {
namespace {

using namespace cli::bundletest;

struct invocation {
  std::vector<std::string> args;
  std::vector<std::string> env;
};

// Reads the runs recorded by the stand-in cosign.
std::vector<invocation> readLog(const std::string& path) {
  std::vector<invocation> runs;
  std::ifstream f(path);
  std::string line;
  std::vector<std::string>* into = nullptr;
  while (std::getline(f, line)) {
    if (line == "args") {
      runs.emplace_back();
      into = &runs.back().args;
    } else if (line == "env") {
      into = &runs.back().env;
    } else if (line == "end") {
      into = nullptr;
    } else if (into != nullptr) {
      into->push_back(line);
    }
  }
  return runs;
}

std::vector<std::string> entriesNamed(const std::vector<std::string>& env, const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& e : env)
    if (e.rfind(name + "=", 0) == 0) out.push_back(e);
  return out;
}

// A bundle whose checksums pass, a log for the stand-in cosign outside it,
// and an inherited COSIGN_OFFLINE=0 that key mode must override.
class SignatureTest : public ::testing::Test {
 protected:
  SignatureTest()
      : bundle_(tmp_ / "bundle"),
        log_(tmp_ / "cosign.log"),
        logEnv_("FAKE_COSIGN_LOG", log_),
        offline_("COSIGN_OFFLINE", "0"),
        exit_("FAKE_COSIGN_EXIT", std::nullopt),
        stdout_("FAKE_COSIGN_STDOUT", std::nullopt),
        stderr_("FAKE_COSIGN_STDERR", std::nullopt),
        stdout2_("FAKE_COSIGN_STDOUT2", std::nullopt) {
    writeFile(bundle_ + "/a.txt", "abc");
    writeFile(bundle_ + "/SHA256SUMS", kAbcSum + "  a.txt\n");
  }

  void add(const std::string& name) { writeFile(bundle_ + "/" + name, "material\n"); }
  std::string in(const std::string& name) const { return bundle_ + "/" + name; }
  std::vector<invocation> runs() const { return readLog(log_); }

  TempDir tmp_;
  std::string bundle_;
  std::string log_;
  ScopedEnv logEnv_, offline_, exit_, stdout_, stderr_, stdout2_;
};

const std::string kChecksumsOK = "checksums: 1 ok, 0 failed\n";

TEST_F(SignatureTest, DetachedSignatureWithBundledKey) {
  add("SHA256SUMS.sig");
  add("cosign.pub");
  const std::string warning = "WARNING: the signature was checked with " + in("cosign.pub") +
                              " from inside the bundle: this proves the bundle is intact, not who made it; pass "
                              "-key with a trusted key obtained separately\n";
  const std::string okLine = "signature: cosign verify-blob OK (bundled key - integrity only)\n";
  for (bool requireKey : {false, true}) {
    SCOPED_TRACE(requireKey ? "-require-key" : "no -require-key");
    std::filesystem::remove(log_);
    sigOpts opts;
    opts.RequireKey = requireKey;
    // DIR given with a trailing separator and a "." element: every path is joined and cleaned.
    runOutput r = runVerify(bundle_ + "/./", false, opts);
    EXPECT_EQ(r.lookups, std::vector<std::string>{"cosign"});
    std::vector<invocation> got = runs();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].args, (std::vector<std::string>{"verify-blob", "--key", in("cosign.pub"), "--signature",
                                                     in("SHA256SUMS.sig"), "--insecure-ignore-tlog=true",
                                                     in("SHA256SUMS")}));
    ASSERT_FALSE(got[0].env.empty());
    EXPECT_EQ(got[0].env.back(), "COSIGN_OFFLINE=1");
    EXPECT_EQ(entriesNamed(got[0].env, "COSIGN_OFFLINE"), std::vector<std::string>{"COSIGN_OFFLINE=1"});
    EXPECT_EQ(entriesNamed(got[0].env, "FAKE_COSIGN_LOG"), std::vector<std::string>{"FAKE_COSIGN_LOG=" + log_})
        << "the rest of the environment is passed on";
    EXPECT_EQ(r.warn, warning);
    if (requireKey) {
      EXPECT_EQ(r.out, kChecksumsOK + okLine + kRequireKeyFail);
      EXPECT_TRUE(r.err.Is(errReportedViolation));
    } else {
      EXPECT_EQ(r.out, kChecksumsOK + okLine + "bundle OK\n");
      EXPECT_FALSE(r.err);
    }
  }
}

TEST_F(SignatureTest, KeyFromOutsideTheBundle) {
  add("SHA256SUMS.sig");
  add("cosign.pub");
  const std::string key = tmp_ / "trusted.pub";
  writeFile(key, "key\n");
  sigOpts opts;
  opts.Key = key;
  opts.RequireKey = true;
  runOutput r = runVerify(bundle_, true, opts);
  std::vector<invocation> got = runs();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].args, (std::vector<std::string>{"verify-blob", "--key", key, "--signature", in("SHA256SUMS.sig"),
                                                   "--insecure-ignore-tlog=true", in("SHA256SUMS")}));
  EXPECT_EQ(r.warn, "");
  EXPECT_EQ(r.out, kChecksumsOK + "signature: cosign verify-blob OK (key)\nbundle OK\n");
  EXPECT_FALSE(r.err);
}

TEST_F(SignatureTest, KeyGivenInsideTheBundleByOtherNames) {
  add("SHA256SUMS.sig");
  add("keys/release.pub");
  common::Result<std::string> relBundle = common::fs::Rel(currentDir(), bundle_);
  ASSERT_TRUE(relBundle.ok());
  for (const std::string& key : {relBundle.value + "/keys/release.pub", bundle_ + "/keys/../keys/release.pub"}) {
    SCOPED_TRACE(key);
    std::filesystem::remove(log_);
    sigOpts opts;
    opts.Key = key;
    opts.RequireKey = true;
    runOutput r = runVerify(bundle_, false, opts);
    std::vector<invocation> got = runs();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].args.at(2), key) << "the key path is passed as the user gave it";
    EXPECT_NE(r.warn.find("checked with " + key + " from inside the bundle"), std::string::npos) << r.warn;
    EXPECT_EQ(r.out, kChecksumsOK + "signature: cosign verify-blob OK (bundled key - integrity only)\n" +
                         kRequireKeyFail);
  }
}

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
  for (const Case& c : cases) EXPECT_EQ(inDir(c.dir, c.path), c.want) << c.dir << " " << c.path;
}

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
  const std::string key = tmp_ / "trusted.pub";
  writeFile(key, "key\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* f : {"SHA256SUMS.key.bundle", "SHA256SUMS.sig", "SHA256SUMS.cosign.bundle"})
      std::filesystem::remove(in(f));
    for (const std::string& f : c.present) add(f);
    std::filesystem::remove(log_);
    sigOpts opts;
    opts.Key = key;
    runOutput r = runVerify(bundle_, false, opts);
    std::vector<invocation> got = runs();
    ASSERT_EQ(got.size(), 1u);
    std::vector<std::string> want = {"verify-blob", "--key", key};
    want.insert(want.end(), c.wantArgs.begin(), c.wantArgs.end());
    EXPECT_EQ(got[0].args, want);
    EXPECT_EQ(got[0].env.back(), "COSIGN_OFFLINE=1");
    EXPECT_EQ(r.out, kChecksumsOK + "signature: cosign verify-blob OK (" + c.wantMode + ")\nbundle OK\n");
  }
}

TEST_F(SignatureTest, KeylessArguments) {
  add("SHA256SUMS.cosign.bundle");
  struct Case {
    std::string name;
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
    runOutput r = runVerify(bundle_, true, opts);
    std::vector<invocation> got = runs();
    ASSERT_EQ(got.size(), 1u);
    std::vector<std::string> want = {"verify-blob", "--bundle", in("SHA256SUMS.cosign.bundle")};
    want.insert(want.end(), c.wantMiddle.begin(), c.wantMiddle.end());
    want.push_back(in("SHA256SUMS"));
    EXPECT_EQ(got[0].args, want);
    EXPECT_EQ(entriesNamed(got[0].env, "COSIGN_OFFLINE"), std::vector<std::string>{"COSIGN_OFFLINE=0"})
        << "keyless mode passes the environment unchanged";
    EXPECT_EQ(r.warn, "");
    EXPECT_EQ(r.out, kChecksumsOK + "signature: cosign verify-blob OK (keyless bundle)\nbundle OK\n");
    EXPECT_FALSE(r.err);
  }
}

TEST_F(SignatureTest, NotVerifiedRowsAndRequireRules) {
  const std::string missingKey = tmp_ / "nowhere.pub";
  struct Case {
    std::string name;
    std::vector<std::string> material;
    std::string key;
    bool cosignMissing;
    std::string line;
  } rows[] = {
      {"no material", {}, "", false, kNoMaterial},
      {"no material, cosign missing too", {}, "", true, kNoMaterial},
      {"cosign missing", {"SHA256SUMS.sig", "cosign.pub"}, "", true,
       "signature: cosign not installed - NOT VERIFIED\n"},
      {"cosign missing and key missing", {"SHA256SUMS.sig"}, missingKey, true,
       "signature: cosign not installed - NOT VERIFIED\n"},
      {"key missing", {"SHA256SUMS.key.bundle"}, missingKey, false,
       "signature: key " + missingKey + " not found - NOT VERIFIED\n"},
      {"default key missing", {"SHA256SUMS.sig"}, "", false,
       "signature: key " + in("cosign.pub") + " not found - NOT VERIFIED\n"},
  };
  struct Flags {
    bool requireSignature, requireKey;
    std::string extra;
  } flagSets[] = {
      {false, false, ""},
      {true, false, kRequireSignatureFail},
      {false, true, kRequireKeyFail},
      {true, true, kRequireSignatureFail + kRequireKeyFail},
  };
  for (const Case& c : rows) {
    for (const char* f : {"SHA256SUMS.key.bundle", "SHA256SUMS.sig", "cosign.pub"}) std::filesystem::remove(in(f));
    for (const std::string& f : c.material) add(f);
    for (const Flags& fl : flagSets) {
      SCOPED_TRACE(c.name + (fl.requireSignature ? " -require-signature" : "") + (fl.requireKey ? " -require-key" : ""));
      sigOpts opts;
      opts.Key = c.key;
      opts.RequireKey = fl.requireKey;
      runOutput r = runVerify(bundle_, fl.requireSignature, opts, c.cosignMissing);
      EXPECT_EQ(r.lookups, std::vector<std::string>{"cosign"});
      if (fl.extra.empty()) {
        EXPECT_EQ(r.out, kChecksumsOK + c.line + "bundle OK\n");
        EXPECT_FALSE(r.err);
      } else {
        EXPECT_EQ(r.out, kChecksumsOK + c.line + fl.extra);
        EXPECT_TRUE(r.err.Is(errReportedViolation));
      }
      EXPECT_EQ(r.warn, "");
    }
  }
  EXPECT_TRUE(runs().empty()) << "cosign must not run in any of these rows";
}

TEST_F(SignatureTest, CosignFailureShowsItsCombinedOutput) {
  add("SHA256SUMS.cosign.bundle");
  struct Case {
    std::string name;
    std::string out1, err, out2, exit;
    std::string want;
  } cases[] = {
      {"multi-line message", "Error: none of the expected identities matched\n", "main.go:74: error during command\n\n",
       "", "1", "Error: none of the expected identities matched\nmain.go:74: error during command"},
      {"interleaved streams keep their order", "  one\n", "two\n", "three\n\n", "1", "one\ntwo\nthree"},
      {"silent failure", "", "", "", "2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv o1("FAKE_COSIGN_STDOUT", c.out1), e("FAKE_COSIGN_STDERR", c.err), o2("FAKE_COSIGN_STDOUT2", c.out2),
        x("FAKE_COSIGN_EXIT", c.exit);
    // The rules that could only add failures are off: cosign's verdict alone fails the bundle.
    runOutput r = runVerify(bundle_, false);
    EXPECT_EQ(r.out, kChecksumsOK + "signature: cosign verify-blob FAILED: " + c.want + "\n");
    EXPECT_TRUE(r.err.Is(errReportedViolation));
    EXPECT_EQ(r.warn, "");
  }
}

TEST_F(SignatureTest, CosignThatCannotStartFails) {
  add("SHA256SUMS.cosign.bundle");
  const std::string notExecutable = tmp_ / "cosign";
  writeFile(notExecutable, "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(::chmod(notExecutable.c_str(), 0644), 0);
  std::ostringstream out, warn;
  sigOpts opts;
  opts.Warn = &warn;
  common::Error err = verifyBundle(
      bundle_, false, out, [&](const std::string&) -> common::Result<std::string> { return notExecutable; }, opts);
  EXPECT_EQ(out.str(), kChecksumsOK + "signature: cosign verify-blob FAILED: \n");
  EXPECT_TRUE(err.Is(errReportedViolation));
}

TEST_F(SignatureTest, ChecksumFailureAndSignatureStepBothCount) {
  add("SHA256SUMS.sig");
  add("cosign.pub");
  writeFile(bundle_ + "/SHA256SUMS", "# nothing listed\n");
  runOutput r = runVerify(bundle_, false);
  EXPECT_EQ(r.out, "FAIL  SHA256SUMS lists no files\nchecksums: 0 ok, 1 failed\n"
                   "signature: cosign verify-blob OK (bundled key - integrity only)\n");
  EXPECT_TRUE(r.err.Is(errReportedViolation));
  EXPECT_EQ(runs().size(), 1u) << "the signature step still runs";
}

// The dispatcher's flags reach the signature step, with the real lookup
// finding the stand-in on the search path.
TEST_F(SignatureTest, DispatchPassesFlagsThrough) {
  add("SHA256SUMS.cosign.bundle");
  ScopedEnv path("PATH", kFakeCosignDir + ":/usr/bin:/bin");
  std::istringstream stdinStream;
  std::ostringstream out, err;
  common::Error e = dispatch({"verify-bundle", "-certificate-identity", "id", "--certificate-oidc-issuer=https://iss",
                              "-trusted-root", "root.json", "-require-signature", bundle_},
                             stdinStream, out, err);
  EXPECT_FALSE(e) << e.Message();
  std::vector<invocation> got = runs();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].args,
            (std::vector<std::string>{"verify-blob", "--bundle", in("SHA256SUMS.cosign.bundle"), "--certificate-identity",
                                      "id", "--certificate-oidc-issuer", "https://iss", "--trusted-root", "root.json",
                                      in("SHA256SUMS")}));
  EXPECT_EQ(out.str(), kChecksumsOK + "signature: cosign verify-blob OK (keyless bundle)\nbundle OK\n");
}

// ---------------------------------------------------------------------------
// The built tool, end to end

using processResult = testsupport::ProcessResult;
using testsupport::RunBinary;

TEST(VerifyBundleBinary, RunsWithCosignFromThePath) {
  if (testsupport::BinaryPath() == nullptr) GTEST_SKIP() << "TOLVIN_BINARY is set when the tests run under ctest";
  TempDir tmp;
  const std::string bundle = tmp / "bundle";
  writeFile(bundle + "/a.txt", "abc");
  writeFile(bundle + "/SHA256SUMS", kAbcSum + " *a.txt\n");
  writeFile(bundle + "/SHA256SUMS.sig", "sig\n");
  writeFile(bundle + "/cosign.pub", "key\n");
  const std::vector<std::string> env = {"PATH=" + kFakeCosignDir + ":/usr/bin:/bin", "FAKE_COSIGN_LOG=" + (tmp / "log"),
                                        "FAKE_COSIGN_EXIT=0"};
  const std::string okLines = "checksums: 1 ok, 0 failed\nsignature: cosign verify-blob OK (bundled key - integrity only)\n";

  processResult r = RunBinary({"verify-bundle", bundle}, env);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, okLines + "bundle OK\n");
  EXPECT_EQ(r.err.rfind("WARNING: the signature was checked with " + bundle + "/cosign.pub from inside the bundle", 0),
            0u)
      << r.err;

  r = RunBinary({"verify-bundle", "-require-key", bundle}, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, okLines + kRequireKeyFail);
  std::vector<invocation> runs = readLog(tmp / "log");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].env.back(), "COSIGN_OFFLINE=1");

  // Without cosign on the search path.
  r = RunBinary({"verify-bundle", "-require-signature", bundle}, {"PATH=" + (tmp / "empty")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "checksums: 1 ok, 0 failed\nsignature: cosign not installed - NOT VERIFIED\n" + kRequireSignatureFail);
  EXPECT_EQ(r.err, "");
}

TEST(VerifyBundleBinary, MissingManifest) {
  if (testsupport::BinaryPath() == nullptr) GTEST_SKIP() << "TOLVIN_BINARY is set when the tests run under ctest";
  TempDir tmp;
  processResult r = RunBinary({"verify-bundle", tmp.path()}, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tolvin-sovereign: open " + (tmp / "SHA256SUMS") + ": no such file or directory\n");
}

}  // namespace
}  // namespace cli
