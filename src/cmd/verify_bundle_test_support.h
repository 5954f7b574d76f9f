// Scaffolding of the verify-bundle tests: digests of known contents, the
// stand-in cosign and the runs it records, the fixed failure lines, an
// in-process run of the handler, and a bundle for the signature step.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "cmd/handlers.h"
#include "cmd/manifest.h"
#include "cmd/signature.h"
#include "common/format.h"
#include "support/env.h"
#include "support/scratch.h"

namespace cli::bundletest {

inline const std::string kFakeCosignDir = std::string(TOLVIN_SOURCE_DIR) + "/tests/fake-cosign";
inline const std::string kFakeCosign = kFakeCosignDir + "/cosign";

// Digests of well-known contents.
inline const std::string kAbcSum = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";    // "abc"
inline const std::string kEmptySum = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";  // ""

// The digest of `content` as a manifest lists it, computed apart from the
// code under test.
inline std::string sha256Hex(const std::string& content) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), md);
  return common::HexLower(std::string_view(reinterpret_cast<const char*>(md), sizeof md));
}

inline const std::string kNoMaterial =
    "signature: neither SHA256SUMS.sig, SHA256SUMS.key.bundle nor SHA256SUMS.cosign.bundle present - NOT VERIFIED\n";
inline const std::string kRequireSignatureFail = "FAIL  signature required (--require-signature)\n";
inline const std::string kRequireKeyFail =
    "FAIL  a trusted signing key from outside the bundle is required (--require-key; pass --key)\n";

// A fresh directory removed with everything in it at the end of the test.
using TempDir = testsupport::ScratchDir;
using testsupport::ScopedEnv;

inline void writeFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << content;
  ASSERT_TRUE(f.good()) << path;
}

inline std::string currentDir() { return std::filesystem::current_path().string(); }

struct RunOutput {
  common::Error err;
  std::string out;
  std::string warn;
  std::vector<std::string> lookups;  // names given to the executable lookup
};

// Runs verifyBundle in-process; the lookup finds the stand-in cosign unless
// `cosignMissing`.
inline RunOutput runVerify(const std::string& dir, bool requireSignature, sigOpts opts = {}, bool cosignMissing = false) {
  RunOutput r;
  std::ostringstream out, warn;
  opts.Warn = &warn;
  FindExecutableFunc look = [&](const std::string& name) -> common::Result<std::string> {
    r.lookups.push_back(name);
    if (cosignMissing) return common::Error::New("program \"cosign\": not found in the directories of $PATH");
    return kFakeCosign;
  };
  r.err = verifyBundle(dir, requireSignature, out, look, opts);
  r.out = out.str();
  r.warn = warn.str();
  return r;
}

struct CosignRun {
  std::vector<std::string> args;
  std::vector<std::string> env;
};

// Reads the runs recorded by the stand-in cosign.
inline std::vector<CosignRun> readLog(const std::string& path) {
  std::vector<CosignRun> runs;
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
  std::vector<CosignRun> runs() const { return readLog(log_); }

  TempDir tmp_;
  std::string bundle_;
  std::string log_;
  ScopedEnv logEnv_, offline_, exit_, stdout_, stderr_, stdout2_;
};

// The checksum line of that bundle.
inline const std::string kChecksumsOK = "checksums: 1 ok, 0 failed\n";

}  // namespace cli::bundletest
