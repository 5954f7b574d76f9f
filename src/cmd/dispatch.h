// The command dispatcher: picks the command by the first argument, parses
// its flags and runs its handler with the streams it is given.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "common/error.h"

namespace cli {

// The fixed two-line usage text (no final line feed): the usage line and the
// list of commands.
const std::string& usageText();
// The component under which the version record describes this tool.
inline constexpr const char* kComponent = "sovereign";

common::Error dispatch(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                       std::ostream& err);

// The exit status for a dispatch result; writes the error report to `err`
// where one is due.
int exitStatus(const common::Error& result, std::ostream& err);

}  // namespace cli
