// The seal and open commands: key material and input in, an envelope or the
// opened message out.
#include "cmd/seal_open.h"

#include <string_view>
#include <utility>

#include "attest/envelope.h"
#include "attest/keys.h"
#include "attest/release.h"
#include "cmd/handlers.h"
#include "common/base64.h"
#include "common/format.h"
#include "common/fs.h"
#include "common/json_decode.h"
#include "common/json_write.h"
#include "common/secret.h"
#include "common/text.h"

namespace cli {

common::Result<std::vector<std::uint8_t>> readKeyMaterial(const std::string& value) {
  if (value.empty()) return usageError("key required");
  common::SecretText file;
  // Any failure to read the file (missing, a directory, no permission) means
  // the value is the key text itself; a file too large to be a key is refused.
  common::Error readErr = common::fs::ReadFile(value, &file, kMaxKeyFile);
  if (readErr.Is(common::fs::ErrTooLarge)) return readErr;
  std::string_view text = readErr ? std::string_view(value) : file.view();
  std::vector<std::uint8_t> key;
  if (common::Error e = common::base64::Decode(common::TrimWhiteSpace(text), &key)) return e;
  return common::Result<std::vector<std::uint8_t>>(std::move(key));
}

common::Result<std::string> readInput(const std::string& in, std::istream& stdinStream, std::size_t stdinLimit) {
  if (in != "-" && !in.empty()) return common::fs::ReadFile(in);
  return common::fs::ReadStream(stdinStream, stdinLimit, "standard input");
}

common::Result<attest::PrivateKey> parseRecipientKey(std::vector<std::uint8_t>* keyBytes) {
  common::Result<attest::PrivateKey> key = attest::ParsePrivateKey(*keyBytes);
  attest::Zero(*keyBytes);
  return key;
}

common::Error seal(const std::string& pub, const std::string& aad, const std::string& in, std::istream& stdinStream,
                   std::ostream& out) {
  // The key comes first, so that a missing key is reported before any input is read.
  common::Result<std::vector<std::uint8_t>> key = readKeyMaterial(pub);
  if (!key.ok()) return key.err;
  common::Result<std::string> message = readInput(in, stdinStream);
  if (!message.ok()) return message.err;
  common::Result<attest::Envelope> env = attest::Seal(key.value, attest::AsBytes(message.value), attest::AsBytes(aad));
  // The message is sealed: give its memory back before the output is built.
  std::string().swap(message.value);
  if (!env.ok()) return env.err;
  return common::fs::WriteOutput(out, common::json::WriteText(env.value, common::json::Writer::Style::kCompact));
}

common::Error open(const std::string& priv, const std::string& aad, const std::string& in, std::istream& stdinStream,
                   std::ostream& out) {
  common::Result<std::vector<std::uint8_t>> keyBytes = readKeyMaterial(priv);
  if (!keyBytes.ok()) return keyBytes.err;
  common::Result<attest::PrivateKey> key = parseRecipientKey(&keyBytes.value);
  if (!key.ok()) return key.err;

  common::Result<std::string> input = readInput(in, stdinStream);
  if (!input.ok()) return input.err;
  // One parse serves both readings below; the input text is read in place
  // and let go as soon as it is parsed, so that the large ciphertext exists
  // at most twice at a time (as text, then as bytes).
  attest::Envelope env;
  {
    common::json::Value doc;
    common::Error parsed = common::json::ParseInPlace(&input.value, common::json::Trailing::kWhiteSpaceOnly, &doc);
    std::string().swap(input.value);
    if (parsed) return common::Errorf("envelope: %w", parsed);
    if (common::Error e = common::json::Decoder().Decode(doc, &env)) return common::Errorf("envelope: %w", e);
    if (env.Ciphertext.empty()) {
      // Not a bare envelope: perhaps a release record that carries one.
      attest::AttestResponse resp;
      if (!common::json::Decoder().Decode(doc, &resp) && !resp.Sealed.Ciphertext.empty()) env = std::move(resp.Sealed);
    }
  }

  common::Result<attest::Bytes> message = attest::Open(key.value, attest::AsBytes(aad), env);
  if (!message.ok()) return message.err;
  common::Error err = common::fs::WriteOutput(
      out, std::string_view(reinterpret_cast<const char*>(message.value.data()), message.value.size()));
  attest::Zero(message.value);
  return err;
}

}  // namespace cli
