#include "cmd/handlers.h"

namespace cli {

common::Error checkAgent(const std::string&, const std::string&, const std::string&, const std::string&,
                         std::ostream&) {
  return common::Error::New("check-agent: not available in this build");
}

}  // namespace cli
