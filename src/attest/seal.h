// Sealed envelopes: a message encrypted to the holder of an X25519 key pair.
//
// Every envelope uses a fresh one-time X25519 key pair. The sender agrees a
// secret with the recipient's public key, derives an AES-256 key from it with
// HKDF-SHA256 (salt: one-time public key then recipient public key; info: the
// context label) and encrypts with AES-256-GCM. Other programs seal and open
// the same envelopes, so the derivation below must not change.
#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json_decode.h"
#include "common/json_write.h"

namespace attest {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The bytes of a text, for passing additional data or messages.
inline ByteView AsBytes(std::string_view s) {
  return ByteView(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

inline constexpr std::size_t kKeySize = 32;    // X25519 keys, the agreed secret, the AES key
inline constexpr std::size_t kNonceSize = 12;  // AES-GCM nonce
inline constexpr std::size_t kTagSize = 16;    // AES-GCM authentication tag
// The context label that binds derived keys to this envelope format.
inline constexpr std::string_view kContextLabel = "tolvin-attest-v1";

// Overwrites every byte of `b` with zero; an empty buffer is left alone.
void Zero(std::span<std::uint8_t> b);

// A fixed-size secret held inline and overwritten with zeros when it goes
// away, whatever path leaves the scope that owns it. Not copyable, so the
// secret never spreads to buffers nobody wipes.
template <std::size_t N>
class SecretBytes {
 public:
  SecretBytes() = default;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { OPENSSL_cleanse(b_.data(), b_.size()); }

  std::uint8_t* data() { return b_.data(); }
  const std::uint8_t* data() const { return b_.data(); }
  static constexpr std::size_t size() { return N; }
  std::span<std::uint8_t> span() { return b_; }
  ByteView view() const { return b_; }

 private:
  std::array<std::uint8_t, N> b_{};
};
using Key32 = SecretBytes<kKeySize>;

// The sealed message.
struct Envelope {
  Bytes EphemeralPub;  // the sender's one-time X25519 public key
  Bytes Nonce;         // AES-GCM nonce, fresh per envelope
  Bytes Ciphertext;    // encrypted message followed by the tag

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("ephemeralPub", s.EphemeralPub);
    v("nonce", s.Nonce);
    v("ciphertext", s.Ciphertext);
  }
};

// A point in time in its RFC 3339 form. The value keeps the civil time and
// the zone offset it was given in, so that it is written back as read.
struct Timestamp {
  std::int64_t year = 1;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int nanos = 0;
  int offsetMinutes = 0;  // east of UTC
  bool utc = true;        // written with "Z" rather than a numeric offset

  // Seconds since 1970-01-01T00:00:00Z.
  std::int64_t Unix() const;
  // Whether this is the zero point in time, 0001-01-01T00:00:00Z.
  bool IsZero() const;
  // RFC 3339 with fractional seconds only as far as they are not zero.
  std::string String() const;
};
// Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+hh:mm|-hh:mm)".
common::Result<Timestamp> ParseTimestamp(std::string_view text);
common::Error DecodeJSON(common::json::Decoder& d, const common::json::Value& v, Timestamp* out);
void WriteJSON(common::json::Writer& w, const Timestamp& t);

// A release record that may carry a sealed envelope.
struct AttestResponse {
  std::string ReleaseID;
  Envelope Sealed;
  std::string RenewalID;
  Timestamp RenewUntil;
  Bytes Signature;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("releaseId", s.ReleaseID);
    v("sealed", s.Sealed);
    v("renewalId", s.RenewalID, common::json::kOmitEmpty);
    v("renewUntil", s.RenewUntil);
    v("signature", s.Signature, common::json::kOmitEmpty);
  }
};
// The writer leaves "renewUntil" out at the zero point in time, which the
// generic omit-empty rule cannot tell; hence a writer of its own.
void WriteJSON(common::json::Writer& w, const AttestResponse& r);

// The error of every refused envelope (wrong key, wrong additional data,
// damaged or malformed envelope); other failures of Open wrap it.
extern const common::Error ErrCannotOpen;

// An X25519 private key (or, for callers that hand over keys of their own,
// any key object; Open refuses those that are not X25519 private keys).
// Owns the key object and frees it on every path.
class PrivateKey {
 public:
  PrivateKey() = default;
  explicit PrivateKey(EVP_PKEY* key) : key_(key) {}
  PrivateKey(PrivateKey&& o) noexcept : key_(o.key_) { o.key_ = nullptr; }
  PrivateKey& operator=(PrivateKey&& o) noexcept;
  PrivateKey(const PrivateKey&) = delete;
  PrivateKey& operator=(const PrivateKey&) = delete;
  ~PrivateKey();

