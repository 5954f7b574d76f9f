// Sealed envelopes: a message encrypted to the holder of an X25519 key pair.
//
// Every envelope uses a fresh one-time X25519 key pair. The sender agrees a
// secret with the recipient's public key, derives an AES-256 key from it with
// HKDF-SHA256 (salt: one-time public key then recipient public key; info: the
// context label) and encrypts with AES-256-GCM. Other programs seal and open
// the same envelopes, so the derivation must not change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "attest/format.h"
#include "attest/keys.h"
#include "common/error.h"

namespace attest {

class GCM;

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

// Encrypts `plaintext` to the holder of `recipientPub` (32 bytes), binding
// `aad` (may be empty). On error the envelope is empty.
common::Result<Envelope> Seal(ByteView recipientPub, ByteView plaintext, ByteView aad);

// A seal in pieces, for messages too large to hold twice: Begin fixes the
// one-time key and the nonce exactly as Seal does, the message then passes
// through Update in pieces of any size, and Finish gives the tag that ends
// the ciphertext. The result is the envelope Seal would give for the whole
// message with the same one-time key and nonce.
class Sealer {
 public:
  static common::Result<Sealer> Begin(ByteView recipientPub, ByteView aad);
  Sealer();  // no cipher: only Begin gives a Sealer that seals
  Sealer(Sealer&&) noexcept;
  Sealer& operator=(Sealer&&) noexcept;
  ~Sealer();

  const Bytes& EphemeralPub() const { return ephemeralPub_; }
  const Bytes& Nonce() const { return nonce_; }
  // Encrypts the next piece of the message where it stands.
  common::Error Update(std::span<std::uint8_t> piece);
  // The tag, after the last piece.
  common::Error Finish(std::span<std::uint8_t, kTagSize> tag);

 private:
  Bytes ephemeralPub_;
  Bytes nonce_;
  std::unique_ptr<GCM> gcm_;  // the cipher's library types stay in cipher.h
};

// Opens `env` with the recipient's private key and the same additional data
// the sealer used. Refusals are, or wrap, ErrCannotOpen. The plaintext belongs
// to the caller, who wipes it with Zero when done.
common::Result<Bytes> Open(const PrivateKey& priv, ByteView aad, const Envelope& env);
// The same, decrypting the ciphertext where it stands: the plaintext is
// returned in the ciphertext's own buffer, so that a large message is held
// once.
common::Result<Bytes> Open(const PrivateKey& priv, ByteView aad, Envelope&& env);

}  // namespace attest
