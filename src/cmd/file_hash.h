// SHA-256 digests of files, for verify-bundle: many files one after the
// other with one read buffer and one digest context.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"

namespace cli {

// Closes a file descriptor when it goes out of scope.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  ~FdCloser();
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opens a file for reading, relative to `dirfd` (or the working directory
// with AT_FDCWD), without blocking on a FIFO that has no writer.
int OpenForReading(int dirfd, const char* path);

class FileHasher {
 public:
  FileHasher();
  ~FileHasher();
  FileHasher(const FileHasher&) = delete;
  FileHasher& operator=(const FileHasher&) = delete;

  // The digest of the file at `path`, relative to `dirfd` (AT_FDCWD: the
  // working directory) which is the directory `dir`, as 64 lower-case
  // hexadecimal digits. Errors name the path `dir` joined with `path`, made
  // only when one is reported. A FIFO, device or socket is refused.
  common::Result<std::string> Hash(int dirfd, const std::string& dir, const std::string& path);
  // The digest of a file's content already read, named as Hash names it.
  common::Result<std::string> HashContent(std::string_view content, const std::string& dir,
                                          const std::string& path);

 private:
  struct state;
  std::unique_ptr<state> s_;
};

// The SHA-256 digest of a file's content as 64 lower-case hexadecimal
// digits. The file is read as a stream, so its size does not bound memory.
common::Result<std::string> fileSHA256(const std::string& path);

}  // namespace cli
