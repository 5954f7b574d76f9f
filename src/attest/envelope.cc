// Sealing and opening envelopes.
#include "attest/envelope.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>
#include <utility>

#include "attest/cipher.h"
#include "common/format.h"
#include "common/memory.h"

namespace attest {

// These defaulted members are defined here, not in the header, because destroying or moving the
// unique_ptr<GCM> needs the complete GCM type, which only cipher.h gives.
Sealer::Sealer() = default;
Sealer::Sealer(Sealer&&) noexcept = default;
Sealer& Sealer::operator=(Sealer&&) noexcept = default;
Sealer::~Sealer() = default;

// The piece is both input and output, so the message is encrypted where it stands.
common::Error Sealer::Update(std::span<std::uint8_t> piece) { return gcm_->Update(piece, piece.data()); }

common::Error Sealer::Finish(std::span<std::uint8_t, kTagSize> tag) { return gcm_->FinishSeal(tag); }

// The order is fixed: the recipient key is checked before a one-time key is made, and the agreed
// secret and derived key live only in this call's locals.
common::Result<Sealer> Sealer::Begin(ByteView recipientPub, ByteView aad) {
  if (common::Error e = parsePublicKey(recipientPub)) return common::Errorf("attest: recipient key: %w", e);

  common::Result<PrivateKey> eph = GenerateKey();
  if (!eph.ok()) return eph.err;
  common::Result<Bytes> ephPub = PublicKeyOf(eph.value);
  if (!ephPub.ok()) return ephPub.err;

  Key32 secret;  // wiped when this function returns, on every path
  if (common::Error e = agree(eph.value, recipientPub, &secret)) return common::Errorf("attest: ecdh: %w", e);

  Key32 key;  // wiped when this function returns, on every path
  if (common::Error e = deriveKey(secret, ephPub.value, recipientPub, &key)) return e;

  common::Result<GCM> gcm = newGCM(key);
  if (!gcm.ok()) return gcm.err;

  Sealer s;
  s.nonce_.resize(GCM::NonceSize());
  // RAND_bytes returns 1 on success; any other value fails Begin before the cipher is started.
  if (RAND_bytes(s.nonce_.data(), static_cast<int>(s.nonce_.size())) != 1) return opensslError("attest: nonce");
  // Start binds the nonce and the additional data before any piece; the started context then moves
  // into the Sealer, since GCM's move takes over the context pointer.
  if (common::Error e = gcm.value.Start(s.nonce_, aad, true)) return e;
  s.ephemeralPub_ = std::move(ephPub.value);
  s.gcm_ = std::make_unique<GCM>(std::move(gcm.value));
  return s;
}

common::Result<Envelope> Seal(ByteView recipientPub, ByteView plaintext, ByteView aad) {
  common::Result<Sealer> s = Sealer::Begin(recipientPub, aad);
  if (!s.ok()) return s.err;
  Bytes ct;
  // One buffer holds the text and then the tag: a 5-byte plaintext gives 21 bytes, the first 5
  // encrypted in place and the last 16 filled by Finish.
  common::ResizeLarge(ct, plaintext.size() + kTagSize);
  if (!plaintext.empty()) std::memcpy(ct.data(), plaintext.data(), plaintext.size());
  if (common::Error e = s.value.Update(std::span(ct.data(), plaintext.size()))) return e;
  if (common::Error e = s.value.Finish(std::span<std::uint8_t, kTagSize>(ct.data() + plaintext.size(), kTagSize))) {
    return e;
  }
  Envelope env;
  env.EphemeralPub = s.value.EphemeralPub();
  env.Nonce = s.value.Nonce();
  env.Ciphertext = std::move(ct);
  return env;
}

// The ciphertext is copied into a fresh buffer so that the in-place Open below leaves the caller's
// envelope as it was.
common::Result<Bytes> Open(const PrivateKey& priv, ByteView aad, const Envelope& env) {
  Envelope copy{env.EphemeralPub, env.Nonce, {}};
  common::ResizeLarge(copy.Ciphertext, env.Ciphertext.size());
  if (!env.Ciphertext.empty()) std::memcpy(copy.Ciphertext.data(), env.Ciphertext.data(), env.Ciphertext.size());
  return Open(priv, aad, std::move(copy));
}

common::Result<Bytes> Open(const PrivateKey& priv, ByteView aad, Envelope&& env) {
  // ERR_clear_error empties the OpenSSL error queue before this refusal is returned.
  if (!isX25519Private(priv)) {
    ERR_clear_error();
    return common::Errorf("%w: need an X25519 private key", ErrCannotOpen);
  }
  if (common::Error e = parsePublicKey(env.EphemeralPub)) return common::Errorf("%w: ephemeral key: %v", ErrCannotOpen, e);

  Key32 secret;  // wiped when this function returns, on every path
  if (common::Error e = agree(priv, env.EphemeralPub, &secret)) return common::Errorf("%w: ecdh: %v", ErrCannotOpen, e);

  // The recipient public key is recomputed from `priv` so that the HKDF salt, ephemeral key then
  // recipient key, matches the sender's.
  common::Result<Bytes> recipientPub = PublicKeyOf(priv);
  if (!recipientPub.ok()) return recipientPub.err;
  Key32 key;  // wiped when this function returns, on every path
  if (common::Error e = deriveKey(secret, env.EphemeralPub, recipientPub.value, &key)) return e;

  common::Result<GCM> gcm = newGCM(key);
  if (!gcm.ok()) return gcm.err;
  // A nonce of any length but 12 bytes is refused as ErrCannotOpen before the ciphertext is
  // touched.
  if (env.Nonce.size() != GCM::NonceSize()) return common::Errorf("%w: bad nonce size", ErrCannotOpen);

  Bytes text = std::move(env.Ciphertext);
  // On failure OpenInPlace wipes and empties `text`, so no unauthenticated plaintext is returned.
  if (common::Error e = gcm.value.OpenInPlace(env.Nonce, aad, &text)) return e;
  return common::Result<Bytes>(std::move(text));
}

}  // namespace attest
