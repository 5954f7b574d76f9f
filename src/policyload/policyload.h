// Cutting a resource file into its YAML documents.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace policyload {

// Splits `input` at document separator ("---") and end-marker ("...")
// lines; a file whose first non-white character is "{" or "[" is one JSON
// document. Documents holding only white space are dropped. The documents
// are views into `input`: the lines between two markers stand together.
std::vector<std::string_view> SplitYAML(std::string_view input);

// Fills the start of `room` (never empty) with the next bytes of a file and
// returns how many it gave, 0 at the end of the file; or the error that
// ends the reading.
using ReadBlock = std::function<common::Result<std::size_t>(std::span<char> room)>;

// The documents of one file, one at a time, cut as SplitYAML cuts them:
// either from the whole file in memory, as views into it, or from a file
// read in blocks, of which only the documents not yet handed on are held
// (a document larger than a block is held whole).
class Documents {
 public:
  // What the file is, as far as cutting goes.
  enum class Shape {
    kEmpty,      // white space only: no document
    kJSON,       // one JSON value, handed on whole once the file is read
    kDocuments,  // documents between marker lines
  };

  // The reading block of a file read in blocks.
  static constexpr std::size_t kBlock = std::size_t{256} << 10;

  explicit Documents(std::string_view input);
  // A file read by `read` in blocks of `block` bytes; `length` is its length
  // when known beforehand (0 when not).
  explicit Documents(ReadBlock read, std::size_t block = kBlock, std::size_t length = 0);
  ~Documents();
  Documents(const Documents&) = delete;
  Documents& operator=(const Documents&) = delete;

  // Reads as far as the first character that is not white space (the whole
  // file when there is none) and tells what the file is. kEmpty after a
  // read error.
  Shape Look();
  // The next document, or nullopt once none is left or reading failed (see
  // Err). The view lasts until the next call.
  std::optional<std::string_view> Next();
  // The error that ended the reading of the file; empty while none did.
  const common::Error& Err() const { return err_; }
  // Reads what is left of the file without keeping it, handing no more
  // documents on, and returns Err: a read error is found even past a
  // document where the caller stopped.
  common::Error Drain();

 private:
  std::string_view held() const { return std::string_view(data_, len_); }
  // Reads one more block after what is held, first dropping the documents
  // handed on where that is cheap and growing the buffer when it is full.
  // False once the reading failed; at the end of the file `eof_` is set.
  bool fill();

  ReadBlock read_;
  std::size_t block_ = 0;
  char* buf_ = nullptr;  // the buffer of a file read in blocks
  std::size_t cap_ = 0;
  const char* data_;  // the held bytes: `buf_`, or the whole input
  std::size_t len_ = 0;
  std::size_t start_ = 0;  // where the current document begins
  std::size_t line_ = 0;   // where the next line to test begins
  std::size_t scan_ = 0;   // how far that line was searched for its end
  std::size_t look_ = 0;   // the white space before it, as far as Look read
  bool eof_ = false;
  bool done_ = false;
  std::optional<Shape> shape_;
  common::Error err_;
};

}  // namespace policyload
