/*
 * Runs the tool as a child process. Its environment is this process's environment, with each extra
 * entry replacing any inherited entry of the same name. It is spawned with standard input from
 * /dev/null and its two output streams written to files in a scratch directory. After the child
 * ends, both files are read back whole into the result.
 */
#include "support/binary.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/fd.h"
#include "support/scratch.h"

extern char** environ;

namespace testsupport {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The part before the first '='. An entry without '=' is wholly its name, because find returns
// npos and substr then takes the whole string.
std::string envName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

const char* binaryPath() {
  const char* binary = std::getenv("TOLVIN_BINARY");
  return binary != nullptr ? binary : TOLVIN_BUILT_BINARY;
}

}  // namespace

ProcessResult RunBinary(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
  ProcessResult r;
  const char* binary = binaryPath();
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = false;
    // An inherited entry is dropped when any extra entry has its name, so the appended extra entry
    // takes its place. For example, {"HOME=/x"} removes the inherited HOME.
    for (const std::string& x : extraEnv) replaced = replaced || envName(entry) == envName(x);
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  // argv[0] is the binary path. Every pointer points into args or env, which stay alive past
  // posix_spawn.
  std::vector<char*> argv{const_cast<char*>(binary)}, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  // The streams go to files of this run's own, so that runs side by side
  // never share them and neither stream can fill a pipe and stall.
  ScratchDir dir;
  const std::string outPath = dir / "stdout", errPath = dir / "stderr";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid;
  int rc = posix_spawn(&pid, binary, &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    ADD_FAILURE() << "cannot run " << binary << ": " << std::strerror(rc);
    return r;
  }
  int status = 0;
  // waitpid is retried when a signal interrupts it.
  common::RetryInterrupted([&] { return ::waitpid(pid, &status, 0); });
  // A child that did not exit normally, such as one killed by a signal, leaves status -1.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(outPath);
  r.err = slurp(errPath);
  return r;
}

}  // namespace testsupport
