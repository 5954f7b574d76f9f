// The seal and open commands: key material and input in, an envelope or the
// opened message out.
#include "cmd/seal_open.h"

#include <algorithm>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "attest/envelope.h"
#include "attest/envelope_stream.h"
#include "attest/keys.h"
#include "cmd/handlers.h"
#include "common/base64.h"
#include "common/format.h"
#include "common/fs.h"
#include "common/memory.h"
#include "common/secret.h"
#include "common/text.h"

namespace cli {

common::Result<std::vector<std::uint8_t>> readKeyMaterial(const std::string& value) {
  if (value.empty()) return usageError("key required");
  common::SecretText file;
  // Any failure to read the file (missing, a directory, no permission) means
  // the value is the key text itself; a file too large to be a key, or one
  // that kept changing while it was read, is refused.
  common::Error readErr = common::fs::ReadFile(value, &file, kMaxKeyFile);
  if (readErr.Is(common::fs::ErrTooLarge) || readErr.Is(common::fs::ErrChanged)) return readErr;
  std::string_view text = readErr ? std::string_view(value) : file.view();
  std::vector<std::uint8_t> key;
  if (common::Error e = common::base64::Decode(common::TrimWhiteSpace(text), &key)) return e;
  return common::Result<std::vector<std::uint8_t>>(std::move(key));
}

common::Result<std::string> readInput(const std::string& in, std::istream& stdinStream, std::size_t stdinLimit) {
  if (in != "-" && !in.empty()) return common::fs::ReadFile(in, kMaxEnvelopeFile);
  return common::fs::ReadStream(stdinStream, stdinLimit, "standard input");
}

common::Result<attest::PrivateKey> parseRecipientKey(std::vector<std::uint8_t>* keyBytes) {
  common::Result<attest::PrivateKey> key = attest::ParsePrivateKey(*keyBytes);
  attest::Zero(*keyBytes);
  return key;
}

namespace {

// Large messages and envelopes pass through in pieces of this size, so that
// neither is ever held as text and as bytes at once.
constexpr std::size_t kPiece = std::size_t{4} << 20;

// The input of `in` in pieces: the named file, or standard input up to its
// limit. Errors name the input as readInput's do.
class InputPieces {
 public:
  explicit InputPieces(std::istream& stdinStream) : stdin_(&stdinStream) {}

  // Opens the named file, waiting for the writer of a FIFO; standard input
  // needs no opening.
  common::Error Open(const std::string& in) {
    if (in == "-" || in.empty()) return common::Error();
    common::Result<common::fs::FileReader> file = common::fs::FileReader::OpenWaitingForWriter(in);
    if (!file.ok()) return file.err;
    file_ = std::move(file.value);
    return common::Error();
  }

  // Fills `buf` as far as the input goes: fewer bytes only at its end.
  common::Result<std::size_t> Read(std::span<char> buf) {
    if (file_) return file_->Fill(buf);
    // Standard input: never more than its limit, whatever follows.
    common::Result<std::size_t> n =
        common::fs::FillFromStream(*stdin_, buf.first(std::min(buf.size(), kMaxStdinInput - read_)), "standard input");
    if (n.ok()) read_ += n.value;
    return n;
  }

