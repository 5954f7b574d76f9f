#include "common/fd.h"

#include <fcntl.h>
#include <unistd.h>

namespace common {

int Fd::Close() {
  if (fd_ < 0) return 0;
  // close(2) is not retried: Linux releases the descriptor even when it
  // reports EINTR, and a second close could hit a descriptor opened since.
  return ::close(std::exchange(fd_, -1));
}

Fd OpenForReading(int dirfd, const char* path) {
  Fd fd(RetryInterrupted([&] { return ::openat(dirfd, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK); }));
  if (!fd.Valid()) return fd;
  // Reads wait for data as usual once the file is open.
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int e = errno;
    fd.Close();
    errno = e;
  }
  return fd;
}

Fd OpenWaitingForWriter(int dirfd, const char* path) {
  return Fd(RetryInterrupted([&] { return ::openat(dirfd, path, O_RDONLY | O_CLOEXEC); }));
}

Fd OpenDirectory(const char* path) {
  return Fd(RetryInterrupted([&] { return ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC); }));
}

}  // namespace common
