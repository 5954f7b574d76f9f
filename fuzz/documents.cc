// Cutting a file read in blocks: whatever the sizes of the blocks and of the
// reads that fill them, and whether the file's length is known beforehand,
// the documents are those that cutting the whole file in memory gives. The
// first two bytes of the input choose the sizes; the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "fuzz_support.h"
#include "policyload/policyload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t block = data[0] % 64 + 1;
  const std::size_t piece = data[1] % 16 + 1;
  const std::string_view text = fuzz::AsText(data + 2, size - 2);
  const std::vector<std::string_view> want = policyload::SplitYAML(text);

  for (std::size_t length : {std::size_t{0}, text.size()}) {
    std::size_t given = 0;
    policyload::Documents docs(
        [&](std::span<char> room) -> common::Result<std::size_t> {
          const std::size_t n = std::min({room.size(), piece, text.size() - given});
          std::memcpy(room.data(), text.data() + given, n);
          given += n;
          return n;
        },
        block, length);
    std::size_t count = 0;
    while (const std::optional<std::string_view> doc = docs.Next()) {
      FUZZ_CHECK(count < want.size() && *doc == want[count]);
      ++count;
    }
    FUZZ_CHECK(count == want.size());
    FUZZ_CHECK(!docs.Err());
    FUZZ_CHECK(given == text.size());
  }
  return 0;
}
