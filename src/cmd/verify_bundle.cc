// verify-bundle: checks a release bundle directory. Every entry of the
// SHA256SUMS manifest is hashed and compared with the file it names, then the
// manifest's signature is checked by running cosign verify-blob. Both steps add
// to one failure count that decides the result.

#include <fcntl.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "build_values.h"
#include "cmd/handlers.h"
#include "cmd/verify_bundle.h"
#include "common/format.h"
#include "common/fs.h"
#include "common/text.h"

extern char** environ;

namespace cli {

namespace {

constexpr const char* kManifestName = "SHA256SUMS";
// The longest manifest line accepted, in bytes before its line feed.
constexpr std::size_t kMaxLineBytes = 65535;
// Read size for hashing: large reads keep the system-call count low on big files.
constexpr std::size_t kHashBufferBytes = std::size_t{1} << 20;

// Closes a file descriptor when it goes out of scope.
class fdCloser {
 public:
  explicit fdCloser(int fd) : fd_(fd) {}
  fdCloser(const fdCloser&) = delete;
  fdCloser& operator=(const fdCloser&) = delete;
  ~fdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opens a file for reading without blocking on a FIFO that has no writer.
int openForReading(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Reads the manifest line by line with a bounded buffer: a line of more than
// kMaxLineBytes before its line feed is an error, so memory stays bounded
// whatever the file holds.
class lineReader {
 public:
  lineReader(int fd, std::string path) : fd_(fd), path_(std::move(path)), buf_(kMaxLineBytes * 2 + 2) {}

  // The next line without its line feed (and without a carriage return just
  // before it). False at the end of the file or on error (see err()).
  bool Next(std::string_view* line) {
    while (true) {
      std::string_view pending(buf_.data() + start_, end_ - start_);
      std::size_t lf = pending.find('\n');
      if (lf != std::string_view::npos) {
        ++lineno_;
        if (lf > kMaxLineBytes) return tooLong();
        *line = dropCR(pending.substr(0, lf));
        start_ += lf + 1;
        return true;
      }
      if (pending.size() > kMaxLineBytes) {
        ++lineno_;
        return tooLong();
      }
      if (eof_) {
        if (pending.empty()) return false;
        ++lineno_;
        *line = dropCR(pending);
        start_ = end_;
        return true;
      }
      fill();
      if (err_) return false;
    }
  }

  const common::Error& err() const { return err_; }
  // The number of the line last returned, counting from 1.
  std::int64_t Line() const { return lineno_; }

 private:
  static std::string_view dropCR(std::string_view s) {
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    return s;
  }

  bool tooLong() {
    err_ = common::Errorf("read %s: line %d is longer than %d bytes", path_, lineno_, kMaxLineBytes);
    return false;
  }

  void fill() {
    if (start_ > 0) {
      std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    while (true) {
      ssize_t n = ::read(fd_, buf_.data() + end_, buf_.size() - end_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        err_ = common::fs::PathError("read", path_, errno);
        return;
      }
      if (n == 0) eof_ = true;
      end_ += static_cast<std::size_t>(n);
      return;
    }
  }

  int fd_;
  std::string path_;
  std::vector<char> buf_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  std::int64_t lineno_ = 0;
  common::Error err_;
};

struct manifestEntry {
  std::string checksum;
  std::string name;
};

// Splits a trimmed manifest line into checksum and name: the checksum is the
// text before the first space, the name what follows with its leading spaces
// and then one "*" (the binary-mode marker) removed. False when the line has
// no space, the checksum is not 64 bytes long, or the name is empty.
bool splitEntry(std::string_view line, manifestEntry* e) {
  std::size_t sp = line.find(' ');
  if (sp == std::string_view::npos) return false;
  std::string_view sum = line.substr(0, sp);
  std::string_view name = line.substr(sp + 1);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  if (!name.empty() && name.front() == '*') name.remove_prefix(1);
  if (sum.size() != 64 || name.empty()) return false;
  e->checksum = std::string(sum);
  e->name = std::string(name);
  return true;
}

// Whether a cleaned relative path leads outside the directory it is relative to.
bool escapes(const std::string& cleaned) {
  return common::fs::IsAbs(cleaned) || cleaned == ".." || common::HasPrefix(cleaned, "../");
}

// The outcome of running a child process.
struct runResult {
  bool started = false;
  bool success = false;  // exited with status 0
  std::string output;     // standard output and standard error, in the order written
};

// Moves a descriptor above the standard ones so that redirecting 0, 1 and 2
// in the child can never clobber it.
int aboveStdio(int fd) {
  if (fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

// Runs `program` with `args` and the environment `env`, standard input empty,
// standard output and standard error collected together through one pipe.
// Waits for the child without a time limit.
runResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env) {
  runResult res;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return res;
  int readFd = aboveStdio(fds[0]);
  int writeFd = aboveStdio(fds[1]);
  fdCloser readCloser(readFd);
  if (readFd < 0 || writeFd < 0) {
    if (writeFd >= 0) ::close(writeFd);
    return res;
  }

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeFd, 1);
  posix_spawn_file_actions_adddup2(&actions, writeFd, 2);

  // The child starts with no blocked signals and the default SIGPIPE action,
  // whatever this process has set for itself.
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
  ::close(writeFd);  // the child holds its own copies; EOF comes when it ends
  if (rc != 0) return res;
  res.started = true;

  char buf[8192];
  while (true) {
    ssize_t n = ::read(readFd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    res.output.append(buf, static_cast<std::size_t>(n));
  }
  int status = 0;
  pid_t w;
  do {
    w = ::waitpid(pid, &status, 0);
  } while (w < 0 && errno == EINTR);
  res.success = w == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return res;
}

// This process's environment as a list of "NAME=value" entries.
std::vector<std::string> currentEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

// The environment with `entry` set last: earlier entries of the same name are
// dropped so that the value holds whichever occurrence the child reads.
std::vector<std::string> withEntryLast(std::vector<std::string> env, const std::string& entry) {
  std::string prefix = entry.substr(0, entry.find('=') + 1);
  std::erase_if(env, [&](const std::string& e) { return common::HasPrefix(e, prefix); });
  env.push_back(entry);
  return env;
}

// Whether a regular file at `path` may be executed by this process.
common::Error findExecutable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return common::fs::PathError("stat", path, errno);
  if (S_ISDIR(st.st_mode)) return common::Error::New("is a directory");
  if (!S_ISREG(st.st_mode)) return common::Error::New("not a regular file");
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return common::Error::New("permission denied");
  return common::Error();
}

// The signature step: finds the signature material, runs cosign on it and
// reports one "signature:" line, then applies the require rules. Adds to
// `failed`.
void verifySignature(const std::string& dir, const std::string& manifest, bool requireSignature, std::ostream& out,
                     const LookPathFunc& look, const sigOpts& opts, int* failed) {
  const std::string sigPath = common::fs::Join(dir, "SHA256SUMS.sig");
  const std::string keylessBundle = common::fs::Join(dir, "SHA256SUMS.cosign.bundle");
  const std::string keyBundle = common::fs::Join(dir, "SHA256SUMS.key.bundle");
  const std::string keyPath = opts.Key.empty() ? common::fs::Join(dir, "cosign.pub") : opts.Key;
  const bool keyInside = inDir(dir, keyPath);
  common::Result<std::string> cosign = look ? look("cosign") : common::Result<std::string>(lookPath("cosign"));
  const bool useKeyBundle = common::fs::Exists(keyBundle);
  const std::string sigFile = useKeyBundle ? keyBundle : sigPath;
  const bool haveSig = common::fs::Exists(sigFile);
  const bool haveKeyless = common::fs::Exists(keylessBundle);
  const bool haveKey = common::fs::Exists(keyPath);
  const bool keyless = haveKeyless && !haveSig;

  bool verified = false;
  if (!haveSig && !haveKeyless) {
    out << "signature: neither SHA256SUMS.sig, SHA256SUMS.key.bundle nor SHA256SUMS.cosign.bundle present - "
           "NOT VERIFIED\n";
  } else if (!cosign.ok()) {
    out << "signature: cosign not installed - NOT VERIFIED\n";
  } else if (keyless || haveKey) {
    std::vector<std::string> args;
    std::vector<std::string> env = currentEnvironment();
    if (keyless) {
      args = {"verify-blob", "--bundle", keylessBundle};
      if (!opts.Identity.empty()) {
        args.insert(args.end(), {"--certificate-identity", opts.Identity});
      } else {
        args.insert(args.end(), {"--certificate-identity-regexp",
                                 opts.IdentityRegexp.empty() ? build::kDefaultIdentityRegexp : opts.IdentityRegexp});
      }
      args.insert(args.end(), {"--certificate-oidc-issuer", opts.Issuer.empty() ? build::kDefaultIssuer : opts.Issuer});
      if (!opts.TrustedRoot.empty()) args.insert(args.end(), {"--trusted-root", opts.TrustedRoot});
      args.push_back(manifest);
    } else {
      args = {"verify-blob", "--key", keyPath, useKeyBundle ? "--bundle" : "--signature", sigFile,
              "--insecure-ignore-tlog=true", manifest};
      env = withEntryLast(std::move(env), "COSIGN_OFFLINE=1");
    }
    out.flush();
    runResult res = runProgram(cosign.value, args, env);
    if (res.started && res.success) {
      std::string mode;
      if (keyless) {
        mode = "keyless bundle";
      } else if (keyInside) {
        std::ostream& warn = opts.Warn != nullptr ? *opts.Warn : std::cerr;
        warn << "WARNING: the signature was checked with " << keyPath
             << " from inside the bundle: this proves the bundle is intact, not who made it; pass -key with a "
                "trusted key obtained separately\n";
        warn.flush();
        mode = "bundled key - integrity only";
      } else {
        mode = "key";
      }
      out << "signature: cosign verify-blob OK (" << mode << ")\n";
      verified = true;
    } else {
      out << "signature: cosign verify-blob FAILED: " << common::TrimSpace(res.output) << "\n";
      ++*failed;
    }
  } else {
    out << "signature: key " << keyPath << " not found - NOT VERIFIED\n";
  }

  if (requireSignature && !verified) {
    out << "FAIL  signature required (--require-signature)\n";
    ++*failed;
  }
  if (opts.RequireKey && !keyless && (!verified || keyInside)) {
    out << "FAIL  a trusted signing key from outside the bundle is required (--require-key; pass --key)\n";
    ++*failed;
  }
}

}  // namespace

// Whether `path` lies inside `dir` (the directory itself included), decided
// lexically on the absolute forms. A path that cannot be made absolute counts
// as inside, so that it is never trusted as an outside key.
bool inDir(const std::string& dir, const std::string& path) {
  common::Result<std::string> absDir = common::fs::Abs(dir);
  common::Result<std::string> absPath = common::fs::Abs(path);
  if (!absDir.ok() || !absPath.ok()) return true;
  common::Result<std::string> rel = common::fs::Rel(absDir.value, absPath.value);
  if (!rel.ok()) return false;
  return !(rel.value == ".." || common::HasPrefix(rel.value, "../"));
}

common::Result<std::string> fileSHA256(const std::string& path) {
  // A name with a NUL byte would otherwise open the file named by its first part.
  if (path.find('\0') != std::string::npos) return common::fs::PathError("open", path, EINVAL);
  int fd = openForReading(path);
  if (fd < 0) return common::fs::PathError("open", path, errno);
  fdCloser closer(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return common::fs::PathError("stat", path, errno);
  // A directory fails at the first read. A FIFO, device or socket is refused:
  // it could block or stream without end.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    return common::Error::New("read " + path + ": not a regular file");
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return common::Error::New("sha256 " + path + ": cannot initialise digest");
  }
  std::unique_ptr<unsigned char[]> buf(new unsigned char[kHashBufferBytes]);
  while (true) {
    ssize_t n = ::read(fd, buf.get(), kHashBufferBytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return common::fs::PathError("read", path, errno);
    }
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buf.get(), static_cast<std::size_t>(n)) != 1) {
      return common::Error::New("sha256 " + path + ": digest update failed");
    }
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int mdLen = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &mdLen) != 1) {
    return common::Error::New("sha256 " + path + ": digest failed");
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(mdLen * 2);
  for (unsigned int i = 0; i < mdLen; ++i) {
    hex.push_back(kHex[md[i] >> 4]);
    hex.push_back(kHex[md[i] & 0x0f]);
  }
  return hex;
}

common::Result<std::string> lookPath(const std::string& name) {
  auto fail = [&](const std::string& reason) {
    return common::Error::New("exec: " + common::Quote(name) + ": " + reason);
  };
  if (name.find('/') != std::string::npos) {
    if (common::Error e = findExecutable(name)) return fail(e.Message());
    return name;
  }
  const char* pathEnv = std::getenv("PATH");
  if (pathEnv != nullptr && *pathEnv != '\0') {
    for (const std::string& element : common::Split(pathEnv, ":")) {
      std::string candidate = common::fs::Join(element.empty() ? "." : element, name);
      if (findExecutable(candidate)) continue;
      // A program found through a relative search-path entry would run
      // whatever the current directory holds under that name.
      if (!common::fs::IsAbs(candidate)) return fail("cannot run executable found relative to current directory");
      return candidate;
    }
  }
  return fail("executable file not found in $PATH");
}

common::Error verifyBundle(const std::string& dir, bool requireSignature, std::ostream& out,
                           const LookPathFunc& look, const sigOpts& opts) {
  const std::string manifest = common::fs::Join(dir, kManifestName);
  int fd = openForReading(manifest);
  if (fd < 0) return common::fs::PathError("open", manifest, errno);
  fdCloser closer(fd);
  // Read the manifest as an ordinary blocking stream once it is open.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  common::Result<std::string> absDir = common::fs::Abs(dir);
  if (!absDir.ok()) return absDir.err;

  int ok = 0;
  int failed = 0;
  lineReader reader(fd, manifest);
  std::string_view raw;
  while (reader.Next(&raw)) {
    std::string_view line = common::TrimSpace(raw);
    if (line.empty() || line.front() == '#') continue;
    manifestEntry entry;
    if (!splitEntry(line, &entry)) {
      out << common::Sprintf("FAIL  line %d: malformed\n", reader.Line());
      ++failed;
      continue;
    }
    std::string cleaned = common::fs::Clean(entry.name);
    if (escapes(cleaned)) {
      out << "FAIL  " << entry.name << ": path escapes bundle\n";
      ++failed;
      continue;
    }
    common::Result<std::string> digest = fileSHA256(common::fs::Join(absDir.value, cleaned));
    if (!digest.ok()) {
      out << "FAIL  " << entry.name << ": " << digest.err.Message() << "\n";
      ++failed;
      continue;
    }
    if (common::EqualFold(digest.value, entry.checksum)) {
      ++ok;
    } else {
      out << "FAIL  " << entry.name << ": checksum mismatch\n";
      ++failed;
    }
  }
  if (reader.err()) {
    out.flush();
    return reader.err();
  }
  if (ok == 0 && failed == 0) {
    out << "FAIL  SHA256SUMS lists no files\n";
    failed = 1;
  }
  out << common::Sprintf("checksums: %d ok, %d failed\n", ok, failed);

  verifySignature(dir, manifest, requireSignature, out, look, opts, &failed);

  if (failed > 0) {
    out.flush();
    return errReportedViolation;
  }
  out << "bundle OK\n";
  out.flush();
  return common::Error();
}

}  // namespace cli
