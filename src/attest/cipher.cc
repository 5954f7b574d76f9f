// The key agreement, the key derivation and AES-256-GCM of the envelopes.
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "attest/cipher.h"
#include "common/memory.h"

namespace attest {

const common::Error ErrCannotOpen = common::Error::New("attest: cannot open envelope");

common::Error agree(const PrivateKey& priv, ByteView peerPub, Key32* secret) {
  if (common::Error e = parsePublicKey(peerPub)) return e;
  EVP_PKEY* peer = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPub.data(), peerPub.size());
  if (peer == nullptr) return opensslError("x25519: peer key");
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, priv.get(), nullptr);
  common::Error err;
  std::size_t len = secret->size();
  if (ctx == nullptr || EVP_PKEY_derive_init(ctx) != 1 || EVP_PKEY_derive_set_peer_ex(ctx, peer, 0) != 1) {
    err = opensslError("x25519: key agreement");
  } else if (EVP_PKEY_derive(ctx, secret->data(), &len) != 1 || len != kKeySize) {
    // OpenSSL itself refuses an all-zero result; the check below covers the
    // same case for any provider that does not.
    ERR_clear_error();
    err = common::Error::New("x25519: low-order peer key, shared secret is all zero");
  } else {
    static const std::uint8_t kZeros[kKeySize] = {};
    if (CRYPTO_memcmp(secret->data(), kZeros, kKeySize) == 0) {
      err = common::Error::New("x25519: low-order peer key, shared secret is all zero");
    }
  }
  if (err) Zero(secret->span());
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(peer);
  return err;
}

common::Error deriveKey(const Key32& secret, ByteView ephemeralPub, ByteView recipientPub, Key32* key) {
  std::vector<std::uint8_t> salt;
  salt.reserve(ephemeralPub.size() + recipientPub.size());
  salt.insert(salt.end(), ephemeralPub.begin(), ephemeralPub.end());
  salt.insert(salt.end(), recipientPub.begin(), recipientPub.end());

  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr);
  if (kdf == nullptr) return opensslError("hkdf");
  EVP_KDF_CTX* kctx = EVP_KDF_CTX_new(kdf);
  EVP_KDF_free(kdf);
  if (kctx == nullptr) return opensslError("hkdf");

  char digest[] = "SHA256";
  // OSSL_PARAM takes non-const pointers; the KDF only reads these buffers.
  OSSL_PARAM params[5];
  std::size_t n = 0;
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  params[n++] =
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(secret.data()), secret.size());
  // An empty salt is left out: HKDF then uses a block of zeros, as RFC 5869 says.
  if (!salt.empty()) params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), salt.size());
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(kContextLabel.data()),
                                                  kContextLabel.size());
  params[n] = OSSL_PARAM_construct_end();
  common::Error err;
  if (EVP_KDF_derive(kctx, key->data(), key->size(), params) != 1) {
    Zero(key->span());
    err = opensslError("hkdf");
  }
  EVP_KDF_CTX_free(kctx);  // wipes the context's copy of the secret
  return err;
}

GCM& GCM::operator=(GCM&& o) noexcept {
  if (this != &o) {
    EVP_CIPHER_CTX_free(ctx_);
    ctx_ = o.ctx_;
    o.ctx_ = nullptr;
  }
  return *this;
}

GCM::~GCM() { EVP_CIPHER_CTX_free(ctx_); }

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
  constexpr std::size_t kChunk = 1u << 30;
  std::size_t done = 0;
  while (done < data.size()) {
    std::size_t n = std::min(kChunk, data.size() - done);
    int outl = 0;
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

common::Result<Bytes> GCM::Seal(ByteView nonce, ByteView plaintext, ByteView aad) {
  if (ctx_ == nullptr) return common::Error::New("aes-256-gcm: no key");
  if (nonce.size() != kNonceSize) return common::Error::New("aes-256-gcm: bad nonce size");
  if (EVP_CipherInit_ex2(ctx_, nullptr, nullptr, nonce.data(), 1, nullptr) != 1) return opensslError("aes-256-gcm");
  Bytes out;
  common::ResizeLarge(out, plaintext.size() + kTagSize);
  std::size_t aadWritten = 0, written = 0;
  if (!update(ctx_, nullptr, aad, &aadWritten) || !update(ctx_, out.data(), plaintext, &written)) {
    return opensslError("aes-256-gcm: encrypt");
  }
  int outl = 0;
  if (EVP_CipherFinal_ex(ctx_, out.data() + written, &outl) != 1) return opensslError("aes-256-gcm: encrypt");
  written += static_cast<std::size_t>(outl);
  if (written != plaintext.size() ||
      EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), out.data() + written) != 1) {
    return opensslError("aes-256-gcm: tag");
  }
  return out;
}

common::Error GCM::Open(ByteView nonce, ByteView ciphertext, ByteView aad, Bytes* plaintext) {
  auto refuse = [&]() {
    Zero(*plaintext);
    ERR_clear_error();
    return ErrCannotOpen;
  };
  Zero(*plaintext);
  plaintext->clear();
  if (ctx_ == nullptr || nonce.size() != kNonceSize || ciphertext.size() < kTagSize) return refuse();
  const std::size_t n = ciphertext.size() - kTagSize;
  ByteView body = ciphertext.first(n);
  std::uint8_t tag[kTagSize];
  std::memcpy(tag, ciphertext.data() + n, kTagSize);
  if (EVP_CipherInit_ex2(ctx_, nullptr, nullptr, nonce.data(), 0, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) != 1) {
    return refuse();
  }
  // Sized once, so the decrypted bytes never move to a buffer nobody wipes.
  common::ResizeLarge(*plaintext, n);
  std::size_t aadWritten = 0, written = 0;
  if (!update(ctx_, nullptr, aad, &aadWritten) || !update(ctx_, plaintext->data(), body, &written)) {
    return refuse();
  }
  int outl = 0;
  // The tag is checked here; until then the buffer holds unauthenticated text.
  if (EVP_CipherFinal_ex(ctx_, plaintext->data() + written, &outl) != 1) return refuse();
  if (written + static_cast<std::size_t>(outl) != n) return refuse();
  return common::Error();
}

}  // namespace attest
