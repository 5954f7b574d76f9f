#include "cmd/handlers.h"

namespace cli {

common::Error checkList(const std::string& command, const std::string&, const std::vector<std::string>&,
                        std::ostream&) {
  return common::Error::New(command + ": not available in this build");
}

}  // namespace cli
