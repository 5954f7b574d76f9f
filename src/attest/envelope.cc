// Sealing and opening envelopes.
#include "attest/envelope.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include "attest/cipher.h"
#include "common/format.h"

namespace attest {

common::Result<Envelope> Seal(ByteView recipientPub, ByteView plaintext, ByteView aad) {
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

  Envelope env;
  env.Nonce.resize(GCM::NonceSize());
  if (RAND_bytes(env.Nonce.data(), static_cast<int>(env.Nonce.size())) != 1) return opensslError("attest: nonce");

  common::Result<Bytes> ct = gcm.value.Seal(env.Nonce, plaintext, aad);
  if (!ct.ok()) return ct.err;
  env.EphemeralPub = std::move(ephPub.value);
  env.Ciphertext = std::move(ct.value);
  return env;
}

common::Result<Bytes> Open(const PrivateKey& priv, ByteView aad, const Envelope& env) {
  if (!isX25519Private(priv)) {
    ERR_clear_error();
    return common::Errorf("%w: need an X25519 private key", ErrCannotOpen);
  }
  if (common::Error e = parsePublicKey(env.EphemeralPub)) return common::Errorf("%w: ephemeral key: %v", ErrCannotOpen, e);

  Key32 secret;  // wiped when this function returns, on every path
  if (common::Error e = agree(priv, env.EphemeralPub, &secret)) return common::Errorf("%w: ecdh: %v", ErrCannotOpen, e);

  common::Result<Bytes> recipientPub = PublicKeyOf(priv);
  if (!recipientPub.ok()) return recipientPub.err;
  Key32 key;  // wiped when this function returns, on every path
  if (common::Error e = deriveKey(secret, env.EphemeralPub, recipientPub.value, &key)) return e;

  common::Result<GCM> gcm = newGCM(key);
  if (!gcm.ok()) return gcm.err;
  if (env.Nonce.size() != GCM::NonceSize()) return common::Errorf("%w: bad nonce size", ErrCannotOpen);

  Bytes plaintext;
  if (common::Error e = gcm.value.Open(env.Nonce, env.Ciphertext, aad, &plaintext)) return e;
  return common::Result<Bytes>(std::move(plaintext));
}

}  // namespace attest
