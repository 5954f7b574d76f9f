#include "cmd/handlers.h"

namespace cli {

common::Error seal(const std::string&, const std::string&, const std::string&, std::istream&, std::ostream&) {
  return common::Error::New("seal: not available in this build");
}

common::Error open(const std::string&, const std::string&, const std::string&, std::istream&, std::ostream&) {
  return common::Error::New("open: not available in this build");
}

}  // namespace cli
