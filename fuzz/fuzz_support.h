// Shared pieces of the fuzz targets: the property check that stops a run,
// cutting inputs, and the round trip through a reader and a writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/json_write.h"

// Stops the run, naming the broken property, so that libFuzzer keeps the
// input and the corpus replay fails.
#define FUZZ_CHECK(cond)                                                                  \
  do {                                                                                    \
    if (!(cond)) {                                                                        \
      std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)

namespace fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Cuts `text` at every `sep`; the pieces keep everything else.
inline std::vector<std::string> Split(std::string_view text, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(sep, start);
    out.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// The readers keep the bytes of a string as they stand, invalid UTF-8
// included, and the writer puts \ufffd in the place of invalid bytes. A text
// written from such a string therefore reads back as U+FFFD and is written
// differently once more (as the character itself); only from then on does it
// stay the same. Whether `written` may be such a text:
inline bool WriterReplacedBytes(std::string_view written) { return written.find("\\ufffd") != std::string_view::npos; }

// Checks that `write(read(text))` gives `text` back, where `text` was written
// by `write`: exactly, or after one more round when the writer replaced
// invalid bytes. `read` returns false when the text does not read.
template <class Read, class Write>
void CheckRewrite(const std::string& text, Read read, Write write) {
  auto value = read(text);
  FUZZ_CHECK(value.has_value());
  std::string again = write(*value);
  if (again == text) return;
  FUZZ_CHECK(WriterReplacedBytes(text));
  auto next = read(again);
  FUZZ_CHECK(next.has_value());
  FUZZ_CHECK(write(*next) == again);
}

// One JSON value and nothing but white space after it, as a tree.
inline std::optional<common::json::Value> ReadJSON(const std::string& text) {
  common::json::Value v;
  if (common::json::Parse(text, common::json::Trailing::kWhiteSpaceOnly, &v)) return std::nullopt;
  return v;
}
inline std::string WriteJSON(const common::json::Value& v) { return common::json::Compact(v); }

}  // namespace fuzz
