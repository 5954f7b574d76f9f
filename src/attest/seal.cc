/*
 * Seals a message to an X25519 public key and opens it with the matching private key; the same
 * file also holds the key helpers, the AES-256-GCM wrapper, time stamps and the JSON writer of the
 * release record. Seal makes a one-time key pair, agrees a secret with the recipient key, and
 * derives the AES key with HKDF over both public keys. It then draws a random nonce and encrypts.
 * Open repeats the agreement and derivation from the private key and the envelope's one-time key,
 * then decrypts and checks the tag. The GCM context keeps the key from newGCM, so each Seal or
 * Open call sets only the direction and the nonce.
 */
#include "attest/seal.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/format.h"

namespace attest {

// Open wraps this value with %w so that Is matches, and GCM::Open returns it bare, which gives
// exactly "attest: cannot open envelope".
const common::Error ErrCannotOpen = common::Error::New("attest: cannot open envelope");

// An empty span is skipped, so the data pointer of an empty buffer is never passed to
// OPENSSL_cleanse.
void Zero(std::span<std::uint8_t> b) {
  if (!b.empty()) OPENSSL_cleanse(b.data(), b.size());
}

// Takes only the oldest error code, then clears the whole queue so the next call starts clean;
// with nothing queued (code 0) the error is `what` alone.
common::Error opensslError(std::string_view what) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return common::Error::New(std::string(what));
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return common::Error::New(std::string(what) + ": " + buf);
}

// ---- keys ----

PrivateKey& PrivateKey::operator=(PrivateKey&& o) noexcept {
  // Without this guard, a self-move would free the key and then keep the freed pointer.
  if (this != &o) {
    EVP_PKEY_free(key_);
    key_ = o.key_;
    o.key_ = nullptr;
  }
  return *this;
}

// A default or moved-from key holds null, which EVP_PKEY_free accepts.
PrivateKey::~PrivateKey() { EVP_PKEY_free(key_); }

// The size is checked before OpenSSL sees the bytes; 33 bytes gives "invalid private key size 33,
// want 32".
common::Result<PrivateKey> ParsePrivateKey(ByteView raw) {
  if (raw.size() != kKeySize) {
    return common::Errorf("x25519: invalid private key size %d, want %d", raw.size(), kKeySize);
  }
  // OpenSSL keeps its own copy of the scalar and wipes it when the key is freed.
  EVP_PKEY* k = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, raw.data(), raw.size());
  if (k == nullptr) return opensslError("x25519: private key");
  return PrivateKey(k);
}

common::Result<PrivateKey> GenerateKey() {
  EVP_PKEY* k = EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519");
  if (k == nullptr) return opensslError("x25519: generate key");
  return PrivateKey(k);
}

namespace {

// Ed25519 keys fail the type check. A public-only X25519 key fails the length query, made with a
// null buffer, because it has no private part.
bool isX25519Private(const PrivateKey& key) {
  if (key.empty() || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_X25519) return false;
  std::size_t len = 0;
  return EVP_PKEY_get_raw_private_key(key.get(), nullptr, &len) == 1 && len == kKeySize;
}

}  // namespace

// Only the key type is checked, so a public-only X25519 key also yields its 32 bytes; the len
// check guards against a shorter answer.
common::Result<Bytes> PublicKeyOf(const PrivateKey& key) {
  if (key.empty() || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_X25519) {
    return common::Error::New("x25519: not an X25519 key");
  }
  Bytes pub(kKeySize);
  std::size_t len = pub.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), pub.data(), &len) != 1 || len != kKeySize) {
    return opensslError("x25519: public key");
  }
  return pub;
}

// On failure `out` is zeroed, so no part of the scalar is left behind.
common::Error PrivateKeyBytes(const PrivateKey& key, Key32* out) {
  if (!isX25519Private(key)) return common::Error::New("x25519: not an X25519 private key");
  std::size_t len = out->size();
  if (EVP_PKEY_get_raw_private_key(key.get(), out->data(), &len) != 1 || len != kKeySize) {
    Zero(out->span());
    return opensslError("x25519: private key");
  }
  return common::Error();
}

