// verify-bundle: checks a release bundle directory. Every entry of the
// SHA256SUMS manifest is hashed and compared with the file it names, then the
// manifest's signature is checked by running cosign verify-blob. Both steps add
// to one failure count that decides the result.
#include <ostream>
#include <string>

#include "cmd/handlers.h"
#include "cmd/manifest.h"
#include "cmd/signature.h"
#include "common/fs.h"

namespace cli {

common::Error verifyBundle(const std::string& dir, bool requireSignature, std::ostream& out,
                           const FindExecutableFunc& look, const sigOpts& opts) {
  common::Result<int> failed = checkManifest(dir, out);
  if (!failed.ok()) {
    out.flush();
    return failed.err;
  }
  verifySignature(dir, common::fs::Join(dir, kManifestName), requireSignature, out, look, opts, &failed.value);
  if (failed.value > 0) {
    out.flush();
    return errReportedViolation;
  }
  out << "bundle OK\n";
  out.flush();
  return common::Error();
}

}  // namespace cli
