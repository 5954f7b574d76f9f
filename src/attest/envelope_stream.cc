// The envelope's JSON text in pieces: written while a message is sealed,
// read while an envelope's ciphertext is decoded.
#include "attest/envelope_stream.h"

#include <cstring>
#include <utility>

#include "common/json.h"
#include "common/json_decode.h"
#include "common/json_write.h"
#include "common/memory.h"
#include "common/text.h"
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

using Slot = EnvelopeReader::Slot;

// Lists the members of a record from its own description.
struct SlotCollector {
  std::vector<Slot>* slots;
  void operator()(std::string_view key, std::string&, unsigned = common::json::kNone) {
    slots->push_back({key, Slot::Kind::kText, nullptr});
  }
  void operator()(std::string_view key, Bytes& b, unsigned = common::json::kNone) {
    slots->push_back({key, Slot::Kind::kBytes, &b});
  }
  void operator()(std::string_view key, common::Timestamp&, unsigned = common::json::kNone) {
    slots->push_back({key, Slot::Kind::kTime, nullptr});
  }
  void operator()(std::string_view key, Envelope&, unsigned = common::json::kNone) {
    slots->push_back({key, Slot::Kind::kEnvelope, nullptr});
  }
};

template <class T>
std::vector<Slot> slotsOf(T& record) {
  std::vector<Slot> slots;
  SlotCollector c{&slots};
  T::Fields(record, c);
  return slots;
}

// The member that `key` fills: the one whose key it equals, failing that the
// one it equals without regard to case; nullptr for none.
const Slot* find(const std::vector<Slot>& slots, std::string_view key) {
  for (const Slot& s : slots) {
    if (s.key == key) return &s;
  }
  for (const Slot& s : slots) {
    if (common::EqualFold(s.key, key)) return &s;
  }
  return nullptr;
}

// Keys longer than this fill no member; only this much of a key is kept.
constexpr std::size_t kLongestKey = 64;
// A time stamp is a few dozen characters; a longer text is left to the
// general reader.
constexpr std::size_t kLongestTime = 256;

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// A character this reader takes inside a string: printable ASCII but the
// backslash (the closing quote ends the string before it is looked at).
bool isPlain(char c) { return c >= 0x20 && c <= 0x7E && c != '\\'; }
bool allPlain(std::string_view s) {
  for (char c : s) {
    if (!isPlain(c)) return false;
  }
  return true;
}

}  // namespace

EnvelopeReader::EnvelopeReader(std::size_t sizeHint)
    : sizeHint_(sizeHint), bareSlots_(slotsOf(bare_)), recordSlots_(slotsOf(record_)),
      sealedSlots_(slotsOf(record_.Sealed)) {}

bool EnvelopeReader::decline() {
  state_ = State::kDeclined;
  return false;
}

bool EnvelopeReader::startString(std::string_view rest) {
  sink_ = Sink::kSkip;
  Bytes* target = nullptr;
  if (depth_ == 2) {
    if (const Slot* s = find(sealedSlots_, key_)) target = s->bytes;
  } else {
    const Slot* bare = find(bareSlots_, key_);
    const Slot* rec = find(recordSlots_, key_);
    if (bare != nullptr && rec != nullptr) return false;
    if (bare != nullptr) {
      target = bare->bytes;
    } else if (rec != nullptr) {
      switch (rec->kind) {
        case Slot::Kind::kText: break;
        case Slot::Kind::kBytes: target = rec->bytes; break;
        case Slot::Kind::kTime:
          sink_ = Sink::kTime;
          time_.clear();
          break;
        case Slot::Kind::kEnvelope: recordFails_ = true; break;
      }
    }
  }
  if (target == nullptr) return true;
  sink_ = Sink::kBytes;
  target->clear();
  // A string that goes on past this piece may run to the end of the text:
  // room for that much is reserved now (and only touched as it fills), so
  // that the bytes are never moved while they grow.
  if (rest.find('"') == std::string_view::npos) {
    const std::size_t left = sizeHint_ > consumed_ ? sizeHint_ - consumed_ : 0;
    common::ReserveLarge(*target, left / 4 * 3 + 3);
  }
  decoder_ = common::base64::StreamDecoder(target);
  return true;
}

bool EnvelopeReader::endString() {
  switch (sink_) {
    case Sink::kSkip: return true;
    case Sink::kBytes: return decoder_.Finish();
    case Sink::kTime:
      if (!common::ParseTimestamp(time_).ok()) recordFails_ = true;
      return true;
  }
  return false;
}

