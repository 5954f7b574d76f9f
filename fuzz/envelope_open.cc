// Opening envelopes that nobody sealed: the JSON reading of the envelope (or
// of a release record that carries one) and the open command. Every such
// envelope is refused as one that cannot be opened, and nothing is written.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "attest/envelope.h"
#include "attest/release.h"
#include "cmd/handlers.h"
#include "common/json_decode.h"
#include "envelope_keys.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::AsText(data, size);
  const fuzz::Recipient& r = fuzz::recipient();

  attest::Envelope env;
  if (!common::json::ReadText(text, &env)) {
    common::Result<attest::Bytes> opened = attest::Open(r.priv, {}, env);
    FUZZ_CHECK(!opened.ok() && opened.err.Is(attest::ErrCannotOpen));
  }
  attest::AttestResponse resp;
  if (!common::json::ReadText(text, &resp)) {
    common::Result<attest::Bytes> opened = attest::Open(r.priv, {}, resp.Sealed);
    FUZZ_CHECK(!opened.ok() && opened.err.Is(attest::ErrCannotOpen));
  }

  std::istringstream in{std::string(text)};
  std::ostringstream out;
  common::Error e = cli::open(r.privText, "", "-", in, out);
  FUZZ_CHECK(e && !e.Message().empty());
  FUZZ_CHECK(out.str().empty());
  return 0;
}
