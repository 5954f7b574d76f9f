#include "cmd/dispatch.h"

#include <iostream>

#include "buildinfo/buildinfo.h"
#include "build_values.h"
#include "cmd/flags.h"
#include "cmd/handlers.h"
#include "common/format.h"
#include "common/fs.h"

namespace cli {

const char* const kUsageText =
    "usage: tolvin-sovereign <command> [flags]\n"
    "commands: version, check-agent, check-image, check-url, dev-keygen, x25519-keygen, seal, open, verify-bundle";

namespace {
const char kUsageKind = 0;
}

common::Error usageError(common::Error inner) { return common::Error::OfKind(&kUsageKind, std::move(inner)); }
common::Error usageError(std::string message) { return usageError(common::Error::New(std::move(message))); }
bool isUsageError(const common::Error& err) { return err.HasKind(&kUsageKind); }

common::Error dispatch(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                       std::ostream& err) {
  if (args.empty()) return usageError(kUsageText);
  const std::string& cmd = args[0];
  if (cmd == "version" || cmd == "--version" || cmd == "-version") {
    if (args.size() == 3 && (args[1] == "-o" || args[1] == "--o") && args[2] == "json") {
      return buildinfo::WriteVersionRecord(kComponent, build::kVersion, build::kCommit, build::kBuildDate, out);
    }
    out << build::kVersion << "\n";
    out.flush();
    return common::Error();
  }
  FlagSet fs(cmd, err);
  if (cmd == "-h" || cmd == "help" || cmd == "--help") {
    out << kUsageText << "\n";
    out.flush();
    return common::Error();
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  auto parse = [&]() -> common::Error {
    common::Error e = fs.Parse(rest);
    return e ? usageError(e) : e;
  };

  if (cmd == "check-agent") {
    fs.String("agent", "", "Agent CR (YAML or JSON; may also hold its TrustTier) or AgentSpecLite JSON");
    fs.String("o", "text", "output: text|json");
    fs.String("policy", "", "SovereigntyPolicy: the CR (YAML or JSON) or a bare spec (JSON)");
    fs.String("tier", "",
              "TrustTier CR (YAML or JSON) of an Agent CR (default: a TrustTier named spec.tier in the agent file)");
    if (common::Error e = parse()) return e;
    return checkAgent(fs.GetString("policy"), fs.GetString("agent"), fs.GetString("tier"), fs.GetString("o"), out);
  }
  if (cmd == "check-image" || cmd == "check-url") {
    fs.String("policy", "", "SovereigntyPolicy JSON");
    if (common::Error e = parse()) return e;
    return checkList(cmd, fs.GetString("policy"), fs.Args(), out);
  }
  if (cmd == "dev-keygen" || cmd == "x25519-keygen") {
    fs.String("out-dir", ".", "output directory");
    if (common::Error e = parse()) return e;
    const std::string& dir = fs.GetString("out-dir");
    if (common::Error e = common::fs::MkdirAll(dir, 0700)) return e;
    return cmd == "dev-keygen" ? devKeygen(dir, out) : x25519Keygen(dir, out);
  }
  if (cmd == "seal") {
    fs.String("aad", "", "additional authenticated data");
    fs.String("in", "-", "plaintext input file (- = stdin)");
    fs.String("pub", "", "recipient X25519 public key file (base64) or base64 value");
    if (common::Error e = parse()) return e;
    return seal(fs.GetString("pub"), fs.GetString("aad"), fs.GetString("in"), in, out);
  }
  if (cmd == "open") {
    fs.String("aad", "", "additional authenticated data");
    fs.String("in", "-", "envelope JSON input file (- = stdin)");
    fs.String("priv", "", "recipient X25519 private key file (base64)");
    if (common::Error e = parse()) return e;
    return open(fs.GetString("priv"), fs.GetString("aad"), fs.GetString("in"), in, out);
  }
  if (cmd == "verify-bundle") {
    fs.String("certificate-identity", "", "keyless (SHA256SUMS.cosign.bundle): exact signer identity");
    fs.String("certificate-identity-regexp", "",
              "keyless: signer identity regexp (default: the TOLVIN release workflows)");
    fs.String("certificate-oidc-issuer", "", std::string("keyless: OIDC issuer (default ") + build::kDefaultIssuer + ")");
    fs.String("key", "", "cosign public key for SHA256SUMS.sig (default DIR/cosign.pub)");
    fs.Bool("require-key", "fail unless a key-signed bundle is verified with a trusted -key from outside the bundle");
    fs.Bool("require-signature", "fail if the cosign signature cannot be verified");
    fs.String("trusted-root", "", "keyless: Sigstore trusted_root.json for offline (air-gapped) verification");
    if (common::Error e = parse()) return e;
    if (fs.Args().size() != 1) return usageError("verify-bundle DIR");
    sigOpts opts;
    opts.Key = fs.GetString("key");
    opts.Identity = fs.GetString("certificate-identity");
    opts.IdentityRegexp = fs.GetString("certificate-identity-regexp");
    opts.Issuer = fs.GetString("certificate-oidc-issuer");
    opts.TrustedRoot = fs.GetString("trusted-root");
    opts.RequireKey = fs.GetBool("require-key");
    opts.Warn = &err;
    return verifyBundle(fs.Args()[0], fs.GetBool("require-signature"), out, lookPath, opts);
  }
  return usageError(common::Sprintf("unknown command %q\n%s", cmd, kUsageText));
}

int exitStatus(const common::Error& result, std::ostream& err) {
  if (!result) return 0;
  if (isUsageError(result)) {
    err << "tolvin-sovereign: " << result.Message() << "\n";
    err.flush();
    return 2;
  }
  if (result.Is(errReportedViolation)) return 1;
  err << "tolvin-sovereign: " << result.Message() << "\n";
  err.flush();
  return 1;
}

}  // namespace cli
