// The envelope's JSON text in pieces: written while a message is sealed,
// read while an envelope's ciphertext is decoded.
#include "attest/envelope_stream.h"

#include <utility>

#include "common/json.h"
#include "common/json_decode.h"
#include "common/json_write.h"
#include "common/memory.h"
#include "common/timestamp.h"

namespace attest {

namespace {

// The ciphertext is the last member of the envelope, so the record writer's
// text of an envelope without one ends in its empty string, the end of the
// object and the line feed: the text before the ciphertext's base64 and the
// text after it.
constexpr std::string_view kAfterCiphertext = "\"}\n";

std::string_view asText(ByteView b) { return std::string_view(reinterpret_cast<const char*>(b.data()), b.size()); }

}  // namespace

std::string EnvelopeWriter::Head(ByteView ephemeralPub, ByteView nonce) {
  Envelope env{Bytes(ephemeralPub.begin(), ephemeralPub.end()), Bytes(nonce.begin(), nonce.end()), {}};
  std::string text = common::json::WriteText(env, common::json::Writer::Style::kCompact);
  text.resize(text.size() - kAfterCiphertext.size());
  return text;
}

char* EnvelopeWriter::Body(ByteView piece, char* out) {
  // Complete the group of three that the last piece began.
  std::size_t i = 0;
  while (heldLen_ != 0 && heldLen_ < 3 && i < piece.size()) {
    if (heldLen_ == 2) {
      const std::uint8_t group[3] = {held_[0], held_[1], piece[i++]};
      out = common::base64::EncodeTo(out, asText(group));
      heldLen_ = 0;
    } else {
      held_[heldLen_++] = piece[i++];
    }
  }
  const std::size_t whole = (piece.size() - i) / 3 * 3;
  out = common::base64::EncodeTo(out, asText(piece.subspan(i, whole)));
  for (i += whole; i < piece.size(); ++i) held_[heldLen_++] = piece[i];
  return out;
}

std::string EnvelopeWriter::Tail() {
  std::string text(common::base64::EncodedSize(heldLen_), '\0');
  common::base64::EncodeTo(text.data(), asText(ByteView(held_, heldLen_)));
  heldLen_ = 0;
  text += kAfterCiphertext;
  return text;
}

common::Result<Envelope> ReadEnvelopeText(std::string* text) {
  // One parse serves both readings below; the text is read in place and let
  // go as soon as it is parsed, so that a large ciphertext exists at most
  // twice at a time (as text, then as bytes).
  common::json::Value doc;
  common::Error parsed = common::json::ParseInPlace(text, common::json::Trailing::kWhiteSpaceOnly, &doc);
  std::string().swap(*text);
  if (parsed) return parsed;
  Envelope env;
  if (common::Error e = common::json::Decoder().Decode(doc, &env)) return e;
  if (env.Ciphertext.empty()) {
    // Not a bare envelope: perhaps a release record that carries one.
    AttestResponse resp;
    if (!common::json::Decoder().Decode(doc, &resp) && !resp.Sealed.Ciphertext.empty()) env = std::move(resp.Sealed);
  }
  return env;
}

namespace {

using common::json::Take;

// Calls `f` with the member of `record` at position `index` (from
// common::json::FieldIndex, the decoder's key rule); nothing for -1.
template <class T, class F>
void withMember(T& record, int index, F&& f) {
  int i = 0;
  auto visit = [&](std::string_view, auto& member, auto&&...) {
    if (i++ == index) f(member);
  };
  T::Fields(record, visit);
}

// One callable of several, each taking one type of member: what a member
// is read as follows from its type.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace

Take EnvelopeReader::BeginString(std::string_view key, std::size_t room) {
  sink_ = Sink::kSkip;
  Bytes* target = nullptr;
  if (inSealed_) {
    withMember(record_.Sealed, common::json::FieldIndex(record_.Sealed, key), [&](Bytes& b) { target = &b; });
  } else {
    const int bare = common::json::FieldIndex(bare_, key);
    const int record = common::json::FieldIndex(record_, key);
    if (bare >= 0 && record >= 0) return Take::kDecline;
    withMember(bare_, bare, [&](Bytes& b) { target = &b; });
    withMember(record_, record,
               Overload{[](std::string&) {}, [&](Bytes& b) { target = &b; },
                        [&](common::Timestamp&) { sink_ = Sink::kTime; },
                        [&](Envelope&) { recordFails_ = true; }});
  }
  if (sink_ == Sink::kTime) return Take::kText;
  if (target == nullptr) return Take::kSkip;
  sink_ = Sink::kBytes;
  target->clear();
  // Room for the whole string is reserved now (and only touched as it
  // fills), so that the bytes are never moved while they grow.
  common::ReserveLarge(*target, room / 4 * 3 + 3);
  decoder_ = common::base64::StreamDecoder(target);
  return Take::kPieces;
}

bool EnvelopeReader::EndString(std::string_view text) {
  switch (sink_) {
    case Sink::kSkip: return true;
    case Sink::kBytes: return decoder_.Finish();
    case Sink::kTime:
      if (!common::ParseTimestamp(text).ok()) recordFails_ = true;
      return true;
  }
  return false;
}

bool EnvelopeReader::BeginObject(std::string_view key) {
  // Only the record's sealed envelope is an object.
  if (inSealed_ || common::json::FieldIndex(bare_, key) >= 0) return false;
  withMember(record_, common::json::FieldIndex(record_, key),
             Overload{[&](Envelope&) { inSealed_ = true; }, [](auto&) {}});
  return inSealed_;
}

void EnvelopeReader::Null(std::string_view key) {
  // Null empties a byte string and leaves every other member as it is.
  auto empty = Overload{[](Bytes& b) { b.clear(); }, [](auto&) {}};
  if (inSealed_) {
    withMember(record_.Sealed, common::json::FieldIndex(record_.Sealed, key), empty);
    return;
  }
  const int bare = common::json::FieldIndex(bare_, key);
  if (bare >= 0) {
    withMember(bare_, bare, empty);
  } else {
    withMember(record_, common::json::FieldIndex(record_, key), empty);
  }
}

bool EnvelopeReader::Finish(Envelope* out) {
  if (!reader_.Finish()) return false;
  *out = std::move(bare_);
  if (out->Ciphertext.empty() && !recordFails_ && !record_.Sealed.Ciphertext.empty()) *out = std::move(record_.Sealed);
  return true;
}

}  // namespace attest
