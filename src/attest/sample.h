// The Ed25519 development signing key of the sample verifier.
#pragma once

#include <string>

#include "common/error.h"

namespace attest {

struct DevKey {
  std::string PrivatePEM;  // PKCS#8, "PRIVATE KEY"; the caller wipes it when done
  std::string PublicPEM;   // SubjectPublicKeyInfo, "PUBLIC KEY"
};

// A fresh Ed25519 key pair in PEM.
common::Result<DevKey> GenerateDevKey();

// PEM of `der` under `label`: base64 lines of 64 characters, each ending in a
// line feed, no header fields.
std::string pemEncode(const std::string& label, const unsigned char* der, std::size_t len);

}  // namespace attest
