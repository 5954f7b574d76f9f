// The command handlers and the errors that steer the exit status.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/process.h"

namespace cli {

// `usageError` wraps a command-line misuse; it alone leads to exit status 2.
// Its message is the wrapped error's message.
common::Error usageError(common::Error inner);
common::Error usageError(std::string message);
bool isUsageError(const common::Error& err);

// The prefix of the tool's own lines on standard error: the error that ends
// a run, and a handler's warnings.
inline constexpr const char* kDiagnosticPrefix = "tolvin-sovereign: ";

// `errReportedViolation`: the verdict or failure lines are already on
// standard output; the tool ends with status 1 and prints nothing more.
inline const common::Error errReportedViolation = common::Error::New("violation");

// check-agent. `warn` receives the warning of a tier that was not found
// under a policy that constrains jurisdictions (standard error).
common::Error checkAgent(const std::string& policyPath, const std::string& agentPath,
                         const std::string& tierPath, const std::string& format, std::ostream& out,
                         std::ostream& warn);

// check-image and check-url: `command` is the command word.
common::Error checkList(const std::string& command, const std::string& policyPath,
                        const std::vector<std::string>& items, std::ostream& out);

// seal and open.
common::Error seal(const std::string& pub, const std::string& aad, const std::string& in, std::istream& stdinStream,
                   std::ostream& out);
common::Error open(const std::string& priv, const std::string& aad, const std::string& in, std::istream& stdinStream,
                   std::ostream& out);

// dev-keygen and x25519-keygen; the dispatcher has created `outDir`.
common::Error devKeygen(const std::string& outDir, std::ostream& out);
common::Error x25519Keygen(const std::string& outDir, std::ostream& out);

// verify-bundle: signature options.
struct sigOpts {
  std::string Key;
  std::string Identity;
  std::string IdentityRegexp;
  std::string Issuer;
  std::string TrustedRoot;
  bool RequireKey = false;
  std::ostream* Warn = nullptr;  // where the bundled-key warning goes; standard error when null
};

// Finds an executable by name on the search path: its path, or an error when
// it is not installed. The tool itself searches with common::process::FindExecutable.
using FindExecutableFunc = std::function<common::Result<std::string>(const std::string& name)>;
inline constexpr auto* findExecutable = &common::process::FindExecutable;

common::Error verifyBundle(const std::string& dir, bool requireSignature, std::ostream& out,
                           const FindExecutableFunc& findExecutable, const sigOpts& opts);

}  // namespace cli
