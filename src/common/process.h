// Running other programs: finding them on the search path, and running one
// to its end with its output collected.
#pragma once

#include <string>
#include <vector>

#include "common/error.h"

namespace common::process {

// The outcome of running a child process.
struct RunResult {
  bool started = false;
  int exitStatus = -1;   // the child's exit status; -1 when it did not exit normally
  std::string output;    // standard output and standard error, in the order written

  bool Succeeded() const { return started && exitStatus == 0; }
};

// Runs `program` (a path) with `args` and the environment `env` ("NAME=value"
// entries), standard input empty, standard output and standard error
// collected together. The child starts with no blocked signals and the
// default SIGPIPE action. Waits for the child without a time limit.
RunResult Run(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env);

// This process's environment as a list of "NAME=value" entries.
std::vector<std::string> Environment();

// `env` with `entry` ("NAME=value") set last: earlier entries of the same name
// are dropped so that the value holds whichever occurrence the child reads.
std::vector<std::string> WithEntryLast(std::vector<std::string> env, const std::string& entry);

// Finds an executable: a name with a "/" is checked as it is; any other name
// is searched in the directories of $PATH, an empty entry meaning the current
// directory. A program found through a relative entry is refused.
// Errors read "program \"name\": reason".
Result<std::string> FindExecutable(const std::string& name);

}  // namespace common::process
