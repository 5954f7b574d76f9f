// File creation of the key-generation commands.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace cli {

// Creates `path` exclusively (nothing, not even a link, may exist there) with
// permission bits `perm` and writes `data`. A write failure leaves the partly
// written file in place and is returned; otherwise the result of the close.
common::Error writeExcl(const std::string& path, std::string_view data, unsigned perm);

}  // namespace cli