common::Error parsePublicKey(ByteView pub) {
  if (pub.size() != kKeySize) {
    return common::Errorf("x25519: invalid public key size %d, want %d", pub.size(), kKeySize);
  }
  return common::Error();
}

// Call order: parsePublicKey, then building the peer key object, then derivation. Size faults are
// therefore reported before OpenSSL is involved; len starts at the 32-byte capacity of `secret`.
common::Error agree(const PrivateKey& priv, ByteView peerPub, Key32* secret) {
  if (common::Error e = parsePublicKey(peerPub)) return e;
  EVP_PKEY* peer = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPub.data(), peerPub.size());
  if (peer == nullptr) return opensslError("x25519: peer key");
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, priv.get(), nullptr);
  common::Error err;
  std::size_t len = secret->size();
  // Any failure to create or set up the derivation context is reported with OpenSSL's own text.
  if (ctx == nullptr || EVP_PKEY_derive_init(ctx) != 1 || EVP_PKEY_derive_set_peer_ex(ctx, peer, 0) != 1) {
    err = opensslError("x25519: key agreement");
  } else if (EVP_PKEY_derive(ctx, secret->data(), &len) != 1 || len != kKeySize) {
    // OpenSSL itself refuses an all-zero result; the check below covers the
    // same case for any provider that does not.
    ERR_clear_error();
    // A derivation failure is reported as a low-order peer key, and the error queue is cleared so
    // the cause does not linger.
    err = common::Error::New("x25519: low-order peer key, shared secret is all zero");
  } else {
    // CRYPTO_memcmp takes the same time whatever the bytes, so comparing the secret against zeros
    // does not depend on its contents.
    static const std::uint8_t kZeros[kKeySize] = {};
    if (CRYPTO_memcmp(secret->data(), kZeros, kKeySize) == 0) {
      err = common::Error::New("x25519: low-order peer key, shared secret is all zero");
    }
  }
  // Every refusal leaves `secret` all zero, which the Wycheproof test checks.
  if (err) Zero(secret->span());
  // Both objects are freed on every path, including when the context was never created.
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(peer);
  return err;
}

// For two 32-byte keys the salt is 64 bytes, one-time key first; Seal and Open must pass the keys
// in the same order, or the derived keys differ.
common::Error deriveKey(const Key32& secret, ByteView ephemeralPub, ByteView recipientPub, Key32* key) {
  std::vector<std::uint8_t> salt;
  salt.reserve(ephemeralPub.size() + recipientPub.size());
  salt.insert(salt.end(), ephemeralPub.begin(), ephemeralPub.end());
  salt.insert(salt.end(), recipientPub.begin(), recipientPub.end());

  // The context keeps its own reference to the fetched KDF, so the fetched handle is released
  // right away.
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr);
  if (kdf == nullptr) return opensslError("hkdf");
  EVP_KDF_CTX* kctx = EVP_KDF_CTX_new(kdf);
  EVP_KDF_free(kdf);
  if (kctx == nullptr) return opensslError("hkdf");

  // This is a mutable array because the OSSL_PARAM constructor takes char*; the length 0 passed
  // below makes OpenSSL measure the string itself.
  char digest[] = "SHA256";
  // OSSL_PARAM takes non-const pointers; the KDF only reads these buffers.
  OSSL_PARAM params[5];
  std::size_t n = 0;
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  params[n++] =
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(secret.data()), secret.size());
  // An empty salt is left out: HKDF then uses a block of zeros, as RFC 5869 says.
  if (!salt.empty()) params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), salt.size());
  // The context label as HKDF info ties the derived key to this envelope format.
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(kContextLabel.data()),
                                                  kContextLabel.size());
  params[n] = OSSL_PARAM_construct_end();
  common::Error err;
  // Writes exactly 32 bytes; on failure the key is zeroed before the error is built.
  if (EVP_KDF_derive(kctx, key->data(), key->size(), params) != 1) {
    Zero(key->span());
    err = opensslError("hkdf");
  }
  EVP_KDF_CTX_free(kctx);  // wipes the context's copy of the secret
  return err;
}

