/*
 * Runs cli::dispatch in-process over string streams, returning the exit status, both outputs and
 * how much input was read.
 */
#include "support/dispatch.h"

#include <sstream>

#include "cmd/dispatch.h"

namespace testsupport {

Outcome RunDispatch(const std::vector<std::string>& args, const std::string& stdinText) {
  std::istringstream in(stdinText);
  std::ostringstream out, err;
  common::Error e = cli::dispatch(args, in, out, err);
  Outcome r;
  r.status = cli::exitStatus(e, err);
  r.out = out.str();
  r.err = err.str();
  // Reading to the end sets failure flags, which make tellg return -1.
  in.clear();
  r.stdinPos = in.tellg();
  return r;
}

}  // namespace testsupport
