#include "cmd/handlers.h"

namespace cli {

common::Result<std::string> lookPath(const std::string& name) {
  return common::Error::New(name + ": executable file not found in $PATH");
}

common::Error verifyBundle(const std::string&, bool, std::ostream&, const LookPathFunc&, const sigOpts&) {
  return common::Error::New("verify-bundle: not available in this build");
}

}  // namespace cli