// ---- AES-256-GCM ----

GCM& GCM::operator=(GCM&& o) noexcept {
  // Without this guard, a self-move would free the context and then keep the freed pointer.
  if (this != &o) {
    EVP_CIPHER_CTX_free(ctx_);
    ctx_ = o.ctx_;
    o.ctx_ = nullptr;
  }
  return *this;
}

GCM::~GCM() { EVP_CIPHER_CTX_free(ctx_); }

// The cipher and key are set once with the direction set to encrypt and no nonce. Seal and Open
// later re-initialise with null cipher and key, keeping this key schedule.
common::Result<GCM> newGCM(const Key32& key) {
  GCM g;
  g.ctx_ = EVP_CIPHER_CTX_new();
  if (g.ctx_ == nullptr) return opensslError("aes-256-gcm");
  // The key schedule stays in the context; each Seal or Open sets only the
  // direction and the nonce. The context is wiped when it is freed.
  if (EVP_CipherInit_ex2(g.ctx_, EVP_aes_256_gcm(), key.data(), nullptr, 1, nullptr) != 1) {
    return opensslError("aes-256-gcm");
  }
  return g;
}

namespace {

// Feeds `data` to the cipher in pieces that fit the int lengths of the EVP calls.
bool update(EVP_CIPHER_CTX* ctx, std::uint8_t* out, ByteView data, std::size_t* written) {
  // Chunks of 2^30 bytes keep each length within int; for example, a 3 GiB input is fed in three
  // calls.
  constexpr std::size_t kChunk = 1u << 30;
  std::size_t done = 0;
  while (done < data.size()) {
    std::size_t n = std::min(kChunk, data.size() - done);
    int outl = 0;
    // A null output pointer makes a GCM context take the data as additional data, so the same
    // helper feeds both the aad and the text.
    if (EVP_CipherUpdate(ctx, out == nullptr ? nullptr : out + *written, &outl, data.data() + done,
                         static_cast<int>(n)) != 1) {
      return false;
    }
    done += n;
    *written += static_cast<std::size_t>(outl);
  }
  return true;
}

}  // namespace

// Errors from Seal are ordinary errors, not ErrCannotOpen. The output is sized once as text + 16,
// so a 5-byte message gives 21 bytes.
common::Result<Bytes> GCM::Seal(ByteView nonce, ByteView plaintext, ByteView aad) {
  if (ctx_ == nullptr) return common::Error::New("aes-256-gcm: no key");
  if (nonce.size() != kNonceSize) return common::Error::New("aes-256-gcm: bad nonce size");
  // Null cipher and key keep the key from newGCM; this call sets only the nonce and the direction
  // to encrypt.
  if (EVP_CipherInit_ex2(ctx_, nullptr, nullptr, nonce.data(), 1, nullptr) != 1) return opensslError("aes-256-gcm");
  Bytes out(plaintext.size() + kTagSize);
  // The aad count is kept apart so that it never shifts the write position of the encrypted text.
  std::size_t aadWritten = 0, written = 0;
  // The additional data must go in before the text, or GCM will not authenticate it.
  if (!update(ctx_, nullptr, aad, &aadWritten) || !update(ctx_, out.data(), plaintext, &written)) {
    return opensslError("aes-256-gcm: encrypt");
  }
  int outl = 0;
  if (EVP_CipherFinal_ex(ctx_, out.data() + written, &outl) != 1) return opensslError("aes-256-gcm: encrypt");
  written += static_cast<std::size_t>(outl);
  // The tag is written directly after the text, so `written` must equal the text length; otherwise
  // it would overwrite text or leave a gap.
  if (written != plaintext.size() ||
      EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), out.data() + written) != 1) {
    return opensslError("aes-256-gcm: tag");
  }
  return out;
}