  EVP_PKEY* get() const { return key_; }
  bool empty() const { return key_ == nullptr; }

 private:
  EVP_PKEY* key_ = nullptr;
};

// Parses the 32-byte stored form of an X25519 private key.
common::Result<PrivateKey> ParsePrivateKey(ByteView raw);
// A fresh X25519 key pair from the system's secure random source.
common::Result<PrivateKey> GenerateKey();
// The 32-byte public key of an X25519 private key.
common::Result<Bytes> PublicKeyOf(const PrivateKey& key);
// The 32-byte stored form of an X25519 private key, into `out`.
common::Error PrivateKeyBytes(const PrivateKey& key, Key32* out);

// Encrypts `plaintext` to the holder of `recipientPub` (32 bytes), binding
// `aad` (may be empty). On error the envelope is empty.
common::Result<Envelope> Seal(ByteView recipientPub, ByteView plaintext, ByteView aad);

// Opens `env` with the recipient's private key and the same additional data
// the sealer used. Refusals are, or wrap, ErrCannotOpen. The plaintext belongs
// to the caller, who wipes it with Zero when done.
common::Result<Bytes> Open(const PrivateKey& priv, ByteView aad, const Envelope& env);

// Building blocks of Seal and Open, shared with their tests.

// Checks a peer's X25519 public key: exactly 32 bytes.
common::Error parsePublicKey(ByteView pub);
// The X25519 agreement of `priv` and `peerPub` into `secret`; an all-zero
// result (a low-order peer key) is refused.
common::Error agree(const PrivateKey& priv, ByteView peerPub, Key32* secret);
// HKDF-SHA256 over the agreed secret, salt = ephemeralPub || recipientPub,
// info = the context label, 32 bytes of output into `key`.
common::Error deriveKey(const Key32& secret, ByteView ephemeralPub, ByteView recipientPub, Key32* key);

// AES-256-GCM with a 12-byte nonce and the 16-byte tag appended.
class GCM {
 public:
  GCM() = default;
  GCM(GCM&& o) noexcept : ctx_(o.ctx_) { o.ctx_ = nullptr; }
  GCM& operator=(GCM&& o) noexcept;
  GCM(const GCM&) = delete;
  GCM& operator=(const GCM&) = delete;
  ~GCM();

  static constexpr std::size_t NonceSize() { return kNonceSize; }
  static constexpr std::size_t Overhead() { return kTagSize; }

  // The encrypted text followed by the tag.
  common::Result<Bytes> Seal(ByteView nonce, ByteView plaintext, ByteView aad);
  // Decrypts and authenticates `ciphertext` (encrypted text plus tag) into
  // `plaintext`. On any failure every byte of `plaintext` is zero, so that no
  // unauthenticated text remains; the error is ErrCannotOpen.
  common::Error Open(ByteView nonce, ByteView ciphertext, ByteView aad, Bytes* plaintext);

 private:
  friend common::Result<GCM> newGCM(const Key32& key);
  EVP_CIPHER_CTX* ctx_ = nullptr;
};
common::Result<GCM> newGCM(const Key32& key);

// An error carrying the text of the oldest OpenSSL error, prefixed by `what`;
// clears OpenSSL's error queue.
common::Error opensslError(std::string_view what);

}  // namespace attest
