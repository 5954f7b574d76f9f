// The signature step when it does not verify: rows that leave the bundle
// NOT VERIFIED, the require rules, cosign failing or unable to start, and a
// checksum failure beside a good signature.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/handlers.h"
#include "cmd/verify_bundle_test_support.h"
#include "support/env.h"

namespace cli {
namespace {

using namespace cli::bundletest;

// Each row of material is run under all four flag sets. The row line is fixed; only the trailing
// FAIL lines depend on the flags.
TEST_F(SignatureTest, NotVerifiedRowsAndRequireRules) {
  // This path is never created, so the key it names is always missing.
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
  // `extra` holds the FAIL lines the flags add after the row's own line, in the order
  // verifySignature writes them.
  struct Flags {
    bool requireSignature, requireKey;
    std::string extra;
  } flagSets[] = {
      {false, false, ""},
      {true, false, kRequireSignatureFail},
      {false, true, kRequireKeyFail},
      {true, true, kRequireSignatureFail + kRequireKeyFail},
  };
  // Material from the previous row is removed first, so each row sees only its own files.
  for (const Case& c : rows) {
    for (const char* f : {"SHA256SUMS.key.bundle", "SHA256SUMS.sig", "cosign.pub"}) std::filesystem::remove(in(f));
    for (const std::string& f : c.material) add(f);
    for (const Flags& fl : flagSets) {
      SCOPED_TRACE(c.name + (fl.requireSignature ? " -require-signature" : "") + (fl.requireKey ? " -require-key" : ""));
      sigOpts opts;
      opts.Key = c.key;
      opts.RequireKey = fl.requireKey;
      RunOutput r = runVerify(bundle_, fl.requireSignature, opts, c.cosignMissing);
      // cosign is looked up exactly once even when no material exists, because the lookup happens
      // before the outcome is chosen.
      EXPECT_EQ(r.lookups, std::vector<std::string>{"cosign"});
      if (fl.extra.empty()) {
        // Without require flags, a NOT VERIFIED outcome adds no failure, so the bundle still
        // passes.
        EXPECT_EQ(r.out, kChecksumsOK + c.line + "bundle OK\n");
        EXPECT_FALSE(r.err);
      } else {
        EXPECT_EQ(r.out, kChecksumsOK + c.line + fl.extra);
        EXPECT_TRUE(r.err.Is(errReportedViolation));
      }
      // No warning appears because cosign never succeeds in these rows.
      EXPECT_EQ(r.warn, "");
    }
  }
  EXPECT_TRUE(runs().empty()) << "cosign must not run in any of these rows";
}

// The fake cosign is scripted through environment variables. Its stdout and stderr are expected
// back in the order they were written, with the combined text trimmed at both ends.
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
    // Each ScopedEnv sets its variable for one case only, so settings do not carry over into the
    // next case.
    ScopedEnv o1("FAKE_COSIGN_STDOUT", c.out1), e("FAKE_COSIGN_STDERR", c.err), o2("FAKE_COSIGN_STDOUT2", c.out2),
        x("FAKE_COSIGN_EXIT", c.exit);
    // The rules that could only add failures are off: cosign's verdict alone fails the bundle.
    RunOutput r = runVerify(bundle_, false);
    EXPECT_EQ(r.out, kChecksumsOK + "signature: cosign verify-blob FAILED: " + c.want + "\n");
    EXPECT_TRUE(r.err.Is(errReportedViolation));
    EXPECT_EQ(r.warn, "");
  }
}

// A script without the execute bit cannot start. This is reported as a cosign failure with empty
// output and still fails the bundle.
TEST_F(SignatureTest, CosignThatCannotStartFails) {
  add("SHA256SUMS.cosign.bundle");
  const std::string notExecutable = tmp_ / "cosign";
  writeFile(notExecutable, "#!/bin/sh\nexit 0\n");
  // 0644 leaves the file readable but not executable.
  ASSERT_EQ(::chmod(notExecutable.c_str(), 0644), 0);
  std::ostringstream out, warn;
  sigOpts opts;
  opts.Warn = &warn;
  common::Error err = verifyBundle(
      bundle_, false, out, [&](const std::string&) -> common::Result<std::string> { return notExecutable; }, opts);
  EXPECT_EQ(out.str(), kChecksumsOK + "signature: cosign verify-blob FAILED: \n");
  EXPECT_TRUE(err.Is(errReportedViolation));
}

// A checksum failure does not stop the signature step. Because cosign.pub sits inside the bundle,
// the success is labelled integrity only.
TEST_F(SignatureTest, ChecksumFailureAndSignatureStepBothCount) {
  add("SHA256SUMS.sig");
  add("cosign.pub");
  // A manifest with only a comment line lists no files, which is itself a checksum failure.
  writeFile(bundle_ + "/SHA256SUMS", "# nothing listed\n");
  RunOutput r = runVerify(bundle_, false);
  EXPECT_EQ(r.out, "FAIL  SHA256SUMS lists no files\nchecksums: 0 ok, 1 failed\n"
                   "signature: cosign verify-blob OK (bundled key - integrity only)\n");
  EXPECT_TRUE(r.err.Is(errReportedViolation));
  EXPECT_EQ(runs().size(), 1u) << "the signature step still runs";
}

}  // namespace
}  // namespace cli