 private:
  std::istream* stdin_;
  std::optional<common::fs::FileReader> file_;  // the named file
  std::size_t read_ = 0;  // bytes taken from standard input
};

// The envelope of a file of known length, read in pieces to its end; false
// when its text is not in the plain form that EnvelopeReader reads.
common::Result<bool> streamEnvelope(common::fs::FileReader& file, attest::Envelope* env) {
  attest::EnvelopeReader reader(file.Length());
  // Not zeroed, and in huge pages, as seal's.
  common::LargeStorage buf = common::TakeLarge(kPiece);
  while (true) {
    common::Result<std::size_t> n = file.Read(std::span<char>(buf.get(), kPiece));
    if (!n.ok()) return n.err;
    if (n.value == 0) break;
    if (!reader.Feed(std::string_view(buf.get(), n.value))) return false;
  }
  return reader.Finish(env);
}

// The envelope of a whole text, read by EnvelopeReader unless it already
// declined the text, and otherwise by the general JSON reader and record
// decoder.
common::Result<attest::Envelope> envelopeOf(std::string* text, bool declined) {
  attest::Envelope env;
  if (!declined) {
    attest::EnvelopeReader reader(text->size());
    if (reader.Feed(*text) && reader.Finish(&env)) return env;
  }
  common::Result<attest::Envelope> read = attest::ReadEnvelopeText(text);
  if (!read.ok()) return common::Errorf("envelope: %w", read.err);
  return read;
}

// The envelope that open uses, read from the input of `in`: in pieces when
// the input is a regular file of known length, and with the general JSON
// reader and record decoder whenever the text is not in the plain form of
// envelopes. A named file longer than kMaxEnvelopeFile is refused before
// anything is read or set aside for it.
common::Result<attest::Envelope> readEnvelope(const std::string& in, std::istream& stdinStream) {
  if (in == "-" || in.empty()) {
    common::Result<std::string> input = readInput(in, stdinStream);
    if (!input.ok()) return input.err;
    return envelopeOf(&input.value, false);
  }
  return common::fs::ReadOneVersion(
      in, kMaxEnvelopeFile, [](common::fs::FileReader& file) -> common::Result<attest::Envelope> {
        bool declined = false;
        if (file.KnownLength()) {
          attest::Envelope env;
          common::Result<bool> streamed = streamEnvelope(file, &env);
          if (!streamed.ok()) return streamed.err;
          if (streamed.value) return env;
          if (common::Error e = file.Rewind()) return e;
          declined = true;
        }
        common::Result<std::string> text = file.ReadAll();
        if (!text.ok()) return text.err;
        return envelopeOf(&text.value, declined);
      });
}

std::string_view asText(std::span<const std::uint8_t> b) {
  return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace

common::Error seal(const std::string& pub, const std::string& aad, const std::string& in, std::istream& stdinStream,
                   std::ostream& out) {
  // The key comes first, so that a missing key is reported before any input is read.
  common::Result<std::vector<std::uint8_t>> key = readKeyMaterial(pub);
  if (!key.ok()) return key.err;
  InputPieces input(stdinStream);
  if (common::Error e = input.Open(in)) return e;
  // Not zeroed, and in huge pages: a large message costs a few page faults
  // where small pages would cost a thousand.
  common::LargeStorage storage = common::TakeLarge(kPiece);
  auto* buf = reinterpret_cast<std::uint8_t*>(storage.get());
  const std::span<char> room(storage.get(), kPiece);
  common::Result<std::size_t> n = input.Read(room);
  if (!n.ok()) return n.err;

  common::Result<attest::Sealer> sealer = attest::Sealer::Begin(key.value, attest::AsBytes(aad));
  if (!sealer.ok()) return sealer.err;
  attest::EnvelopeWriter writer;
  std::string text = attest::EnvelopeWriter::Head(sealer.value.EphemeralPub(), sealer.value.Nonce());
  auto append = [&](std::span<const std::uint8_t> piece) {
    const std::size_t at = text.size();
    common::ResizeLarge(text, at + attest::EnvelopeWriter::BodyRoom(piece.size()));
    text.resize(static_cast<std::size_t>(writer.Body(piece, text.data() + at) - text.data()));
  };
  while (true) {
    const std::span<std::uint8_t> piece(buf, n.value);
    if (common::Error e = sealer.value.Update(piece)) return e;
    append(piece);
    if (n.value < kPiece) break;
    // The next piece is read before this one's text is written, so that a
    // message that fits one piece writes nothing when its reading fails.
    n = input.Read(room);
    if (!n.ok()) return n.err;
    if (text.size() >= kPiece) {
      if (common::Error e = common::fs::WriteOutput(out, text)) return e;
      text.clear();
    }
  }
  std::uint8_t tag[attest::kTagSize];
  if (common::Error e = sealer.value.Finish(tag)) return e;
  append(tag);
  text += writer.Tail();
  return common::fs::WriteOutput(out, text);
}

common::Error open(const std::string& priv, const std::string& aad, const std::string& in, std::istream& stdinStream,
                   std::ostream& out) {
  common::Result<std::vector<std::uint8_t>> keyBytes = readKeyMaterial(priv);
  if (!keyBytes.ok()) return keyBytes.err;
  common::Result<attest::PrivateKey> key = parseRecipientKey(&keyBytes.value);
  if (!key.ok()) return key.err;

  common::Result<attest::Envelope> env = readEnvelope(in, stdinStream);
  if (!env.ok()) return env.err;
  // The plaintext takes the place of the ciphertext: the message is held once.
  common::Result<attest::Bytes> message = attest::Open(key.value, attest::AsBytes(aad), std::move(env.value));
  if (!message.ok()) return message.err;
  common::Error err = common::fs::WriteOutput(out, asText(message.value));
  attest::Zero(message.value);
  return err;
}

}  // namespace cli
