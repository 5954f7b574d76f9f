// Runs the command dispatcher in-process with the given standard input and
// captured output streams, as the tool's main does.
#pragma once

#include <ios>
#include <string>
#include <vector>

namespace testsupport {

struct Outcome {
  int status = -1;  // the exit status the tool would end with
  std::string out, err;
  std::streampos stdinPos;  // how far standard input was read
};

Outcome RunDispatch(const std::vector<std::string>& args, const std::string& stdinText = "");

}  // namespace testsupport
