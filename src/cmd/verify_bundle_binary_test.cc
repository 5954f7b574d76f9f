// verify-bundle through the built tool, end to end: cosign found on the
// search path or missing, and a bundle without a manifest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/verify_bundle_test_support.h"
#include "support/binary.h"

namespace cli {
namespace {

using namespace cli::bundletest;

using testsupport::RunBinary;

// The env vector is the child's whole environment: PATH leads to the cosign in kFakeCosignDir,
// which records runs in the log and exits 0.
TEST(VerifyBundleBinary, RunsWithCosignFromThePath) {
  TempDir tmp;
  const std::string bundle = tmp / "bundle";
  writeFile(bundle + "/a.txt", "abc");
  // The " *a.txt" form of a manifest line is accepted as well as the two-space form.
  writeFile(bundle + "/SHA256SUMS", kAbcSum + " *a.txt\n");
  writeFile(bundle + "/SHA256SUMS.sig", "sig\n");
  writeFile(bundle + "/cosign.pub", "key\n");
  const std::vector<std::string> env = {"PATH=" + kFakeCosignDir + ":/usr/bin:/bin", "FAKE_COSIGN_LOG=" + (tmp / "log"),
                                        "FAKE_COSIGN_EXIT=0"};
  const std::string okLines = "checksums: 1 ok, 0 failed\nsignature: cosign verify-blob OK (bundled key - integrity only)\n";

  testsupport::ProcessResult r = RunBinary({"verify-bundle", bundle}, env);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, okLines + "bundle OK\n");
  // The warning goes to stderr, and only its start is checked.
  EXPECT_EQ(r.err.rfind("WARNING: the signature was checked with " + bundle + "/cosign.pub from inside the bundle", 0),
            0u)
      << r.err;

  // This second run records into the same log, so two runs are read back.
  r = RunBinary({"verify-bundle", "-require-key", bundle}, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, okLines + kRequireKeyFail);
  std::vector<CosignRun> runs = readLog(tmp / "log");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].env.back(), "COSIGN_OFFLINE=1");

  // Without cosign on the search path.
  r = RunBinary({"verify-bundle", "-require-signature", bundle}, {"PATH=" + (tmp / "empty")});
  // A missing cosign under -require-signature exits 1 with no warning, since no key was used.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "checksums: 1 ok, 0 failed\nsignature: cosign not installed - NOT VERIFIED\n" + kRequireSignatureFail);
  EXPECT_EQ(r.err, "");
}

TEST(VerifyBundleBinary, MissingManifest) {
  TempDir tmp;
  // An empty environment is enough here. The missing manifest is reported on stderr after the
  // program's name, and nothing reaches stdout.
  testsupport::ProcessResult r = RunBinary({"verify-bundle", tmp.path()}, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tolvin-sovereign: open " + (tmp / "SHA256SUMS") + ": no such file or directory\n");
}

}  // namespace
}  // namespace cli