// The first line of the output buffer zeroes and clears whatever the caller left in it. Every
// refusal then zeroes the output, clears OpenSSL's queue and returns the bare sentinel, so all
// failures read alike.
common::Error GCM::Open(ByteView nonce, ByteView ciphertext, ByteView aad, Bytes* plaintext) {
  auto refuse = [&]() {
    Zero(*plaintext);
    ERR_clear_error();
    return ErrCannotOpen;
  };
  Zero(*plaintext);
  plaintext->clear();
  // A ciphertext shorter than 16 bytes has no room for a tag; lengths 0, 1 and 15 are refused
  // here.
  if (ctx_ == nullptr || nonce.size() != kNonceSize || ciphertext.size() < kTagSize) return refuse();
  // The body is everything before the last 16 bytes; the 22 bytes sealed from "secret" split into
  // 6 + 16.
  const std::size_t n = ciphertext.size() - kTagSize;
  ByteView body = ciphertext.first(n);
  // The tag is copied because the OpenSSL tag call takes a non-const pointer.
  std::uint8_t tag[kTagSize];
  std::memcpy(tag, ciphertext.data() + n, kTagSize);
  // Direction 0 switches the kept context to decrypt, and the expected tag must be set before the
  // final call checks it.
  if (EVP_CipherInit_ex2(ctx_, nullptr, nullptr, nonce.data(), 0, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) != 1) {
    return refuse();
  }
  // Sized once, so the decrypted bytes never move to a buffer nobody wipes.
  plaintext->resize(n);
  std::size_t aadWritten = 0, written = 0;
  // The aad goes in before the body, mirroring Seal; any difference in it changes the tag.
  if (!update(ctx_, nullptr, aad, &aadWritten) || !update(ctx_, plaintext->data(), body, &written)) {
    return refuse();
  }
  int outl = 0;
  // The tag is checked here; until then the buffer holds unauthenticated text.
  if (EVP_CipherFinal_ex(ctx_, plaintext->data() + written, &outl) != 1) return refuse();
  // The output must fill exactly the body length; otherwise it is refused like any other failure.
  if (written + static_cast<std::size_t>(outl) != n) return refuse();
  return common::Error();
}

// ---- envelopes ----

common::Result<Envelope> Seal(ByteView recipientPub, ByteView plaintext, ByteView aad) {
  // %w keeps the inner error matchable, giving for example "attest: recipient key: x25519: invalid
  // public key size 31, want 32".
  if (common::Error e = parsePublicKey(recipientPub)) return common::Errorf("attest: recipient key: %w", e);

  // A fresh one-time key on every call makes two seals of the same message differ.
  common::Result<PrivateKey> eph = GenerateKey();
  if (!eph.ok()) return eph.err;
  common::Result<Bytes> ephPub = PublicKeyOf(eph.value);
  if (!ephPub.ok()) return ephPub.err;

  Key32 secret;  // wiped when this function returns, on every path
  // An all-zero or low-order recipient key fails here, so those envelopes are never produced.
  if (common::Error e = agree(eph.value, recipientPub, &secret)) return common::Errorf("attest: ecdh: %w", e);

  Key32 key;  // wiped when this function returns, on every path
  // The one-time key comes first in the salt, matching the order Open uses.
  if (common::Error e = deriveKey(secret, ephPub.value, recipientPub, &key)) return e;

  common::Result<GCM> gcm = newGCM(key);
  if (!gcm.ok()) return gcm.err;

  Envelope env;
  env.Nonce.resize(GCM::NonceSize());
  // A random nonce under a key used only once; its failure is reported with OpenSSL's text.
  if (RAND_bytes(env.Nonce.data(), static_cast<int>(env.Nonce.size())) != 1) return opensslError("attest: nonce");

  common::Result<Bytes> ct = gcm.value.Seal(env.Nonce, plaintext, aad);
  if (!ct.ok()) return ct.err;
  // The fields are filled only after encryption succeeds; every earlier failure returns an error
  // and no envelope.
  env.EphemeralPub = std::move(ephPub.value);
  env.Ciphertext = std::move(ct.value);
  return env;
}

