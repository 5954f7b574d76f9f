#include "common/base64.h"

#include "common/format.h"
#include "common/secret.h"

namespace common::base64 {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int ValueOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

Error Illegal(std::size_t at) { return Error::New(Sprintf("illegal base64 data at input byte %d", at)); }
}  // namespace

std::string Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    unsigned v = at(i) << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.append("==");
  } else if (rest == 2) {
    unsigned v = (at(i) << 16) | (at(i + 1) << 8);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back('=');
  }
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
  result.reserve(text.size() / 4 * 3);
  // Gather quanta of four significant characters, remembering where each
  // character stood so that a fault names its offset in the text.
  char quad[4];
  std::size_t pos[4];
  int n = 0;
  bool done = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') continue;
    if (done) return Illegal(i);
    quad[n] = c;
    pos[n] = i;
    ++n;
    if (n < 4) continue;
    n = 0;
    int v[4];
    for (int k = 0; k < 4; ++k) v[k] = ValueOf(quad[k]);
    if (v[0] < 0) return Illegal(pos[0]);
    if (v[1] < 0) return Illegal(pos[1]);
    if (quad[2] == '=') {
      if (quad[3] != '=') return Illegal(pos[3]);
      result.push_back(static_cast<std::uint8_t>((v[0] << 2) | (v[1] >> 4)));
      done = true;
      continue;
    }
    if (v[2] < 0) return Illegal(pos[2]);
    if (quad[3] == '=') {
      result.push_back(static_cast<std::uint8_t>((v[0] << 2) | (v[1] >> 4)));
      result.push_back(static_cast<std::uint8_t>(((v[1] & 0x0F) << 4) | (v[2] >> 2)));
      done = true;
      continue;
    }
    if (v[3] < 0) return Illegal(pos[3]);
    result.push_back(static_cast<std::uint8_t>((v[0] << 2) | (v[1] >> 4)));
    result.push_back(static_cast<std::uint8_t>(((v[1] & 0x0F) << 4) | (v[2] >> 2)));
    result.push_back(static_cast<std::uint8_t>(((v[2] & 0x03) << 6) | v[3]));
  }
  if (n != 0) {
    // A truncated quantum: name the first byte that is not a valid character,
    // else the end of the text.
    for (int k = 0; k < n; ++k)
      if (ValueOf(quad[k]) < 0) return Illegal(pos[k]);
    return Illegal(text.size());
  }
  *out = std::move(result);
  guard.buf = nullptr;
  return Error();
}

}  // namespace common::base64
