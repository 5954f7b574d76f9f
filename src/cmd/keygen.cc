#include "cmd/handlers.h"

namespace cli {

common::Error devKeygen(const std::string&, std::ostream&) {
  return common::Error::New("dev-keygen: not available in this build");
}

common::Error x25519Keygen(const std::string&, std::ostream&) {
  return common::Error::New("x25519-keygen: not available in this build");
}

}  // namespace cli
