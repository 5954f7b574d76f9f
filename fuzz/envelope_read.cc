// Reading envelope text in pieces: whatever the piece reader accepts, cut
// wherever, it reads as the general JSON reader and record decoder do, and
// where it accepts the text in one piece it accepts it in any pieces.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "attest/envelope_stream.h"
#include "fuzz_support.h"

namespace {

// Reads `text` in pieces of `step` bytes after a first piece of `first`.
bool readInPieces(std::string_view text, std::size_t first, std::size_t step, attest::Envelope* env) {
  attest::EnvelopeReader reader(text.size());
  std::size_t at = std::min(first, text.size());
  if (!reader.Feed(text.substr(0, at))) return false;
  while (at < text.size()) {
    if (!reader.Feed(text.substr(at, step))) return false;
    at += step;
  }
  return reader.Finish(env);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says where the first piece ends; the rest is the text.
  const std::size_t first = data[0];
  const std::string_view text = fuzz::AsText(data + 1, size - 1);

  std::string copy(text);
  common::Result<attest::Envelope> general = attest::ReadEnvelopeText(&copy);

  attest::Envelope whole;
  const bool accepted = readInPieces(text, text.size(), 1, &whole);
  if (accepted) {
    FUZZ_CHECK(general.ok());
    FUZZ_CHECK(whole.EphemeralPub == general.value.EphemeralPub);
    FUZZ_CHECK(whole.Nonce == general.value.Nonce);
    FUZZ_CHECK(whole.Ciphertext == general.value.Ciphertext);
  }
  for (std::size_t step : {std::size_t{1}, std::size_t{7}}) {
    attest::Envelope cut;
    FUZZ_CHECK(readInPieces(text, first, step, &cut) == accepted);
    if (accepted) {
      FUZZ_CHECK(cut.EphemeralPub == whole.EphemeralPub);
      FUZZ_CHECK(cut.Nonce == whole.Nonce);
      FUZZ_CHECK(cut.Ciphertext == whole.Ciphertext);
    }
  }
  return 0;
}
