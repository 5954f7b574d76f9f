// The JSON form of an envelope, written and read in pieces, so that a large
// message is never held as base64 text and as bytes at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "attest/envelope.h"
#include "attest/release.h"
#include "common/base64.h"
#include "common/plain_object.h"

namespace attest {

// Writes the compact JSON text of an envelope, byte for byte the text the
// record writer gives for it, with the ciphertext arriving in pieces: Head,
// then Body for every piece of the ciphertext (tag included), then Tail.
class EnvelopeWriter {
 public:
  // The text up to the first character of the ciphertext's base64.
  static std::string Head(ByteView ephemeralPub, ByteView nonce);
  // The most characters Body writes for a piece of `n` bytes.
  static constexpr std::size_t BodyRoom(std::size_t n) { return (n + 4) / 3 * 4; }
  // Writes the base64 of `piece` at `out` and returns the end of what it
  // wrote; up to two bytes are held back for the next piece, so that pieces
  // may have any length.
  char* Body(ByteView piece, char* out);
  // The rest: the bytes held back, the end of the object and the line feed.
  std::string Tail();

 private:
  std::uint8_t held_[2] = {};
  std::size_t heldLen_ = 0;
};

// The envelope that opening uses, from its JSON text, by the general JSON
// reader and record decoder: the bare envelope, or, when that has no
// ciphertext, the sealed envelope of a release record if the text decodes
// as one with a ciphertext. `text` is read in place and let go. Errors are
// those of the reader and decoder.
common::Result<Envelope> ReadEnvelopeText(std::string* text);

// Reads the JSON text of an envelope, bare or inside a release record, in
// pieces split anywhere, decoding each base64 member as it arrives.
//
// It reads the plain form that writers of envelopes produce (see
// common::json::PlainObjectReader), with a nested object only as the
// record's sealed envelope. Any other text (and any envelope member that
// would not decode) is declined; the caller then reads the whole text with
// the general JSON reader and record decoder, whose results, errors
// included, are the rule this reader follows for the text it accepts.
class EnvelopeReader final : private common::json::PlainObjectHandler {
 public:
  // `sizeHint` is the length of the whole text when known (0 otherwise), so
  // that a large member's bytes are placed once.
  explicit EnvelopeReader(std::size_t sizeHint = 0) : reader_(this, sizeHint) {}
  // The reader points into itself.
  EnvelopeReader(const EnvelopeReader&) = delete;
  EnvelopeReader& operator=(const EnvelopeReader&) = delete;

  // Reads the next piece; false once the text is declined.
  bool Feed(std::string_view piece) { return reader_.Feed(piece); }
  // After the last piece: whether the text was read whole, and then the
  // envelope that opening uses: the bare envelope, or the release record's
  // when the bare one has no ciphertext and the record decodes with one.
  bool Finish(Envelope* out);

 private:
  // Where the string being read goes.
  enum class Sink { kSkip, kBytes, kTime };

  common::json::Take BeginString(std::string_view key, std::size_t room) override;
  bool Piece(std::string_view run) override { return decoder_.Feed(run); }
  bool EndString(std::string_view text) override;
  void Null(std::string_view key) override;
  bool BeginObject(std::string_view key) override;
  void EndObject() override { inSealed_ = false; }

  common::json::PlainObjectReader reader_;
  bool inSealed_ = false;     // in the record's sealed envelope
  Sink sink_ = Sink::kSkip;
  common::base64::StreamDecoder decoder_{nullptr};

  // The two readings of the outer object: as a bare envelope and as a
  // release record, whose sealed envelope is the nested object.
  Envelope bare_;
  AttestResponse record_;
  bool recordFails_ = false;  // a member the record cannot decode
};

}  // namespace attest
