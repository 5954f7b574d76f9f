// X25519 keys: parsing, generation and their stored forms.
#include "attest/keys.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include "attest/keys.h"
#include "common/format.h"

namespace attest {

// Delegates to common::Wipe over the span's bytes.
void Zero(std::span<std::uint8_t> b) { common::Wipe(b.data(), b.size()); }

// Takes only the oldest queued code, then clears the queue so later calls see no stale entries; an
// empty queue (code 0) gives `what` alone.
common::Error opensslError(std::string_view what) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return common::Error::New(std::string(what));
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return common::Error::New(std::string(what) + ": " + buf);
}

// The self-move guard keeps the key from being freed and then taken over as a dangling pointer.
PrivateKey& PrivateKey::operator=(PrivateKey&& o) noexcept {
  if (this != &o) {
    EVP_PKEY_free(key_);
    key_ = o.key_;
    o.key_ = nullptr;
  }
  return *this;
}

PrivateKey::~PrivateKey() { EVP_PKEY_free(key_); }

// The length is checked first, so only 32-byte input reaches OpenSSL; 31 bytes gives "invalid
// private key size 31, want 32".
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

// Asks only for the length with a null buffer; an X25519 key built from a public key has no
// private bytes to report, so it fails here.
bool isX25519Private(const PrivateKey& key) {
  if (key.empty() || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_X25519) return false;
  std::size_t len = 0;
  return EVP_PKEY_get_raw_private_key(key.get(), nullptr, &len) == 1 && len == kKeySize;
}

// Checks only the key type, so a public-only X25519 key is accepted here too.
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

// On failure `out` is zeroed so no partial scalar stays behind.
common::Error PrivateKeyBytes(const PrivateKey& key, Key32* out) {
  if (!isX25519Private(key)) return common::Error::New("x25519: not an X25519 private key");
  std::size_t len = out->size();
  if (EVP_PKEY_get_raw_private_key(key.get(), out->data(), &len) != 1 || len != kKeySize) {
    Zero(out->span());
    return opensslError("x25519: private key");
  }
  return common::Error();
}

// Only the length is checked; points whose agreement is zero are caught later by agree.
common::Error parsePublicKey(ByteView pub) {
  if (pub.size() != kKeySize) {
    return common::Errorf("x25519: invalid public key size %d, want %d", pub.size(), kKeySize);
  }
  return common::Error();
}

}  // namespace attest
