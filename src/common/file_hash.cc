#include "common/file_hash.h"

#include <fcntl.h>
#include <sched.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <semaphore>
#include <system_error>
#include <thread>

#include "common/fd.h"
#include "common/format.h"
#include "common/fs.h"

namespace common {

namespace {

// Read size for hashing: large reads keep the system-call count low on big
// files, and a file smaller than this is read in one call.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
// Files from this size on are read on a second thread while this one hashes
// (where the process may use a second processor): reading copies out of the page
// cache at about a third of the cost of hashing, and that copy then takes no
// time of its own. Below it, starting the thread costs more than it saves.
constexpr std::size_t kOverlapBytes = std::size_t{8} << 20;

// Whether this process may run on more than one processor at once: the
// processors it is bound to (by taskset or a container's cpuset), not only
// those the machine has.
bool severalProcessors() {
  static const bool several = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return std::thread::hardware_concurrency() > 1;
    return CPU_COUNT(&set) > 1;
  }();
  return several;
}

ssize_t readRetrying(int fd, unsigned char* buf, std::size_t size) {
  return RetryInterrupted([&] { return ::read(fd, buf, size); });
}

}  // namespace

// The read buffers and the digest, made once for the whole run (the second
// buffer only when a large file needs it).
struct FileHasher::State {
  std::unique_ptr<unsigned char[]> buf[2] = {std::unique_ptr<unsigned char[]>(new unsigned char[kBufferBytes]),
                                             nullptr};
  EVP_MD* md = nullptr;
  EVP_MD_CTX* ctx = nullptr;

  ~State() {
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
  }

  // Starts a digest; errors name the file `shown()`.
  template <class Shown>
  Error begin(const Shown& shown) {
    if (md == nullptr) md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (ctx == nullptr) ctx = EVP_MD_CTX_new();
    if (md == nullptr || ctx == nullptr || EVP_DigestInit_ex2(ctx, md, nullptr) != 1) {
      return Error::New("sha256 " + shown() + ": cannot initialise digest");
    }
    return {};
  }

  template <class Shown>
  Error update(const unsigned char* data, std::size_t n, const Shown& shown) {
    if (EVP_DigestUpdate(ctx, data, n) != 1) {
      return Error::New("sha256 " + shown() + ": digest update failed");
    }
    return {};
  }

  // Ends the digest as lower-case hexadecimal digits.
  template <class Shown>
  Result<std::string> finish(const Shown& shown) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &len) != 1) {
      return Error::New("sha256 " + shown() + ": digest failed");
    }
    return HexLower(std::string_view(reinterpret_cast<const char*>(digest), len));
  }

  // Reads and digests a regular file of `length` bytes to its end, one
  // buffer at a time. A read that fills only part of the buffer, up to the
  // length the file had when opened, is at the end: no second read to learn
  // that.
  template <class Shown>
  Error readInTurn(int fd, std::size_t length, bool regular, const Shown& shown) {
    std::size_t total = 0;
    while (true) {
      ssize_t n = readRetrying(fd, buf[0].get(), kBufferBytes);
      if (n < 0) return fs::FileError("read", shown(), errno);
      if (n == 0) return {};
      if (Error err = update(buf[0].get(), static_cast<std::size_t>(n), shown)) return err;
      total += static_cast<std::size_t>(n);
      if (regular && static_cast<std::size_t>(n) < kBufferBytes && total == length) return {};
    }
  }

  // Reads on a second thread into one buffer while this one digests the
  // other. Each buffer passes from reader to digest (`full`) and back
  // (`empty`); the reader stops at the end, at an error, or when told to.
  // False when no thread could be started: nothing has been read then.
  template <class Shown>
  bool readOverlapped(int fd, const Shown& shown, Error* result) {
    if (buf[1] == nullptr) buf[1].reset(new unsigned char[kBufferBytes]);
    std::binary_semaphore full[2] = {std::binary_semaphore(0), std::binary_semaphore(0)};
    std::counting_semaphore<4> empty[2] = {std::counting_semaphore<4>(1), std::counting_semaphore<4>(1)};
    ssize_t got[2] = {0, 0};
    int readErr[2] = {0, 0};
    std::atomic<bool> stop{false};
    std::thread reader;
    try {
      // The tool's only second thread, and it lives only while one large
      // file is read: it reads the next buffer while this thread digests the
      // last, so that the copy out of the page cache costs no time of its
      // own. It shares nothing but the two buffers, handed over by the
      // semaphores above, and `stop`; it is joined before this returns.
      reader = std::thread([&] {
        for (int i = 0;; i ^= 1) {
          empty[i].acquire();
          if (stop.load()) return;
          got[i] = readRetrying(fd, buf[i].get(), kBufferBytes);
          readErr[i] = got[i] < 0 ? errno : 0;
          const bool last = got[i] <= 0;
          full[i].release();
          if (last) return;
        }
      });
    } catch (const std::system_error&) {
      return false;
    }
    Error err;
    for (int i = 0;; i ^= 1) {
      full[i].acquire();
      if (got[i] < 0) {
        err = fs::FileError("read", shown(), readErr[i]);
        break;
      }
      if (got[i] == 0) break;
      err = update(buf[i].get(), static_cast<std::size_t>(got[i]), shown);
      if (err) break;
      empty[i].release();
    }
    // After an end or an error the reader has returned; after a failed
    // digest it may wait for a buffer, and is let go.
    stop.store(true);
    empty[0].release();
    empty[1].release();
    reader.join();
    *result = err;
    return true;
  }
};

FileHasher::FileHasher() : s_(std::make_unique<State>()) {}

FileHasher::~FileHasher() = default;

Result<std::string> FileHasher::Hash(int dirfd, const std::string& dir, const std::string& path) {
  const auto shownPath = [&] { return dir.empty() ? path : fs::Join(dir, path); };
  // A name with a NUL byte would otherwise open the file named by its first part.
  if (path.find('\0') != std::string::npos) return fs::FileError("open", shownPath(), EINVAL);
  // Only regular files and directories are read, and the open must not
  // wait for the writer of a FIFO: the descriptor stays non-blocking, which
  // spares the two calls that would make it blocking again.
  Fd fd = OpenNonBlocking(dirfd, path.c_str());
  if (!fd.Valid()) {
    int e = errno;
    return fs::FileError("open", shownPath(), e);
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) {
    int e = errno;
    return fs::FileError("stat", shownPath(), e);
  }
  // A directory fails at the first read. A FIFO, device or socket is refused:
  // it could block or stream without end.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    return Error::New("read " + shownPath() + ": not a regular file");
  }

  if (Error err = s_->begin(shownPath)) return err;
  const bool regular = S_ISREG(st.st_mode);
  const auto length = static_cast<std::size_t>(st.st_size);
  Error err;
  if (!(regular && length >= kOverlapBytes && severalProcessors() &&
        s_->readOverlapped(fd.Get(), shownPath, &err))) {
    err = s_->readInTurn(fd.Get(), length, regular, shownPath);
  }
  if (err) return err;
  return s_->finish(shownPath);
}

Result<std::string> FileHasher::HashContent(std::string_view content, const std::string& dir,
                                                    const std::string& path) {
  const auto shownPath = [&] { return dir.empty() ? path : fs::Join(dir, path); };
  if (Error err = s_->begin(shownPath)) return err;
  if (Error err = s_->update(reinterpret_cast<const unsigned char*>(content.data()), content.size(), shownPath)) {
    return err;
  }
  return s_->finish(shownPath);
}

}  // namespace common
