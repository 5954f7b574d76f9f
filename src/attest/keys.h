// X25519 key pairs of envelope recipients, and the byte buffers that carry
// keys and messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/secret.h"

// OpenSSL's key object; only the .cc files see its definition.
struct evp_pkey_st;

namespace attest {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The bytes of a text, for passing additional data or messages.
inline ByteView AsBytes(std::string_view s) {
  return ByteView(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

inline constexpr std::size_t kKeySize = 32;  // X25519 keys, the agreed secret, the AES key

// Overwrites every byte of `b` with zero; an empty buffer is left alone.
void Zero(std::span<std::uint8_t> b);

using Key32 = common::SecretBytes<kKeySize>;

// An X25519 private key (or, for callers that hand over keys of their own,
// any key object; Open refuses those that are not X25519 private keys).
// Owns the key object and frees it on every path.
class PrivateKey {
 public:
  PrivateKey() = default;
  explicit PrivateKey(evp_pkey_st* key) : key_(key) {}
  PrivateKey(PrivateKey&& o) noexcept : key_(o.key_) { o.key_ = nullptr; }
  PrivateKey& operator=(PrivateKey&& o) noexcept;
  PrivateKey(const PrivateKey&) = delete;
  PrivateKey& operator=(const PrivateKey&) = delete;
  ~PrivateKey();

  evp_pkey_st* get() const { return key_; }
  bool empty() const { return key_ == nullptr; }

 private:
  evp_pkey_st* key_ = nullptr;
};

// Parses the 32-byte stored form of an X25519 private key.
common::Result<PrivateKey> ParsePrivateKey(ByteView raw);
// A fresh X25519 key pair from the system's secure random source.
common::Result<PrivateKey> GenerateKey();
// The 32-byte public key of an X25519 private key.
common::Result<Bytes> PublicKeyOf(const PrivateKey& key);
// The 32-byte stored form of an X25519 private key, into `out`.
common::Error PrivateKeyBytes(const PrivateKey& key, Key32* out);

// Package-internal, for the envelope, cipher and sample files and their tests.
// An error carrying the text of the oldest OpenSSL error, prefixed by `what`;
// clears OpenSSL's error queue.
common::Error opensslError(std::string_view what);
// Whether `key` holds an X25519 private key.
bool isX25519Private(const PrivateKey& key);
// Checks a peer's X25519 public key: exactly 32 bytes.
common::Error parsePublicKey(ByteView pub);

}  // namespace attest