// The check order sets the message. The key type comes first, then the one-time key size, then
// agreement and derivation, and the nonce size only after newGCM.
common::Result<Bytes> Open(const PrivateKey& priv, ByteView aad, const Envelope& env) {
  if (!isX25519Private(priv)) {
    ERR_clear_error();
    // Gives exactly "attest: cannot open envelope: need an X25519 private key".
    return common::Errorf("%w: need an X25519 private key", ErrCannotOpen);
  }
  // %v appends the inner text, for example "attest: cannot open envelope: ephemeral key: x25519:
  // invalid public key size 31, want 32".
  if (common::Error e = parsePublicKey(env.EphemeralPub)) return common::Errorf("%w: ephemeral key: %v", ErrCannotOpen, e);

  Key32 secret;  // wiped when this function returns, on every path
  // An all-zero one-time key passes the size check and is refused here under "ecdh".
  if (common::Error e = agree(priv, env.EphemeralPub, &secret)) return common::Errorf("%w: ecdh: %v", ErrCannotOpen, e);

  // The recipient's public key is rebuilt from the private key because the salt needs it.
  common::Result<Bytes> recipientPub = PublicKeyOf(priv);
  if (!recipientPub.ok()) return recipientPub.err;
  Key32 key;  // wiped when this function returns, on every path
  // Failures from PublicKeyOf, deriveKey and newGCM come back unwrapped, without ErrCannotOpen.
  if (common::Error e = deriveKey(secret, env.EphemeralPub, recipientPub.value, &key)) return e;

  common::Result<GCM> gcm = newGCM(key);
  if (!gcm.ok()) return gcm.err;
  // Checking the nonce here names the fault; GCM::Open would refuse the same envelope with the
  // bare message.
  if (env.Nonce.size() != GCM::NonceSize()) return common::Errorf("%w: bad nonce size", ErrCannotOpen);

  Bytes plaintext;
  // Errors from GCM::Open are the bare ErrCannotOpen.
  if (common::Error e = gcm.value.Open(env.Nonce, env.Ciphertext, aad, &plaintext)) return e;
  return common::Result<Bytes>(std::move(plaintext));
}

// ---- time stamps ----

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // Counts years from March, so January and February belong to the previous year and a leap day
  // falls at the end of that year.
  y -= m <= 2;
  // Rounds toward minus infinity for negative years, so each 400-year era starts at a multiple of
  // 400.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Day of a March-based year; for January 1, m = 1 maps to 10 and gives 306.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Check with 1970-01-01: y = 1969, era = 4, yoe = 369, doe = 134685 + 92 - 3 + 306 = 135080, and
  // 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(std::int64_t y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Month must be 1 to 12, because the table is indexed by m - 1; ParseTimestamp checks the month
  // before calling this.
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `n` decimal digits at s[*i].
bool digits(std::string_view s, std::size_t* i, std::size_t n, int* out) {
  // Fails, without moving *i, when fewer than n characters remain or any of them is not a digit.
  if (*i + n > s.size()) return false;
  int v = 0;
  for (std::size_t k = 0; k < n; ++k) {
    char c = s[*i + k];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *i += n;
  *out = v;
  return true;
}

bool expect(std::string_view s, std::size_t* i, char c) {
  if (*i >= s.size() || s[*i] != c) return false;
  ++*i;
  return true;
}

}  // namespace

// Subtracts the offset to get UTC; for example, +01:30 is 90 minutes, so 5400 seconds are taken
// off the local clock time.
std::int64_t Timestamp::Unix() const {
  return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60;
}

// Zero means no nanoseconds and the instant of midnight, year 1, January 1, UTC, whatever offset
// the value was written with.
bool Timestamp::IsZero() const { return nanos == 0 && Unix() == daysFromCivil(1, 1, 1) * 86400; }

std::string Timestamp::String() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d", static_cast<long long>(year), month, day, hour,
                minute, second);
  std::string out = buf;
  if (nanos != 0) {
    // Nine digits, then trailing zeros trimmed: 120000000 nanoseconds becomes ".12".
    std::snprintf(buf, sizeof buf, ".%09d", nanos);
    std::string frac = buf;
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  if (utc) {
    out += "Z";
  } else {
    // The sign is printed separately, so -90 minutes gives "-01:30".
    int off = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', off / 60, off % 60);
    out += buf;
  }
  return out;
}

