#include "common/base64.h"

#include <algorithm>
#include <cstddef>

#include "common/format.h"
#include "common/memory.h"
#include "common/secret.h"

namespace common::base64 {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each alphabet character, kBad for every other byte.
constexpr std::uint8_t kBad = 0xFF;
struct DecodeTable {
  std::uint8_t v[256];
  constexpr DecodeTable() : v() {
    for (std::uint8_t& x : v) x = kBad;
    for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
};
constexpr DecodeTable kValues;

int valueOf(char c) {
  std::uint8_t v = kValues.v[static_cast<unsigned char>(c)];
  return v == kBad ? -1 : v;
}

Error illegal(std::size_t at) { return Error::New(Sprintf("invalid base64 at byte %d", at)); }

// Decodes whole quanta of four alphabet characters from the start of `text`
// (`n` bytes) into `o`, straight through the table, and stops at the first
// quantum with anything else (a line break, padding, a bad byte) or fewer
// than four characters left. Returns the number of characters decoded.
std::size_t decodeQuanta(const char* text, std::size_t n, std::uint8_t* o) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const auto* q = reinterpret_cast<const unsigned char*>(text + i);
    std::uint8_t a = kValues.v[q[0]], b = kValues.v[q[1]], c = kValues.v[q[2]], d = kValues.v[q[3]];
    if (((a | b | c | d) & 0xC0) != 0) break;  // kBad has the high bits set
    o[0] = static_cast<std::uint8_t>((a << 2) | (b >> 4));
    o[1] = static_cast<std::uint8_t>(((b & 0x0F) << 4) | (c >> 2));
    o[2] = static_cast<std::uint8_t>(((c & 0x03) << 6) | d);
    o += 3;
  }
  return i;
}
}  // namespace

char* EncodeTo(char* o, std::string_view bytes) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() / 3 * 3;
  for (std::size_t i = 0; i < whole; i += 3) {
    unsigned v = (unsigned{in[i]} << 16) | (unsigned{in[i + 1]} << 8) | in[i + 2];
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
    o += 4;
  }
  const std::size_t rest = bytes.size() - whole;
  if (rest == 0) return o;
  unsigned v = unsigned{in[whole]} << 16;
  if (rest == 2) v |= unsigned{in[whole + 1]} << 8;
  o[0] = kAlphabet[v >> 18];
  o[1] = kAlphabet[(v >> 12) & 63];
  o[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
  o[3] = '=';
  return o + 4;
}

void AppendEncoded(std::string* out, std::string_view bytes) {
  const std::size_t start = out->size();
  ResizeLarge(*out, start + EncodedSize(bytes.size()));
  EncodeTo(out->data() + start, bytes);
}

std::string Encode(std::string_view bytes) {
  std::string out;
  AppendEncoded(&out, bytes);
  return out;
}