bool EnvelopeReader::openObject() {
  // Only the record's sealed envelope is an object.
  if (depth_ != 1 || find(bareSlots_, key_) != nullptr) return false;
  const Slot* rec = find(recordSlots_, key_);
  if (rec == nullptr || rec->kind != Slot::Kind::kEnvelope) return false;
  depth_ = 2;
  state_ = State::kKeyOrEnd;
  return true;
}

void EnvelopeReader::closeObject() {
  --depth_;
  state_ = depth_ == 0 ? State::kTrailing : State::kAfterValue;
}

void EnvelopeReader::applyNull() {
  // Null empties a byte string and leaves every other member as it is.
  const Slot* s = nullptr;
  if (depth_ == 2) {
    s = find(sealedSlots_, key_);
  } else {
    s = find(bareSlots_, key_);
    if (s == nullptr) s = find(recordSlots_, key_);
  }
  if (s != nullptr && s->kind == Slot::Kind::kBytes) s->bytes->clear();
}

bool EnvelopeReader::Feed(std::string_view p) {
  std::size_t i = 0;
  const std::size_t n = p.size();
  auto skipWhiteSpace = [&] {
    while (i < n && isWhiteSpace(p[i])) ++i;
    return i < n;
  };
  while (i < n) {
    switch (state_) {
      case State::kDeclined: return false;
      case State::kStart:
        if (!skipWhiteSpace()) break;
        if (p[i++] != '{') return decline();
        depth_ = 1;
        state_ = State::kKeyOrEnd;
        break;
      case State::kKeyOrEnd:
      case State::kKeyAfterComma:
        if (!skipWhiteSpace()) break;
        if (p[i] == '"') {
          ++i;
          key_.clear();
          state_ = State::kKey;
          break;
        }
        // An object may end before its first member, not after a comma.
        if (p[i++] != '}' || state_ == State::kKeyAfterComma) return decline();
        closeObject();
        break;
      case State::kKey:
        for (; i < n && p[i] != '"'; ++i) {
          if (!isPlain(p[i])) return decline();
          if (key_.size() <= kLongestKey) key_.push_back(p[i]);
        }
        if (i < n) {
          ++i;
          state_ = State::kColon;
        }
        break;
      case State::kColon:
        if (!skipWhiteSpace()) break;
        if (p[i++] != ':') return decline();
        state_ = State::kValue;
        break;
      case State::kValue:
        if (!skipWhiteSpace()) break;
        if (p[i] == '"') {
          ++i;
          if (!startString(p.substr(i))) return decline();
          state_ = State::kString;
        } else if (p[i] == 'n') {
          ++i;
          nullAt_ = 1;
          state_ = State::kNull;
        } else if (p[i] == '{') {
          ++i;
          if (!openObject()) return decline();
        } else {
          return decline();
        }
        break;
      case State::kNull:
        for (; i < n && nullAt_ < 4; ++i, ++nullAt_) {
          if (p[i] != "null"[nullAt_]) return decline();
        }
        if (nullAt_ == 4) {
          applyNull();
          state_ = State::kAfterValue;
        }
        break;
      case State::kString: {
        const void* q = std::memchr(p.data() + i, '"', n - i);
        const std::size_t end = q != nullptr ? static_cast<std::size_t>(static_cast<const char*>(q) - p.data()) : n;
        const std::string_view run = p.substr(i, end - i);
        switch (sink_) {
          case Sink::kSkip:
            if (!allPlain(run)) return decline();
            break;
          case Sink::kBytes:
            // The decoder refuses everything outside the base64 alphabet,
            // escapes and control characters included.
            if (!decoder_.Feed(run)) return decline();
            break;
          case Sink::kTime:
            if (!allPlain(run) || time_.size() + run.size() > kLongestTime) return decline();
            time_ += run;
            break;
        }
        i = end;
        if (q != nullptr) {
          ++i;
          if (!endString()) return decline();
          state_ = State::kAfterValue;
        }
        break;
      }
      case State::kAfterValue:
        if (!skipWhiteSpace()) break;
        if (p[i++] == ',') {
          state_ = State::kKeyAfterComma;
        } else if (p[i - 1] == '}') {
          closeObject();
        } else {
          return decline();
        }
        break;
      case State::kTrailing:
        if (skipWhiteSpace()) return decline();
        break;
    }
  }
  consumed_ += n;
  return state_ != State::kDeclined;
}

bool EnvelopeReader::Finish(Envelope* out) {
  if (state_ != State::kTrailing) return decline();
  *out = std::move(bare_);
  if (out->Ciphertext.empty() && !recordFails_ && !record_.Sealed.Ciphertext.empty()) *out = std::move(record_.Sealed);
  return true;
}

}  // namespace attest
