#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cmd/dispatch.h"

int main(int argc, char** argv) {
  // A closed output pipe is reported as a failed write, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  common::Error result = cli::dispatch(args, std::cin, std::cout, std::cerr);
  std::cout.flush();
  return cli::exitStatus(result, std::cerr);
}