std::string Encode(const std::vector<std::uint8_t>& bytes) {
  return Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

namespace {
// Decoded bytes may be key material: a failed decoding wipes what it had
// produced before the buffer is released.
struct WipeOnFailure {
  std::vector<std::uint8_t>* buf;
  ~WipeOnFailure() {
    if (buf) Wipe(buf->data(), buf->size());
  }
};
}  // namespace

Error Decode(std::string_view text, std::vector<std::uint8_t>* out) {
  std::vector<std::uint8_t> result;
  WipeOnFailure guard{&result};
  ResizeLarge(result, text.size() / 4 * 3);
  std::uint8_t* o = result.data();
  // Whole quanta of plain alphabet characters take the fast path; the
  // careful loop below takes over from the first quantum with anything else.
  std::size_t i = decodeQuanta(text.data(), text.size(), o);
  o += i / 4 * 3;
  auto put = [&](std::uint8_t x) { *o++ = x; };
  // Gather quanta of four significant characters, remembering where each
  // character stood so that a fault names its offset in the text.
  char quad[4];
  std::size_t pos[4];
  int n = 0;
  bool done = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') continue;
    if (done) return illegal(i);
    quad[n] = c;
    pos[n] = i;
    ++n;
    if (n < 4) continue;
    n = 0;
    int v[4];
    for (int k = 0; k < 4; ++k) v[k] = valueOf(quad[k]);
    if (v[0] < 0) return illegal(pos[0]);
    if (v[1] < 0) return illegal(pos[1]);
    if (quad[2] == '=') {
      if (quad[3] != '=') return illegal(pos[3]);
      put(static_cast<std::uint8_t>((v[0] << 2) | (v[1] >> 4)));
      done = true;
      continue;
    }
    if (v[2] < 0) return illegal(pos[2]);
    if (quad[3] == '=') {
      put(static_cast<std::uint8_t>((v[0] << 2) | (v[1] >> 4)));
      put(static_cast<std::uint8_t>(((v[1] & 0x0F) << 4) | (v[2] >> 2)));
      done = true;
      continue;
    }
    if (v[3] < 0) return illegal(pos[3]);
    put(static_cast<std::uint8_t>((v[0] << 2) | (v[1] >> 4)));
    put(static_cast<std::uint8_t>(((v[1] & 0x0F) << 4) | (v[2] >> 2)));
    put(static_cast<std::uint8_t>(((v[2] & 0x03) << 6) | v[3]));
  }
  if (n != 0) {
    // A truncated quantum: name the first byte that is not a valid character,
    // else the end of the text.
    for (int k = 0; k < n; ++k)
      if (valueOf(quad[k]) < 0) return illegal(pos[k]);
    return illegal(text.size());
  }
  // Every quantum of four characters gives at most three bytes, so the
  // buffer sized from the text only ever shrinks here, in place.
  result.resize(static_cast<std::size_t>(o - result.data()));
  *out = std::move(result);
  guard.buf = nullptr;
  return Error();
}

bool StreamDecoder::quantum() {
  n_ = 0;
  int v[4];
  for (int k = 0; k < 4; ++k) v[k] = valueOf(quad_[k]);
  if (v[0] < 0 || v[1] < 0) return false;
  out_->push_back(static_cast<std::uint8_t>((v[0] << 2) | (v[1] >> 4)));
  if (quad_[2] == '=') {
    done_ = true;
    return quad_[3] == '=';
  }
  if (v[2] < 0) return false;
  out_->push_back(static_cast<std::uint8_t>(((v[1] & 0x0F) << 4) | (v[2] >> 2)));
  if (quad_[3] == '=') {
    done_ = true;
    return true;
  }
  if (v[3] < 0) return false;
  out_->push_back(static_cast<std::uint8_t>(((v[2] & 0x03) << 6) | v[3]));
  return true;
}

bool StreamDecoder::Feed(std::string_view piece) {
  std::size_t i = 0;
  // First the quantum that the previous piece left open, one character at a time.
  while (n_ != 0 && i < piece.size()) {
    quad_[n_++] = piece[i++];
    if (n_ == 4 && !quantum()) return false;
  }
  if (i == piece.size()) return true;
  if (done_) return false;
  // Then whole quanta straight into the output, which grows at most once per
  // piece and then at least twofold, so that a text of many pieces is not
  // copied once per piece.
  const std::size_t start = out_->size();
  const std::size_t need = start + (piece.size() - i) / 4 * 3;
  if (need > out_->capacity()) ReserveLarge(*out_, std::max(need, out_->capacity() * 2));
  out_->resize(need);
  const std::size_t used = decodeQuanta(piece.data() + i, piece.size() - i, out_->data() + start);
  out_->resize(start + used / 4 * 3);
  i += used;
  // The rest: a quantum with padding or a bad byte, or the start of one that
  // the next piece completes.
  for (; i < piece.size(); ++i) {
    if (done_) return false;
    quad_[n_++] = piece[i];
    if (n_ == 4 && !quantum()) return false;
  }
  return true;
}

}  // namespace common::base64
