// Sealed envelopes: a message encrypted to the holder of an X25519 key pair.
//
// Every envelope uses a fresh one-time X25519 key pair. The sender agrees a
// secret with the recipient's public key, derives an AES-256 key from it with
// HKDF-SHA256 (salt: one-time public key then recipient public key; info: the
// context label) and encrypts with AES-256-GCM. Other programs seal and open
// the same envelopes, so the derivation must not change.
#pragma once

#include <cstddef>
#include <string_view>

#include "attest/cipher.h"
#include "attest/keys.h"
#include "common/error.h"

namespace attest {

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

// Opens `env` with the recipient's private key and the same additional data
// the sealer used. Refusals are, or wrap, ErrCannotOpen. The plaintext belongs
// to the caller, who wipes it with Zero when done.
common::Result<Bytes> Open(const PrivateKey& priv, ByteView aad, const Envelope& env);

}  // namespace attest
