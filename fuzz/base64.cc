// Padded standard base64: decoding what was encoded gives the bytes back,
// and text that decodes is the encoding of its bytes, line breaks aside and
// but for the unused low bits of the last character before the padding,
// which the decoder ignores; text in pieces decodes as it does whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/base64.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::AsText(data, size);

  std::vector<std::uint8_t> bytes(data, data + size);
  const std::string encoded = common::base64::Encode(bytes);
  FUZZ_CHECK(encoded.size() == (size + 2) / 3 * 4);
  FUZZ_CHECK(common::base64::Encode(text) == encoded);
  std::vector<std::uint8_t> decoded;
  FUZZ_CHECK(!common::base64::Decode(encoded, &decoded));
  FUZZ_CHECK(decoded == bytes);

  std::vector<std::uint8_t> out;
  common::Error e = common::base64::Decode(text, &out);
  // Text without line breaks, cut in two where its length says, decodes in
  // pieces exactly when it decodes whole, to the same bytes.
  if (text.find_first_of("\r\n") == std::string_view::npos) {
    std::vector<std::uint8_t> streamed;
    common::base64::StreamDecoder d(&streamed);
    const std::size_t cut = size / 3;
    const bool ok = d.Feed(text.substr(0, cut)) && d.Feed(text.substr(cut)) && d.Finish();
    FUZZ_CHECK(ok == !e);
    FUZZ_CHECK(!ok || streamed == out);
  }
  if (e) {
    FUZZ_CHECK(e.Message().rfind("invalid base64 at byte ", 0) == 0);
    return 0;
  }
  std::string bare;
  for (char c : text) {
    if (c != '\r' && c != '\n') bare += c;
  }
  const std::string again = common::base64::Encode(out);
  FUZZ_CHECK(again.size() == bare.size());
  const std::size_t pad = bare.size() - std::min(bare.size(), bare.find_last_not_of('=') + 1);
  FUZZ_CHECK(pad <= 2);
  for (std::size_t i = 0; i < bare.size(); ++i) {
    if (pad > 0 && i == bare.size() - pad - 1) continue;
    FUZZ_CHECK(again[i] == bare[i]);
  }
  return 0;
}
