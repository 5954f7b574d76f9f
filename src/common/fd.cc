#include "common/fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

int Fd::Close() {
  if (fd_ < 0) return 0;
  // close(2) is not retried: Linux releases the descriptor even when it
  // reports EINTR, and a second close could hit a descriptor opened since.
  return ::close(std::exchange(fd_, -1));
}

Fd OpenNonBlocking(int dirfd, const char* path) {
  return Fd(RetryInterrupted([&] { return ::openat(dirfd, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK); }));
}

Fd OpenForReading(int dirfd, const char* path) {
  Fd fd = OpenNonBlocking(dirfd, path);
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

std::optional<FileStamp> StampOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{st.st_dev,          st.st_ino,          st.st_size,        st.st_mtim.tv_sec,
                   st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

Fd OpenDirectory(const char* path) {
  return Fd(RetryInterrupted([&] { return ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC); }));
}

}  // namespace common
