#include "common/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/fd.h"
#include "common/format.h"
#include "common/fs.h"
#include "common/text.h"

extern char** environ;

namespace common::process {

namespace {

// Moves a descriptor above the standard ones so that redirecting 0, 1 and 2
// in the child can never clobber it.
Fd aboveStdio(int fd) {
  Fd owned(fd);
  if (fd < 0 || fd > 2) return owned;
  return Fd(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

// Whether a regular file at `path` may be executed by this process.
Error checkExecutable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fs::FileError("stat", path, errno);
  if (S_ISDIR(st.st_mode)) return Error::New("is a directory");
  if (!S_ISREG(st.st_mode)) return Error::New("not a regular file");
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return Error::New("permission denied");
  return Error();
}

std::vector<char*> nullTerminated(const std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (const std::string& s : items) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

RunResult Run(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env) {
  RunResult res;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return res;
  Fd readFd = aboveStdio(fds[0]);
  Fd writeFd = aboveStdio(fds[1]);
  if (!readFd.Valid() || !writeFd.Valid()) return res;

  std::vector<std::string> argStrings;
  argStrings.reserve(args.size() + 1);
  argStrings.push_back(program);
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv = nullTerminated(argStrings);
  std::vector<char*> envp = nullTerminated(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeFd.Get(), 1);
  posix_spawn_file_actions_adddup2(&actions, writeFd.Get(), 2);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  writeFd.Close();  // the child holds its own copies; end of file comes when it ends
  if (rc != 0) return res;
  res.started = true;

  char buf[8192];
  while (true) {
    ssize_t n = RetryInterrupted([&] { return ::read(readFd.Get(), buf, sizeof buf); });
    if (n <= 0) break;
    res.output.append(buf, static_cast<std::size_t>(n));
  }
  readFd.Close();
  int status = 0;
  pid_t w = RetryInterrupted([&] { return ::waitpid(pid, &status, 0); });
  if (w == pid && WIFEXITED(status)) res.exitStatus = WEXITSTATUS(status);
  return res;
}

std::vector<std::string> Environment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

std::vector<std::string> WithEntryLast(std::vector<std::string> env, const std::string& entry) {
  std::string prefix = entry.substr(0, entry.find('=') + 1);
  std::erase_if(env, [&](const std::string& e) { return e.starts_with(prefix); });
  env.push_back(entry);
  return env;
}

Result<std::string> FindExecutable(const std::string& name) {
  auto fail = [&](const std::string& reason) { return Error::New("program " + Quote(name) + ": " + reason); };
  if (name.find('/') != std::string::npos) {
    if (Error e = checkExecutable(name)) return fail(e.Message());
    return name;
  }
  const char* pathEnv = std::getenv("PATH");
  if (pathEnv != nullptr && *pathEnv != '\0') {
    for (const std::string& element : Split(pathEnv, ":")) {
      std::string candidate = fs::Join(element.empty() ? "." : element, name);
      if (checkExecutable(candidate)) continue;
      // A program found through a relative search-path entry would run
      // whatever the current directory holds under that name.
      if (!fs::IsAbs(candidate)) return fail("found only through a relative entry of $PATH, which is refused");
      return candidate;
    }
  }
  return fail("not found in the directories of $PATH");
}

}  // namespace common::process
