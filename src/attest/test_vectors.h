// Test vectors and small helpers shared by the package's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "attest/keys.h"

namespace attest::testing {

// Reads the text two characters at a time as one base-16 byte, so "0a1f" gives {0x0a, 0x1f}. The
// loop needs i + 1 < size, so an odd last character is dropped: "0a1" gives only {0x0a}.
inline Bytes Hex(std::string_view h) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return out;
}

// A parse failure is recorded as a non-fatal test failure with the error's message. The value is
// still moved out and returned, so the test runs on.
inline PrivateKey MustParse(const Bytes& raw) {
  common::Result<PrivateKey> k = ParsePrivateKey(raw);
  EXPECT_TRUE(k.ok()) << k.err.Message();
  return std::move(k.value);
}

struct Pair {
  PrivateKey priv;
  Bytes pub;
};

// Generates a fresh key and derives its public bytes. A failure at either step is recorded but
// does not stop the test.
inline Pair NewPair() {
  common::Result<PrivateKey> k = GenerateKey();
  EXPECT_TRUE(k.ok());
  common::Result<Bytes> pub = PublicKeyOf(k.value);
  EXPECT_TRUE(pub.ok());
  return Pair{std::move(k.value), pub.value};
}

// A vector computed once with an independent implementation (Python's
// cryptography package) from fixed keys and nonce.
struct KnownAnswer {
  // Each field is parsed from hex when a KnownAnswer is built. The two private and two public
  // keys, the shared value and the key are 32 bytes each, and the nonce is 12.
  Bytes recipientPriv = Hex("0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20");
  Bytes recipientPub = Hex("07a37cbc142093c8b755dc1b10e86cb426374ad16aa853ed0bdfc0b2b86d1c7c");
  Bytes ephPriv = Hex("404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f");
  Bytes ephPub = Hex("79a631eede1bf9c98f12032cdeadd0e7a079398fc786b88cc846ec89af85a51a");
  Bytes shared = Hex("ae4440cc8d7faddb2894172b78e3d745cafa0098bcc10d7ee0fda08fa85a9a2e");
  Bytes key = Hex("81c2776cf954a51a1479372970cce40be1a0d1bcbede91b49091e3677a6f8c1e");
  Bytes nonce = Hex("a0a1a2a3a4a5a6a7a8a9aaab");
  std::string plaintext = "release 2.2.0 unlock code";
  std::string aad = "release-42";
  Bytes ciphertext = Hex("fdced1f570bdcb35b4381798463be803da8dca012fd78427c8cfcb08d515976ea8eb3ca9a1a0d7041f");
};

// Copies the viewed bytes into an owned buffer, so the result outlives the view.
inline Bytes ToBytes(ByteView v) { return Bytes(v.begin(), v.end()); }

}  // namespace attest::testing
