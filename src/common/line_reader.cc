/*
 * Splits a descriptor's bytes into lines inside one fixed buffer. Next scans the pending window
 * [start_, end_) for a line feed and calls fill only when none is there. fill shifts that window
 * to the front, reads more, and at end of file compares the file's stamp.
 */
#include "common/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/fd.h"
#include "common/format.h"
#include "common/fs.h"

namespace common {

namespace {

std::string_view dropCR(std::string_view s) {
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

}  // namespace

// The buffer holds two longest lines and their line feeds, so that a fill
// always has room for one whole line after what is pending.
LineReader::LineReader(int fd, std::string path, std::size_t maxLineBytes)
    : fd_(fd),
      stamp_(StampOf(fd)),
      path_(std::move(path)),
      maxLineBytes_(maxLineBytes),
      buf_(maxLineBytes * 2 + 2) {}

bool LineReader::Next(std::string_view* line) {
  while (true) {
    std::string_view pending(buf_.data() + start_, end_ - start_);
    std::size_t lf = pending.find('\n');
    if (lf != std::string_view::npos) {
      ++lineno_;
      // A line feed at offset maxLineBytes is accepted: with 64, a 64-byte line passes and a
      // 65-byte one fails.
      if (lf > maxLineBytes_) return tooLong();
      *line = dropCR(pending.substr(0, lf));
      start_ += lf + 1;
      return true;
    }
    // With no line feed yet, more than the limit already means the line is too long.
    if (pending.size() > maxLineBytes_) {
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

bool LineReader::tooLong() {
  err_ = Errorf("read %s: line %d is longer than %d bytes", path_, lineno_, maxLineBytes_);
  return false;
}

void LineReader::fill() {
  // Compacting leaves at most maxLineBytes pending, so the read always has room for a whole line.
  if (start_ > 0) {
    std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  ssize_t n = RetryInterrupted([&] { return ::read(fd_, buf_.data() + end_, buf_.size() - end_); });
  if (n < 0) {
    err_ = fs::FileError("read", path_, errno);
    return;
  }
  if (n == 0) {
    eof_ = true;
    // Only a regular file has a stamp, and it is compared once the end is reached.
    if (stamp_ && StampOf(fd_) != stamp_) err_ = fs::ChangedError(path_);
  }
  end_ += static_cast<std::size_t>(n);
}

}  // namespace common
