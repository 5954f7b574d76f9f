#include "attest/sample.h"

#include <openssl/evp.h>

#include <cstring>

#include "attest/keys.h"
#include "common/base64.h"
#include "common/secret.h"

namespace attest {

namespace {

// The fixed DER around an Ed25519 key (RFC 8410). Private key, PKCS#8 v1:
//   SEQUENCE { INTEGER 0, SEQUENCE { OID 1.3.101.112 }, OCTET STRING { OCTET STRING seed } }
// with no attributes and no public key.
constexpr unsigned char kPrivatePrefix[] = {0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06,
                                            0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};
// Public key, SubjectPublicKeyInfo:
//   SEQUENCE { SEQUENCE { OID 1.3.101.112 }, BIT STRING (no unused bits) key }
constexpr unsigned char kPublicPrefix[] = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03,
                                           0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
constexpr std::size_t kEd25519Size = 32;

}  // namespace

std::string pemEncode(const std::string& label, const unsigned char* der, std::size_t len) {
  std::string body = common::base64::Encode(std::string_view(reinterpret_cast<const char*>(der), len));
  const std::string begin = "-----BEGIN " + label + "-----\n";
  const std::string end = "-----END " + label + "-----\n";
  std::string out;
  // Reserved once, so that a private key's text is never left behind in a
  // buffer given up while growing.
  out.reserve(begin.size() + body.size() + body.size() / 64 + 1 + end.size());
  out += begin;
  for (std::size_t i = 0; i < body.size(); i += 64) {
    out.append(body, i, 64);
    out += '\n';
  }
  out += end;
  common::Wipe(body.data(), body.size());
  return out;
}

common::Result<DevKey> GenerateDevKey() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (key == nullptr) return opensslError("ed25519: generate key");

  common::SecretBytes<sizeof kPrivatePrefix + kEd25519Size> privDer;
  unsigned char pubDer[sizeof kPublicPrefix + kEd25519Size];
  std::memcpy(privDer.data(), kPrivatePrefix, sizeof kPrivatePrefix);
  std::memcpy(pubDer, kPublicPrefix, sizeof kPublicPrefix);
  std::size_t seedLen = kEd25519Size, pubLen = kEd25519Size;
  const bool ok = EVP_PKEY_get_raw_private_key(key, privDer.data() + sizeof kPrivatePrefix, &seedLen) == 1 &&
                  EVP_PKEY_get_raw_public_key(key, pubDer + sizeof kPublicPrefix, &pubLen) == 1 &&
                  seedLen == kEd25519Size && pubLen == kEd25519Size;
  EVP_PKEY_free(key);
  if (!ok) return opensslError("ed25519: encode key");

  DevKey out;
  out.PrivatePEM = pemEncode("PRIVATE KEY", privDer.data(), privDer.size());
  out.PublicPEM = pemEncode("PUBLIC KEY", pubDer, sizeof pubDer);
  return out;
}

}  // namespace attest
