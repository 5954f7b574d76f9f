// Padded standard base64 (RFC 4648 section 4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace common::base64 {

std::string Encode(const std::vector<std::uint8_t>& bytes);
std::string Encode(std::string_view bytes);
// Appends the encoding of `bytes` to `out`, which grows once.
void AppendEncoded(std::string* out, std::string_view bytes);
// The length of the encoding of `n` bytes.
constexpr std::size_t EncodedSize(std::size_t n) { return (n + 2) / 3 * 4; }
// Writes the encoding of `bytes` at `out`, which has room for
// EncodedSize(bytes.size()) characters; returns the end of what it wrote.
char* EncodeTo(char* out, std::string_view bytes);

// Strict padded decoding; carriage returns and line feeds are skipped.
// A fault reads "invalid base64 at byte N" (N counted from 0 in
// the text as given).
Error Decode(std::string_view text, std::vector<std::uint8_t>* out);

// Decodes text that arrives in pieces, split anywhere, into `out`: strict
// padded base64 as Decode reads it, but without line breaks, which are
// refused like any other character outside the alphabet. Where Decode
// succeeds on the whole text, Feed of every piece and Finish succeed and
// leave the same bytes.
class StreamDecoder {
 public:
  explicit StreamDecoder(std::vector<std::uint8_t>* out) : out_(out) {}
  // Decodes the next piece; false when the text cannot be base64.
  bool Feed(std::string_view piece);
  // After the last piece: false when the text ended inside a quantum.
  bool Finish() const { return n_ == 0; }

 private:
  bool quantum();
  std::vector<std::uint8_t>* out_;
  char quad_[4] = {};
  int n_ = 0;
  bool done_ = false;  // padding ended the text
};

}  // namespace common::base64
