// Reading a text file line by line in bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/fd.h"

namespace common {

// Reads an open file line by line with a buffer of bounded size: a line of
// more than `maxLineBytes` before its line feed is an error, so memory stays
// bounded whatever the file holds. A regular file that changed between the
// reader's start and its end is an error at the end ("PATH changed while it
// was read", wrapping fs::ErrChanged): the lines given before it may join
// one version of the file to another.
class LineReader {
 public:
  // Reads `fd` (which stays open and owned by the caller), named `path` in
  // errors.
  LineReader(int fd, std::string path, std::size_t maxLineBytes);

  // The next line without its line feed (and without a carriage return just
  // before it); the last line need not end in a line feed. False at the end
  // of the file or on error (see Err()): a read failure, or "read PATH: line
  // N is longer than MAX bytes".
  bool Next(std::string_view* line);

  const Error& Err() const { return err_; }
  // The number of the line last returned, counting from 1.
  std::int64_t Line() const { return lineno_; }

 private:
  bool tooLong();
  void fill();

  int fd_;
  std::optional<FileStamp> stamp_;  // of a regular file, at the start
  std::string path_;
  std::size_t maxLineBytes_;
  std::vector<char> buf_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  std::int64_t lineno_ = 0;
  Error err_;
};

}  // namespace common
