// Sealing and opening: what is sealed opens to the same bytes with the same
// additional data, through the library and through the seal and open
// commands; other additional data or a changed byte of the envelope is
// refused.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "attest/envelope.h"
#include "cmd/handlers.h"
#include "common/json_decode.h"
#include "common/json_write.h"
#include "envelope_keys.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const fuzz::Recipient& r = fuzz::recipient();
  // The first byte says how many of the following bytes are additional data.
  const std::size_t aadSize = std::min<std::size_t>(data[0], size - 1);
  const std::string aad(fuzz::AsText(data + 1, aadSize));
  const std::string plaintext(fuzz::AsText(data + 1 + aadSize, size - 1 - aadSize));

  common::Result<attest::Envelope> env = attest::Seal(r.pub, attest::AsBytes(plaintext), attest::AsBytes(aad));
  FUZZ_CHECK(env.ok());
  const std::string text = common::json::WriteText(env.value, common::json::Writer::Style::kCompact);
  attest::Envelope back;
  FUZZ_CHECK(!common::json::ReadText(text, &back));
  common::Result<attest::Bytes> opened = attest::Open(r.priv, attest::AsBytes(aad), back);
  FUZZ_CHECK(opened.ok());
  FUZZ_CHECK(std::string(opened.value.begin(), opened.value.end()) == plaintext);

  common::Result<attest::Bytes> otherAAD = attest::Open(r.priv, attest::AsBytes(aad + "x"), back);
  FUZZ_CHECK(!otherAAD.ok() && otherAAD.err.Is(attest::ErrCannotOpen));
  // One changed bit anywhere in the nonce or the ciphertext.
  attest::Envelope damaged = back;
  const std::size_t bit = (plaintext.size() * 7 + aadSize) % ((damaged.Nonce.size() + damaged.Ciphertext.size()) * 8);
  attest::Bytes& field = bit / 8 < damaged.Nonce.size() ? damaged.Nonce : damaged.Ciphertext;
  const std::size_t at = bit / 8 < damaged.Nonce.size() ? bit / 8 : bit / 8 - damaged.Nonce.size();
  field[at] = static_cast<std::uint8_t>(field[at] ^ (1u << (bit % 8)));
  common::Result<attest::Bytes> broken = attest::Open(r.priv, attest::AsBytes(aad), damaged);
  FUZZ_CHECK(!broken.ok() && broken.err.Is(attest::ErrCannotOpen));

  // The commands, connected through their standard input and output.
  std::istringstream sealIn(plaintext);
  std::ostringstream sealed;
  FUZZ_CHECK(!cli::seal(r.pubText, aad, "-", sealIn, sealed));
  FUZZ_CHECK(sealed.str().size() > 1 && sealed.str().back() == '\n');
  std::istringstream openIn(sealed.str());
  std::ostringstream out;
  FUZZ_CHECK(!cli::open(r.privText, aad, "-", openIn, out));
  FUZZ_CHECK(out.str() == plaintext);
  return 0;
}
