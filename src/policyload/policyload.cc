#include "policyload/policyload.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "common/memory.h"
#include "common/text.h"

namespace policyload {

namespace {

// Whether `line` (with its line ending) is a document separator ("---"
// alone or followed by a space and anything) or an end marker ("...").
// Trailing spaces, tabs, carriage returns and line feeds do not count;
// leading white space does, so an indented line is never a marker.
bool isMarker(std::string_view line) {
  if (line.size() < 3 || (line[0] != '-' && line[0] != '.')) return false;
  std::string_view form = common::TrimRightBytes(line, " \t\r\n");
  return form == "---" || form == "..." || (form.size() >= 4 && form.substr(0, 4) == "--- ");
}

}  // namespace

std::vector<std::string_view> SplitYAML(std::string_view input) {
  std::vector<std::string_view> docs;
  Documents cut(input);
  while (std::optional<std::string_view> doc = cut.Next()) docs.push_back(*doc);
  return docs;
}

Documents::Documents(std::string_view input) : data_(input.data()), len_(input.size()), eof_(true) {}

Documents::Documents(ReadBlock read, std::size_t block, std::size_t length)
    : read_(std::move(read)), block_(std::max<std::size_t>(block, 1)), data_(nullptr) {
  if (length > 0) {
    // Room for the whole file, of which only the pages written are ever
    // taken: a document as long as the file is read in place, never moved
    // to a larger buffer. Past the first kLargeBuffer bytes, which a file of
    // small documents keeps reusing in small pages, the buffer is aligned
    // for huge pages and offered them.
    constexpr std::size_t huge = common::kLargeBuffer;
    cap_ = std::max(length + 1, block_);
    if (cap_ > 2 * huge) {
      cap_ = (cap_ + huge - 1) / huge * huge;
      buf_ = static_cast<char*>(std::aligned_alloc(huge, cap_));
      if (buf_ != nullptr) common::AdviseHugePages(buf_ + huge, cap_ - huge);
    } else {
      buf_ = static_cast<char*>(std::malloc(cap_));
    }
    if (buf_ == nullptr) throw std::bad_alloc();
  }
}

Documents::~Documents() { std::free(buf_); }

bool Documents::fill() {
  // The documents before `start_` were handed on. Their room is taken back
  // when what follows them is no longer than they are, so that each byte
  // is moved at most once for every byte dropped.
  if (start_ > 0 && len_ - start_ <= start_) {
    std::memmove(buf_, buf_ + start_, len_ - start_);
    len_ -= start_;
    line_ -= start_;
    scan_ -= start_;
    start_ = 0;
  }
  if (len_ == cap_) {
    std::size_t want = std::max(cap_ * 2, len_ + block_);
    char* bigger = static_cast<char*>(std::realloc(buf_, want));
    if (bigger == nullptr) throw std::bad_alloc();
    buf_ = bigger;
    cap_ = want;
  }
  data_ = buf_;
  common::Result<std::size_t> n = read_(std::span<char>(buf_ + len_, std::min(cap_ - len_, block_)));
  if (!n.ok()) {
    err_ = n.err;
    return false;
  }
  if (n.value == 0) eof_ = true;
  len_ += n.value;
  return true;
}

Documents::Shape Documents::Look() {
  while (!shape_) {
    std::string_view rest = common::TrimWhiteSpace(held().substr(look_));
    look_ = rest.empty() ? len_ : static_cast<std::size_t>(rest.data() - data_);
    if (!rest.empty()) {
      const auto first = static_cast<unsigned char>(rest.front());
      // A character of several bytes cut short by the end of a block may
      // still turn out to be white space.
      if (eof_ || first < 0x80 || len_ - look_ >= 4) {
        shape_ = first == '{' || first == '[' ? Shape::kJSON : Shape::kDocuments;
        break;
      }
    }
    if (eof_ || !fill()) shape_ = Shape::kEmpty;
  }
  return *shape_;
}

std::optional<std::string_view> Documents::Next() {
  if (done_) return std::nullopt;
  const Shape shape = Look();
  if (shape == Shape::kEmpty) {
    done_ = true;
    return std::nullopt;
  }
  if (shape == Shape::kJSON) {
    // Kept whole, whatever it contains.
    done_ = true;
    while (!eof_) {
      if (!fill()) return std::nullopt;
    }
    return common::TrimWhiteSpace(held());
  }

  // The current document runs from `start_` to the line before a marker;
  // marker lines belong to no document.
  while (true) {
    std::size_t end = 0;
    const void* nl = scan_ < len_ ? std::memchr(data_ + scan_, '\n', len_ - scan_) : nullptr;
    if (nl != nullptr) {
      end = static_cast<std::size_t>(static_cast<const char*>(nl) - data_) + 1;
    } else if (!eof_) {
      scan_ = len_;
      if (!fill()) {
        done_ = true;
        return std::nullopt;
      }
      continue;
    } else if (line_ < len_) {
      end = len_;  // the last line, without a line feed
    } else {
      done_ = true;
      std::string_view doc = held().substr(start_);
      if (common::TrimWhiteSpace(doc).empty()) return std::nullopt;
      return doc;
    }
    const std::size_t begin = line_;
    line_ = scan_ = end;
    if (isMarker(held().substr(begin, end - begin))) {
      std::string_view doc = held().substr(start_, begin - start_);
      start_ = end;
      if (!common::TrimWhiteSpace(doc).empty()) return doc;
    }
  }
}

common::Error Documents::Drain() {
  done_ = true;
  start_ = line_ = scan_ = len_ = 0;
  while (!eof_ && !err_) {
    if (fill()) len_ = 0;
  }
  return err_;
}

}  // namespace policyload
