// The cipher of envelopes: X25519 agreement, HKDF-SHA256 key derivation
// and AES-256-GCM. Only the OpenSSL type names are seen here.
#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "attest/format.h"
#include "attest/keys.h"
#include "common/error.h"

namespace attest {

// The X25519 agreement of `priv` and `peerPub` into `secret`; an all-zero
// result (a low-order peer key) is refused.
common::Error agree(const PrivateKey& priv, ByteView peerPub, Key32* secret);
// HKDF-SHA256 over the agreed secret, salt = ephemeralPub || recipientPub,
// info = the context label, 32 bytes of output into `key`.
common::Error deriveKey(const Key32& secret, ByteView ephemeralPub, ByteView recipientPub, Key32* key);

// AES-256-GCM with a 12-byte nonce and the 16-byte tag appended.
//
// A message passes either whole (Seal, Open) or in pieces: Start with the
// nonce and the additional data, Update for each piece, then FinishSeal or
// FinishOpen for the tag.
class GCM {
 public:
  GCM() = default;
  GCM(GCM&& o) noexcept : ctx_(o.ctx_) { o.ctx_ = nullptr; }
  GCM& operator=(GCM&& o) noexcept;
  GCM(const GCM&) = delete;
  GCM& operator=(const GCM&) = delete;
  ~GCM();

  static constexpr std::size_t NonceSize() { return kNonceSize; }

  // The encrypted text followed by the tag.
  common::Result<Bytes> Seal(ByteView nonce, ByteView plaintext, ByteView aad);
  // Decrypts and authenticates `ciphertext` (encrypted text plus tag) into
  // `plaintext`. On any failure every byte of `plaintext` is zero, so that no
  // unauthenticated text remains; the error is ErrCannotOpen.
  common::Error Open(ByteView nonce, ByteView ciphertext, ByteView aad, Bytes* plaintext);
  // The same, where the text stands: `text` holds the encrypted text plus
  // tag and, on success, the plaintext alone. On failure it is wiped and
  // emptied.
  common::Error OpenInPlace(ByteView nonce, ByteView aad, Bytes* text);

  // Begins a message in pieces, in the given direction.
  common::Error Start(ByteView nonce, ByteView aad, bool encrypt);
  // Passes `in` through the cipher into `out`, which may be `in` itself.
  common::Error Update(ByteView in, std::uint8_t* out);
  // Ends an encryption: the tag of everything passed.
  common::Error FinishSeal(std::span<std::uint8_t, kTagSize> tag);
  // Ends a decryption: ErrCannotOpen unless `tag` authenticates everything
  // passed, which until then is unauthenticated text.
  common::Error FinishOpen(std::span<const std::uint8_t, kTagSize> tag);

 private:
  friend common::Result<GCM> newGCM(const Key32& key);
  EVP_CIPHER_CTX* ctx_ = nullptr;
};
common::Result<GCM> newGCM(const Key32& key);

}  // namespace attest
