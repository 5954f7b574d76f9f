// Building blocks of Seal and Open, shared between the package's files and
// with their tests; not for other packages. OpenSSL types stay behind here.
#pragma once

#include <openssl/evp.h>

#include <string_view>

#include "attest/envelope.h"
#include "attest/keys.h"
#include "common/error.h"

namespace attest {

// An error carrying the text of the oldest OpenSSL error, prefixed by `what`;
// clears OpenSSL's error queue.
common::Error opensslError(std::string_view what);

// Whether `key` holds an X25519 private key.
bool isX25519Private(const PrivateKey& key);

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

}  // namespace attest
