/*
 * Tests the development key generator and the PEM encoder. PemBody checks the strict line layout
 * of a PEM text and returns its decoded DER. The tests then compare the fixed DER prefixes and
 * parse both PEMs with OpenSSL to prove they form one Ed25519 pair that signs and verifies. They
 * also check that pemEncode wraps at 64 characters.
 */
#include "attest/sample.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/base64.h"
#include "common/format.h"
#include "common/text.h"

namespace attest {
namespace {

// Uses EXPECT rather than ASSERT, so a layout fault is reported while decoding still goes on and
// the caller gets the DER.
std::vector<std::uint8_t> PemBody(const std::string& pem, const std::string& label) {
  const std::string begin = "-----BEGIN " + label + "-----\n";
  const std::string end = "-----END " + label + "-----\n";
  EXPECT_TRUE(pem.starts_with(begin)) << pem;
  EXPECT_TRUE(pem.ends_with(end)) << pem;
  std::string body = pem.substr(begin.size(), pem.size() - begin.size() - end.size());
  // Strict layout: full lines of 64 characters, a shorter last one, each
  // ending in a line feed.
  std::vector<std::string> lines = common::Split(body, "\n");
  // The body ends in a line feed, so Split leaves a trailing empty piece, which is dropped before
  // the line widths are checked.
  EXPECT_EQ(lines.back(), "");
  lines.pop_back();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i + 1 < lines.size()) {
      EXPECT_EQ(lines[i].size(), 64u);
    } else {
      EXPECT_LE(lines[i].size(), 64u);
      EXPECT_GT(lines[i].size(), 0u);
    }
  }
  std::vector<std::uint8_t> der;
  // The body still holds its line feeds; the test expects Decode to accept them, and an error
  // return makes the check fail.
  EXPECT_FALSE(common::base64::Decode(body, &der));
  return der;
}

std::string Hex(const std::vector<std::uint8_t>& b) {
  return common::HexLower(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

TEST(DevKey, ExactPKCS8AndSPKIForms) {
  common::Result<DevKey> k = GenerateDevKey();
  ASSERT_TRUE(k.ok()) << k.err.Message();
  std::vector<std::uint8_t> priv = PemBody(k.value.PrivatePEM, "PRIVATE KEY");
  std::vector<std::uint8_t> pub = PemBody(k.value.PublicPEM, "PUBLIC KEY");
  // Version 0, OID 1.3.101.112 without parameters, the seed inside an octet
  // string, no attributes and no public key.
  ASSERT_EQ(priv.size(), 48u);
  // 48 bytes = 16 bytes of fixed prefix + 32 bytes of seed; the first 32 hex characters are those
  // 16 prefix bytes.
  EXPECT_EQ(Hex(priv).substr(0, 32), "302e020100300506032b657004220420");
  // 44 bytes = 12 bytes of prefix + 32 bytes of public key; 24 hex characters cover the prefix.
  ASSERT_EQ(pub.size(), 44u);
  EXPECT_EQ(Hex(pub).substr(0, 24), "302a300506032b6570032100");
}

TEST(DevKey, ParsesAsAMatchingEd25519Pair) {
  common::Result<DevKey> k = GenerateDevKey();
  ASSERT_TRUE(k.ok());
  BIO* pb = BIO_new_mem_buf(k.value.PrivatePEM.data(), static_cast<int>(k.value.PrivatePEM.size()));
  EVP_PKEY* priv = PEM_read_bio_PrivateKey(pb, nullptr, nullptr, nullptr);
  BIO_free(pb);
  BIO* ub = BIO_new_mem_buf(k.value.PublicPEM.data(), static_cast<int>(k.value.PublicPEM.size()));
  EVP_PKEY* pub = PEM_read_bio_PUBKEY(ub, nullptr, nullptr, nullptr);
  BIO_free(ub);
  ASSERT_NE(priv, nullptr);
  ASSERT_NE(pub, nullptr);
  EXPECT_EQ(EVP_PKEY_get_base_id(priv), EVP_PKEY_ED25519);
  EXPECT_EQ(EVP_PKEY_get_base_id(pub), EVP_PKEY_ED25519);
  // EVP_PKEY_eq returns 1 only when both keys have the same type and public value, so the two PEMs
  // belong together.
  EXPECT_EQ(EVP_PKEY_eq(priv, pub), 1);

  // A signature of the private key verifies under the public key.
  const std::string msg = "release manifest";
  // Ed25519 signatures are 64 bytes. The digest argument is null because Ed25519 signs the message
  // in one pass, through EVP_DigestSign rather than Update/Final calls.
  std::vector<unsigned char> sig(64);
  std::size_t sigLen = sig.size();
  EVP_MD_CTX* s = EVP_MD_CTX_new();
  ASSERT_EQ(EVP_DigestSignInit(s, nullptr, nullptr, nullptr, priv), 1);
  ASSERT_EQ(EVP_DigestSign(s, sig.data(), &sigLen, reinterpret_cast<const unsigned char*>(msg.data()), msg.size()), 1);
  EVP_MD_CTX_free(s);
  EVP_MD_CTX* v = EVP_MD_CTX_new();
  ASSERT_EQ(EVP_DigestVerifyInit(v, nullptr, nullptr, nullptr, pub), 1);
  EXPECT_EQ(EVP_DigestVerify(v, sig.data(), sigLen, reinterpret_cast<const unsigned char*>(msg.data()), msg.size()), 1);
  EVP_MD_CTX_free(v);
  EVP_PKEY_free(priv);
  EVP_PKEY_free(pub);

  common::Result<DevKey> again = GenerateDevKey();
  ASSERT_TRUE(again.ok());
  // A second call must produce a different private key, not a fixed one.
  EXPECT_NE(again.value.PrivatePEM, k.value.PrivatePEM);
}

TEST(DevKey, PemLinesWrapAt64) {
  // 100 bytes encode to 136 base64 characters, which wrap into lines of 64, 64 and 8.
  std::vector<unsigned char> der(100, 0xA5);
  std::string pem = pemEncode("TEST", der.data(), der.size());
  std::vector<std::uint8_t> back = PemBody(pem, "TEST");
  EXPECT_EQ(back, std::vector<std::uint8_t>(der.begin(), der.end()));
  // Splitting on line feeds gives the begin line, three body lines, the end line and the empty
  // piece after the last line feed: 6 pieces.
  EXPECT_EQ(common::Split(pem, "\n").size(), 6u);  // begin, 64, 64, 8 characters, end, ""
}

}  // namespace
}  // namespace attest
