// The error kind of a command-line misuse, which the dispatcher and every
// handler return and main turns into exit status 2.
#include <string>
#include <utility>

#include "cmd/handlers.h"

namespace cli {
namespace {

// Identifies usage errors by its address.
const char kUsageKind = 0;

}  // namespace

common::Error usageError(common::Error inner) { return common::Error::OfKind(&kUsageKind, std::move(inner)); }
common::Error usageError(std::string message) { return usageError(common::Error::New(std::move(message))); }
bool isUsageError(const common::Error& err) { return err.HasKind(&kUsageKind); }

}  // namespace cli
