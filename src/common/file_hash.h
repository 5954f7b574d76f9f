// SHA-256 digests of files: many files one after the other with one read
// buffer and one digest context.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"

namespace common {

// Large files are read on a short-lived second thread while this one
// digests, where the process may use a second processor.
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
  Result<std::string> Hash(int dirfd, const std::string& dir, const std::string& path);
  // The digest of a file's content already read, named as Hash names it.
  Result<std::string> HashContent(std::string_view content, const std::string& dir,
                                          const std::string& path);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace common
