/*
 * Picks a command by matching the first argument against a fixed table of names and aliases. It
 * then builds a FlagSet that reports to the error stream and bundles the remaining words and
 * streams into an Invocation for that command's handler. Each handler defines its own flags,
 * parses the words and calls the command function. exitStatus maps the result to 0, 1 or 2 and
 * prints a prefixed report, except for violations the command has already written out. The table's
 * order is also the order of the usage text.
 */
#include "cmd/dispatch.h"

#include <iostream>
#include <string_view>
#include <vector>

#include "buildinfo/buildinfo.h"
#include "build_values.h"
#include "cmd/flags.h"
#include "cmd/handlers.h"
#include "common/format.h"
#include "common/fs.h"

namespace cli {

namespace {

// One command's run: its word, its flag set (no flags defined yet), the
// arguments after the word and the process's streams.
struct Invocation {
  // Every field is a reference to dispatch's locals or arguments, so an Invocation must not
  // outlive that call.
  const std::string& cmd;
  FlagSet& fs;
  const std::vector<std::string>& rest;
  std::istream& in;
  std::ostream& out;
  std::ostream& err;

  // Parses `rest` by the flags defined so far; a failure is a usage error.
  common::Error Parse() {
    common::Error e = fs.Parse(rest);
    // Wrapping any parse failure as a usage error makes exitStatus return 2 for it.
    return e ? usageError(e) : e;
  }
};

// No flags are parsed here. Only exactly "-o json" or "--o json" selects the JSON record;
// "-o=json", "-o yaml" or extra words all fall back to the plain version line.
common::Error runVersion(Invocation& c) {
  const std::vector<std::string>& a = c.rest;
  if (a.size() == 2 && (a[0] == "-o" || a[0] == "--o") && a[1] == "json") {
    return buildinfo::WriteVersionRecord(kComponent, build::kVersion, build::kCommit, build::kBuildDate, c.out);
  }
  c.out << build::kVersion << "\n";
  c.out.flush();
  return common::Error();
}

common::Error runCheckAgent(Invocation& c) {
  c.fs.String("agent", "", "Agent CR (YAML or JSON; may also hold its TrustTier) or AgentSpecLite JSON");
  c.fs.String("o", "text", "output: text|json");
  c.fs.String("policy", "", "SovereigntyPolicy: the CR (YAML or JSON) or a bare spec (JSON)");
  c.fs.String("tier", "",
              "TrustTier CR (YAML or JSON) of an Agent CR (default: a TrustTier named spec.tier in the agent file)");
  // Only after Parse do the flags hold the given values; reading them earlier would give the
  // defaults.
  if (common::Error e = c.Parse()) return e;
  return checkAgent(c.fs.GetString("policy"), c.fs.GetString("agent"), c.fs.GetString("tier"), c.fs.GetString("o"),
                    c.out, c.err);
}

// check-image and check-url share this handler; passing the command word lets checkList pick the
// checker and put the word in its usage message.
common::Error runCheckList(Invocation& c) {
  c.fs.String("policy", "", "SovereigntyPolicy JSON");
  if (common::Error e = c.Parse()) return e;
  return checkList(c.cmd, c.fs.GetString("policy"), c.fs.Args(), c.out);
}

common::Error runKeygen(Invocation& c) {
  c.fs.String("out-dir", ".", "output directory");
  if (common::Error e = c.Parse()) return e;
  const std::string& dir = c.fs.GetString("out-dir");
  // The output directory and its parents are made with mode 0700 before any key is generated, so a
  // failure here leaves no keys behind.
  if (common::Error e = common::fs::MakeDirectories(dir, 0700)) return e;
  return c.cmd == "dev-keygen" ? devKeygen(dir, c.out) : x25519Keygen(dir, c.out);
}

common::Error runSeal(Invocation& c) {
  c.fs.String("aad", "", "additional authenticated data");
  // The default "-" reads from c.in.
  c.fs.String("in", "-", "plaintext input file (- = stdin)");
  c.fs.String("pub", "", "recipient X25519 public key file (base64) or base64 value");
  if (common::Error e = c.Parse()) return e;
  return seal(c.fs.GetString("pub"), c.fs.GetString("aad"), c.fs.GetString("in"), c.in, c.out);
}

common::Error runOpen(Invocation& c) {
  c.fs.String("aad", "", "additional authenticated data");
  c.fs.String("in", "-", "envelope JSON input file (- = stdin)");
  c.fs.String("priv", "", "recipient X25519 private key file (base64)");
  if (common::Error e = c.Parse()) return e;
  return open(c.fs.GetString("priv"), c.fs.GetString("aad"), c.fs.GetString("in"), c.in, c.out);
}

common::Error runVerifyBundle(Invocation& c) {
  FlagSet& fs = c.fs;
  fs.String("certificate-identity", "", "keyless (SHA256SUMS.cosign.bundle): exact signer identity");
  fs.String("certificate-identity-regexp", "",
            "keyless: signer identity regexp (default: the TOLVIN release workflows)");
  fs.String("certificate-oidc-issuer", "", std::string("keyless: OIDC issuer (default ") + build::kDefaultIssuer + ")");
  fs.String("key", "", "cosign public key for SHA256SUMS.sig (default DIR/cosign.pub)");
  fs.Bool("require-key", "fail unless a key-signed bundle is verified with a trusted -key from outside the bundle");
  fs.Bool("require-signature", "fail if the cosign signature cannot be verified");
  fs.String("trusted-root", "", "keyless: Sigstore trusted_root.json for offline (air-gapped) verification");
  if (common::Error e = c.Parse()) return e;
  // The directory count is checked after Parse, so a flag error is reported first and a boolean
  // flag's stray value counts as a second argument.
  if (fs.Args().size() != 1) return usageError("verify-bundle DIR");
  sigOpts opts;
  opts.Key = fs.GetString("key");
  opts.Identity = fs.GetString("certificate-identity");
  opts.IdentityRegexp = fs.GetString("certificate-identity-regexp");
  opts.Issuer = fs.GetString("certificate-oidc-issuer");
  opts.TrustedRoot = fs.GetString("trusted-root");
  opts.RequireKey = fs.GetBool("require-key");
  // Warnings go to the error stream through a pointer held only for this call.
  opts.Warn = &c.err;
  return verifyBundle(fs.Args()[0], fs.GetBool("require-signature"), c.out, findExecutable, opts);
}

struct Command {
  std::string_view name;                   // the word listed in the usage text
  std::vector<std::string_view> aliases;   // other words for it, not listed
  // The handler run for this word; it receives the Invocation built by dispatch.
  common::Error (*run)(Invocation&);
};

// The commands, in the order the usage text lists them.
const std::vector<Command>& commands() {
  // Built once on first use; findCommand hands out pointers into it that stay valid for the rest
  // of the process.
  static const std::vector<Command> table = {
      {"version", {"--version", "-version"}, runVersion},
      {"check-agent", {}, runCheckAgent},
      {"check-image", {}, runCheckList},
      {"check-url", {}, runCheckList},
      {"dev-keygen", {}, runKeygen},
      {"x25519-keygen", {}, runKeygen},
      {"seal", {}, runSeal},
      {"open", {}, runOpen},
      {"verify-bundle", {}, runVerifyBundle},
  };
  return table;
}

// A linear, case-sensitive search of names and then aliases; for example "Check-Agent" finds
// nothing and yields nullptr.
const Command* findCommand(const std::string& word) {
  for (const Command& c : commands()) {
    if (c.name == word) return &c;
    for (std::string_view alias : c.aliases) {
      if (alias == word) return &c;
    }
  }
  return nullptr;
}

}  // namespace

const std::string& usageText() {
  static const std::string text = [] {
    std::string t = "usage: tolvin-sovereign <command> [flags]\ncommands: ";
    for (const Command& c : commands()) {
      // A separator goes before every entry except the first, found by comparing addresses.
      if (&c != &commands().front()) t += ", ";
      t += c.name;
    }
    return t;
  }();
  return text;
}


common::Error dispatch(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                       std::ostream& err) {
  // No arguments gives the usage text as a usage error, so status 2 with the prefix.
  if (args.empty()) return usageError(usageText());
  const std::string& cmd = args[0];
  // Help words are recognised only as the first argument, and any words after them are ignored;
  // "-help" and "--h" are not among them.
  if (cmd == "-h" || cmd == "help" || cmd == "--help") {
    out << usageText() << "\n";
    out.flush();
    return common::Error();
  }
  const Command* command = findCommand(cmd);
  // %q quotes the word and escapes control characters such as a tab.
  if (command == nullptr) return usageError(common::Sprintf("unknown command %q\n%s", cmd, usageText()));
  FlagSet fs(cmd, err);
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  Invocation run{cmd, fs, rest, in, out, err};
  return command->run(run);
}

int exitStatus(const common::Error& result, std::ostream& err) {
  if (!result) return 0;
  const bool usage = isUsageError(result);
  // A violation has already been written to out by the command, so it gets status 1 with no
  // message; checking usage first keeps a usage error that also wraps a violation reported with
  // status 2.
  if (!usage && result.Is(errReportedViolation)) return 1;
  err << kDiagnosticPrefix << result.Message() << "\n";
  err.flush();
  return usage ? 2 : 1;
}

}  // namespace cli
