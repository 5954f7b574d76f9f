#include "cmd/manifest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "common/format.h"
#include "common/fs.h"
#include "common/text.h"

namespace cli {

namespace {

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

}  // namespace

common::Result<int> checkManifest(const std::string& dir, std::ostream& out) {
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
  return failed;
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

}  // namespace cli