// Fixed widths and literal separators only: a lower-case 't' or 'z', or a missing zone, fail as an
// invalid time stamp.
common::Result<Timestamp> ParseTimestamp(std::string_view s) {
  auto bad = [&]() { return common::Errorf("parsing time %q as RFC 3339: invalid time stamp", s); };
  Timestamp t;
  std::size_t i = 0;
  int year = 0;
  if (!digits(s, &i, 4, &year) || !expect(s, &i, '-') || !digits(s, &i, 2, &t.month) || !expect(s, &i, '-') ||
      !digits(s, &i, 2, &t.day) || !expect(s, &i, 'T') || !digits(s, &i, 2, &t.hour) || !expect(s, &i, ':') ||
      !digits(s, &i, 2, &t.minute) || !expect(s, &i, ':') || !digits(s, &i, 2, &t.second)) {
    return bad();
  }
  t.year = year;
  // The month is checked before daysIn, which indexes its table by month.
  if (t.month < 1 || t.month > 12) return common::Errorf("parsing time %q: month out of range", s);
  if (t.day < 1 || t.day > daysIn(t.year, t.month)) return common::Errorf("parsing time %q: day out of range", s);
  if (t.hour > 23) return common::Errorf("parsing time %q: hour out of range", s);
  if (t.minute > 59) return common::Errorf("parsing time %q: minute out of range", s);
  // A seconds value of 60 is refused.
  if (t.second > 59) return common::Errorf("parsing time %q: second out of range", s);
  if (i < s.size() && s[i] == '.') {
    ++i;
    std::size_t start = i;
    // The first fraction digit is worth 10^8 ns, so ".120" gives 120000000. After nine digits the
    // scale reaches 0, and any further digits add nothing.
    int scale = 100000000;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // Digits beyond nanoseconds are read and dropped.
      t.nanos += (s[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    // A '.' with no digits after it is refused.
    if (i == start) return bad();
  }
  if (i < s.size() && s[i] == 'Z') {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    bool neg = s[i] == '-';
    ++i;
    int oh = 0, om = 0;
    if (!digits(s, &i, 2, &oh) || !expect(s, &i, ':') || !digits(s, &i, 2, &om)) return bad();
    if (oh > 23 || om > 59) return common::Errorf("parsing time %q: time zone offset out of range", s);
    t.utc = false;
    // For example, "-05:30" gives -330 minutes; "Z" leaves the fields as constructed.
    t.offsetMinutes = (oh * 60 + om) * (neg ? -1 : 1);
  } else {
    return bad();
  }
  // Any characters left after the zone make the whole text invalid.
  if (i != s.size()) return bad();
  return t;
}

common::Error DecodeJSON(common::json::Decoder& d, const common::json::Value& v, Timestamp* out) {
  // null leaves *out untouched, so a zero time stays zero.
  if (v.IsNull()) return common::Error();
  // A non-string value such as a JSON number is refused with a type error.
  if (!v.IsString()) return d.TypeError(v, "time.Time");
  common::Result<Timestamp> t = ParseTimestamp(v.text);
  if (!t.ok()) return t.err;
  *out = t.value;
  return common::Error();
}

void WriteJSON(common::json::Writer& w, const Timestamp& t) { w.String(t.String()); }

// The fields are written in the order of AttestResponse::Fields. Each optional member is skipped
// when empty or zero, so a reader sees it as absent.
void WriteJSON(common::json::Writer& w, const AttestResponse& r) {
  w.BeginObject();
  w.Key("releaseId");
  common::json::Write(w, r.ReleaseID);
  w.Key("sealed");
  common::json::Write(w, r.Sealed);
  if (!r.RenewalID.empty()) {
    w.Key("renewalId");
    common::json::Write(w, r.RenewalID);
  }
  if (!r.RenewUntil.IsZero()) {
    w.Key("renewUntil");
    WriteJSON(w, r.RenewUntil);
  }
  if (!r.Signature.empty()) {
    w.Key("signature");
    common::json::Write(w, r.Signature);
  }
  w.EndObject();
}

}  // namespace attest
