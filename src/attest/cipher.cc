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

common::Error GCM::Start(ByteView nonce, ByteView aad, bool encrypt) {
  if (ctx_ == nullptr) return common::Error::New("aes-256-gcm: no key");
  if (nonce.size() != kNonceSize) return common::Error::New("aes-256-gcm: bad nonce size");
  if (EVP_CipherInit_ex2(ctx_, nullptr, nullptr, nonce.data(), encrypt ? 1 : 0, nullptr) != 1) {
    return opensslError("aes-256-gcm");
  }
  std::size_t written = 0;
  if (!update(ctx_, nullptr, aad, &written)) return opensslError(encrypt ? "aes-256-gcm: encrypt" : "aes-256-gcm: decrypt");
  return common::Error();
}

common::Error GCM::Update(ByteView in, std::uint8_t* out) {
  std::size_t written = 0;
  // Counter mode gives out exactly as many bytes as it takes in.
  if (!update(ctx_, out, in, &written) || written != in.size()) return opensslError("aes-256-gcm: encrypt");
  return common::Error();
}

common::Error GCM::FinishSeal(std::span<std::uint8_t, kTagSize> tag) {
  std::uint8_t rest[kTagSize];
  int outl = 0;
  if (EVP_CipherFinal_ex(ctx_, rest, &outl) != 1) return opensslError("aes-256-gcm: encrypt");
  if (outl != 0 || EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag.data()) != 1) {
    return opensslError("aes-256-gcm: tag");
  }
  return common::Error();
}

common::Error GCM::FinishOpen(std::span<const std::uint8_t, kTagSize> tag) {
  std::uint8_t expected[kTagSize];
  std::memcpy(expected, tag.data(), kTagSize);
  std::uint8_t rest[kTagSize];
  int outl = 0;
  if (EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), expected) != 1 ||
      EVP_CipherFinal_ex(ctx_, rest, &outl) != 1 || outl != 0) {
    ERR_clear_error();
    return ErrCannotOpen;
  }
  return common::Error();
}

common::Result<Bytes> GCM::Seal(ByteView nonce, ByteView plaintext, ByteView aad) {
  if (common::Error e = Start(nonce, aad, true)) return e;
  Bytes out;
  common::ResizeLarge(out, plaintext.size() + kTagSize);
  if (common::Error e = Update(plaintext, out.data())) return e;
  if (common::Error e = FinishSeal(std::span<std::uint8_t, kTagSize>(out.data() + plaintext.size(), kTagSize))) return e;
  return out;
}

common::Error GCM::OpenInPlace(ByteView nonce, ByteView aad, Bytes* text) {
  auto refuse = [&]() {
    Zero(*text);
    text->clear();
    ERR_clear_error();
    return ErrCannotOpen;
  };
  if (ctx_ == nullptr || nonce.size() != kNonceSize || text->size() < kTagSize) return refuse();
  const std::size_t n = text->size() - kTagSize;
  std::uint8_t tag[kTagSize];
  std::memcpy(tag, text->data() + n, kTagSize);
  if (Start(nonce, aad, false) || Update(ByteView(text->data(), n), text->data())) return refuse();
  // The tag is checked here; until then the buffer holds unauthenticated text.
  if (FinishOpen(tag)) return refuse();
  text->resize(n);
  return common::Error();
}

common::Error GCM::Open(ByteView nonce, ByteView ciphertext, ByteView aad, Bytes* plaintext) {
  Zero(*plaintext);
  plaintext->clear();
  // Sized once, so the decrypted bytes never move to a buffer nobody wipes.
  common::ResizeLarge(*plaintext, ciphertext.size());
  if (!ciphertext.empty()) std::memcpy(plaintext->data(), ciphertext.data(), ciphertext.size());
  return OpenInPlace(nonce, aad, plaintext);
}

}  // namespace attest
