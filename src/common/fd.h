// File descriptors: one owner that closes them, one retry of calls that a
// signal interrupted, and opening a file to read, with or without waiting for
// the writer of a FIFO.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <optional>
#include <utility>

namespace common {

// Owns a file descriptor and closes it when it goes out of scope. Moving
// hands the descriptor on; -1 means none.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it, to an owner that will.
  int Release() { return std::exchange(fd_, -1); }
  // Closes the descriptor now; the result of close(2), which on a file just
  // written may report that the data did not reach it (0 when none is held).
  int Close();

 private:
  int fd_ = -1;
};

// Calls `call` until it does not fail with EINTR: a system call interrupted
// by a signal before it did anything is simply made again. `call` returns a
// negative number and sets errno on failure, as system calls do.
template <class Call>
auto RetryInterrupted(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  return result;
}

// The working directory as the `dirfd` of the calls below: paths are then
// taken as they are.
inline constexpr int kWorkingDirectory = AT_FDCWD;

// Opens `path` for reading, relative to `dirfd`, without waiting for the
// writer of a FIFO, and leaves the descriptor non-blocking: for a caller
// that looks at the opened file (fstat) and reads only regular files and
// directories, whose reads the flag does not change. An invalid Fd with
// errno set when the file cannot be opened.
Fd OpenNonBlocking(int dirfd, const char* path);

// Opens `path` for reading, relative to `dirfd` (AT_FDCWD: the working
// directory), and returns it in blocking mode. The open itself does not
// block: a FIFO that no process writes to opens at once and then reads as
// empty, where a plain open would wait for a writer for ever. An invalid Fd
// with errno set when the file cannot be opened.
Fd OpenForReading(int dirfd, const char* path);

// Opens `path` for reading as a plain open does: a FIFO waits for a process
// to open it for writing. For an input that is taken as it comes, from a
// writer that may start after the reader (a message to seal), where "no
// writer yet" must not read as an empty input.
Fd OpenWaitingForWriter(int dirfd, const char* path);

// What tells one version of a regular file from the next: the file itself
// and the length and times that every change of its content moves.
struct FileStamp {
  unsigned long long dev = 0, ino = 0;
  long long size = 0;
  long long mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The stamp of the open file `fd`; none when it is not a regular file (a
// FIFO or a device has no versions to tell apart).
std::optional<FileStamp> StampOf(int fd);

// Opens a directory only as a place to open files relative to (O_PATH): no
// permission to read its listing is needed. An invalid Fd with errno set
// when it cannot be opened.
Fd OpenDirectory(const char* path);

}  // namespace common
