/*
 * Picks the signature material in a bundle directory, runs cosign verify-blob on the manifest,
 * writes exactly one "signature:" line and then applies the require rules, adding each failure to
 * the caller's counter. inDir decides whether the verifying key lies inside the bundle. A key
 * inside the bundle turns a successful check into "integrity only", with a warning, and fails
 * -require-key.
 */
#include "cmd/signature.h"

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "build_values.h"
#include "common/fs.h"
#include "common/process.h"
#include "common/text.h"

namespace cli {

// Whether `path` lies inside `dir` (the directory itself included), decided
// lexically on the absolute forms. A path that cannot be made absolute counts
// as inside, so that it is never trusted as an outside key.
bool inDir(const std::string& dir, const std::string& path) {
  // Both sides are made absolute, so a relative key path and an absolute directory can still be
  // compared.
  common::Result<std::string> absDir = common::fs::Abs(dir);
  common::Result<std::string> absPath = common::fs::Abs(path);
  // Counting an unresolvable path as inside makes -require-key fail for it and marks any success
  // as integrity only.
  if (!absDir.ok() || !absPath.ok()) return true;
  common::Result<std::string> rel = common::fs::Rel(absDir.value, absPath.value);
  // If no relative path can be formed between the two, the key is treated as outside.
  if (!rel.ok()) return false;
  // Examples: dir /b with /b/cosign.pub gives "cosign.pub", which is inside; /b itself gives ".",
  // also inside; /x/k gives "../x/k", which is outside. A name such as "..k" is not matched,
  // because only ".." or a "../" prefix counts.
  return !(rel.value == ".." || rel.value.starts_with("../"));
}

void verifySignature(const std::string& dir, const std::string& manifest, bool requireSignature, std::ostream& out,
                     const FindExecutableFunc& look, const sigOpts& opts, int* failed) {
  const std::string sigPath = common::fs::Join(dir, "SHA256SUMS.sig");
  const std::string keylessBundle = common::fs::Join(dir, "SHA256SUMS.cosign.bundle");
  const std::string keyBundle = common::fs::Join(dir, "SHA256SUMS.key.bundle");
  // An explicit -key replaces the bundled default cosign.pub.
  const std::string keyPath = opts.Key.empty() ? common::fs::Join(dir, "cosign.pub") : opts.Key;
  const bool keyInside = inDir(dir, keyPath);
  // The lookup runs before any material check, so cosign is always looked up once, even when the
  // bundle holds no signature.
  common::Result<std::string> cosign = look ? look("cosign") : common::process::FindExecutable("cosign");
  const bool useKeyBundle = common::fs::Exists(keyBundle);
  // When both exist, the key bundle takes precedence over SHA256SUMS.sig.
  const std::string sigFile = useKeyBundle ? keyBundle : sigPath;
  const bool haveSig = common::fs::Exists(sigFile);
  const bool haveKeyless = common::fs::Exists(keylessBundle);
  const bool haveKey = common::fs::Exists(keyPath);
  // Keyless mode is chosen only when no key signature is present; a .sig or key bundle beside a
  // cosign bundle selects key mode.
  const bool keyless = haveKeyless && !haveSig;

  bool verified = false;
  // The order of this chain sets which reason is reported: missing material comes before missing
  // cosign, which comes before a missing key.
  if (!haveSig && !haveKeyless) {
    out << "signature: neither SHA256SUMS.sig, SHA256SUMS.key.bundle nor SHA256SUMS.cosign.bundle present - "
           "NOT VERIFIED\n";
  } else if (!cosign.ok()) {
    out << "signature: cosign not installed - NOT VERIFIED\n";
  } else if (keyless || haveKey) {
    std::vector<std::string> args;
    std::vector<std::string> env = common::process::Environment();
    if (keyless) {
      args = {"verify-blob", "--bundle", keylessBundle};
      // An exact identity takes precedence over any regexp; the build defaults fill in the regexp
      // and issuer when they are not given.
      if (!opts.Identity.empty()) {
        args.insert(args.end(), {"--certificate-identity", opts.Identity});
      } else {
        args.insert(args.end(), {"--certificate-identity-regexp",
                                 opts.IdentityRegexp.empty() ? build::kDefaultIdentityRegexp : opts.IdentityRegexp});
      }
      args.insert(args.end(), {"--certificate-oidc-issuer", opts.Issuer.empty() ? build::kDefaultIssuer : opts.Issuer});
      if (!opts.TrustedRoot.empty()) args.insert(args.end(), {"--trusted-root", opts.TrustedRoot});
      args.push_back(manifest);
    } else {
      // Key mode skips the transparency log and runs cosign with COSIGN_OFFLINE=1 set as the last
      // environment entry.
      args = {"verify-blob", "--key", keyPath, useKeyBundle ? "--bundle" : "--signature", sigFile,
              "--insecure-ignore-tlog=true", manifest};
      env = common::process::WithEntryLast(std::move(env), "COSIGN_OFFLINE=1");
    }
    // Flushed so that the lines already written reach `out` before the child process runs.
    out.flush();
    common::process::RunResult res = common::process::Run(cosign.value, args, env);
    if (res.Succeeded()) {
      std::string mode;
      if (keyless) {
        mode = "keyless bundle";
      } else if (keyInside) {
        // Warnings go to std::cerr unless a Warn stream was supplied.
        std::ostream& warn = opts.Warn != nullptr ? *opts.Warn : std::cerr;
        warn << "WARNING: the signature was checked with " << keyPath
             << " from inside the bundle: this proves the bundle is intact, not who made it; pass -key with a "
                "trusted key obtained separately\n";
        warn.flush();
        mode = "bundled key - integrity only";
      } else {
        mode = "key";
      }
      out << "signature: cosign verify-blob OK (" << mode << ")\n";
      verified = true;
    } else {
      out << "signature: cosign verify-blob FAILED: " << common::TrimWhiteSpace(res.output) << "\n";
      ++*failed;
    }
  } else {
    out << "signature: key " << keyPath << " not found - NOT VERIFIED\n";
  }

  // This applies to every unverified outcome, so a failed cosign run under --require-signature
  // counts two failures.
  if (requireSignature && !verified) {
    out << "FAIL  signature required (--require-signature)\n";
    ++*failed;
  }
  // Keyless runs are exempt. Otherwise, a bundled key fails this rule even when cosign verified
  // with it.
  if (opts.RequireKey && !keyless && (!verified || keyInside)) {
    out << "FAIL  a trusted signing key from outside the bundle is required (--require-key; pass --key)\n";
    ++*failed;
  }
}

}  // namespace cli
