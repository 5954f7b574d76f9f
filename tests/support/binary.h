// Runs the built tool as a child process, as scripts do: standard input from
// /dev/null, both output streams captured whole, the exit status returned.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
  int status = -1;  // the exit status; -1 when it did not run or exit normally
  std::string out, err;
};

// Runs the tool (TOLVIN_BINARY when set, else the tool of the build tree the
// tests were built in) with `args` in this process's environment plus
// `extraEnv` ("NAME=value"; an entry replaces one of the same name).
ProcessResult RunBinary(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {});

}  // namespace testsupport
