/*
 * Tests sealing and opening envelopes end to end. The cases cover a stored known answer, round
 * trips over several message shapes, fresh randomness on every seal, and refusals, which must all
 * carry ErrCannotOpen. They also check the messages that name a malformed field, Open's demand for
 * an X25519 private key, Seal's refusal of bad recipient keys, and the JSON form of an envelope.
 * Key pairs come from NewPair and MustParse in the shared test vectors, and every envelope case
 * reaches the code only through Seal, Open and the JSON reader and writer.
 */
#include "attest/envelope.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string>

#include "attest/cipher.h"
#include "attest/test_vectors.h"
#include "common/json_decode.h"
#include "common/json_write.h"

namespace attest {
namespace {

using namespace attest::testing;
using ::testing::StartsWith;

// Opening a fixed envelope checks Open against stored values rather than only against what Seal
// produces in the same run.
TEST(KnownAnswer, OpenRecoversTheReferenceEnvelope) {
  KnownAnswer ka;
  PrivateKey recipient = MustParse(ka.recipientPriv);
  common::Result<Bytes> pt = Open(recipient, AsBytes(ka.aad), Envelope{ka.ephPub, ka.nonce, ka.ciphertext});
  ASSERT_TRUE(pt.ok()) << pt.err.Message();
  EXPECT_EQ(std::string(pt.value.begin(), pt.value.end()), ka.plaintext);
}

TEST(EnvelopeSealOpen, RoundTrips) {
  Pair r = NewPair();
  struct Case {
    std::string name, message, aad;
  } cases[] = {
      {"text", "hello, recipient", "ctx"},
      {"empty message", "", "ctx"},
      {"empty aad", "no aad here", ""},
      {"binary", std::string("\x00\xff\x01\n\x00", 5), std::string("\x00", 1)},
      {"large", std::string(100000, 'x'), "big"},
  };
  // The empty message gives a ciphertext that is the 16-byte tag alone, and the empty aad is
  // passed as a zero-length view; both must still round-trip.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    common::Result<Envelope> env = Seal(r.pub, AsBytes(c.message), AsBytes(c.aad));
    ASSERT_TRUE(env.ok()) << env.err.Message();
    // Sizes of the format: a 32-byte one-time key, a 12-byte nonce, and text plus a 16-byte tag;
    // for example, "hello, recipient" (16 bytes) gives a 32-byte ciphertext.
    EXPECT_EQ(env.value.EphemeralPub.size(), 32u);
    EXPECT_EQ(env.value.Nonce.size(), 12u);
    EXPECT_EQ(env.value.Ciphertext.size(), c.message.size() + 16);
    common::Result<Bytes> pt = Open(r.priv, AsBytes(c.aad), env.value);
    ASSERT_TRUE(pt.ok()) << pt.err.Message();
    EXPECT_EQ(std::string(pt.value.begin(), pt.value.end()), c.message);
  }
}

// Each Seal draws a new one-time key and a new nonce, so two seals of the same message share none
// of the three fields, yet both open.
TEST(EnvelopeSealOpen, SameMessageTwiceGivesDifferentEnvelopesThatBothOpen) {
  Pair r = NewPair();
  common::Result<Envelope> a = Seal(r.pub, AsBytes("m"), {});
  common::Result<Envelope> b = Seal(r.pub, AsBytes("m"), {});
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a.value.EphemeralPub, b.value.EphemeralPub);
  EXPECT_NE(a.value.Nonce, b.value.Nonce);
  EXPECT_NE(a.value.Ciphertext, b.value.Ciphertext);
  EXPECT_TRUE(Open(r.priv, {}, a.value).ok());
  EXPECT_TRUE(Open(r.priv, {}, b.value).ok());
}

TEST(EnvelopeSealOpen, RefusedEnvelopesGiveExactlyCannotOpen) {
  Pair r = NewPair();
  Pair other = NewPair();
  common::Result<Envelope> sealed = Seal(r.pub, AsBytes("secret"), AsBytes("aad"));
  ASSERT_TRUE(sealed.ok());
  const Envelope& env = sealed.value;

  // A refusal must give exactly the bare sentinel message, match ErrCannotOpen and leave no bytes
  // in the result, whatever check failed.
  auto expectRefused = [&](const PrivateKey& k, std::string_view aad, const Envelope& e) {
    common::Result<Bytes> pt = Open(k, AsBytes(aad), e);
    ASSERT_FALSE(pt.ok());
    EXPECT_EQ(pt.err.Message(), "attest: cannot open envelope");
    EXPECT_TRUE(pt.err.Is(ErrCannotOpen));
    EXPECT_TRUE(pt.value.empty());
  };
  {
    SCOPED_TRACE("other aad");
    // "aae" differs from the sealed "aad" in one byte, so the tag check fails.
    expectRefused(r.priv, "aae", env);
  }
  {
    SCOPED_TRACE("no aad");
    // An empty aad is a different input from "aad", not a missing one, so it is refused too.
    expectRefused(r.priv, "", env);
  }
  {
    SCOPED_TRACE("other recipient");
    // Another private key agrees a different secret, so the derived AES key differs and the tag
    // fails.
    expectRefused(other.priv, "aad", env);
  }
  // Every single-bit change of the nonce, the encrypted text or the tag.
  for (std::size_t i = 0; i < env.Nonce.size() * 8; ++i) {
    SCOPED_TRACE("nonce bit " + std::to_string(i));
    Envelope e = env;
    // i / 8 picks the byte and i % 8 the bit; for example, i = 13 flips bit 5 of byte 1. The
    // 12-byte nonce gives 96 cases.
    e.Nonce[i / 8] ^= static_cast<std::uint8_t>(1u << (i % 8));
    expectRefused(r.priv, "aad", e);
  }
  for (std::size_t i = 0; i < env.Ciphertext.size() * 8; ++i) {
    SCOPED_TRACE("ciphertext bit " + std::to_string(i));
    Envelope e = env;
    // "secret" seals to 6 + 16 = 22 bytes, so this loop flips 176 bits, and each flip lands in
    // either the encrypted text or the tag.
    e.Ciphertext[i / 8] ^= static_cast<std::uint8_t>(1u << (i % 8));
    expectRefused(r.priv, "aad", e);
  }
  // All three lengths are shorter than the 16-byte tag, so GCM::Open refuses them before any
  // decryption.
  for (std::size_t n : {0u, 1u, 15u}) {
    SCOPED_TRACE("ciphertext of " + std::to_string(n) + " bytes");
    Envelope e = env;
    e.Ciphertext.resize(n);
    expectRefused(r.priv, "aad", e);
  }
  {
    SCOPED_TRACE("tag alone");
    Envelope e = env;
    // Keeping only the last 16 bytes leaves an empty body with the original tag; that tag was
    // computed over 6 bytes, so it no longer matches.
    e.Ciphertext.erase(e.Ciphertext.begin(), e.Ciphertext.end() - 16);
    expectRefused(r.priv, "aad", e);
  }
}

// Open checks the one-time key before the nonce, so the "both malformed" case (31-byte key,
// 11-byte nonce) reports the key.
TEST(EnvelopeSealOpen, MalformedEnvelopesNameTheirFault) {
  Pair r = NewPair();
  common::Result<Envelope> sealed = Seal(r.pub, AsBytes("x"), {});
  ASSERT_TRUE(sealed.ok());
  struct Case {
    std::string name;
    std::size_t ephSize, nonceSize;
    bool zeroEph;
    std::string prefix;
  } cases[] = {
      {"short nonce", 32, 11, false, "attest: cannot open envelope: bad nonce size"},
      {"long nonce", 32, 13, false, "attest: cannot open envelope: bad nonce size"},
      {"short one-time key", 31, 12, false, "attest: cannot open envelope: ephemeral key: "},
      {"long one-time key", 33, 12, false, "attest: cannot open envelope: ephemeral key: "},
      {"both malformed", 31, 11, false, "attest: cannot open envelope: ephemeral key: "},
      {"no one-time key", 0, 12, false, "attest: cannot open envelope: ephemeral key: "},
      {"all-zero one-time key", 32, 12, true, "attest: cannot open envelope: ecdh: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Envelope e = sealed.value;
    e.EphemeralPub.resize(c.ephSize);
    // An all-zero key of the right size passes the size check but is refused by the agreement
    // step, hence the "ecdh" prefix.
    if (c.zeroEph) std::fill(e.EphemeralPub.begin(), e.EphemeralPub.end(), 0);
    e.Nonce.resize(c.nonceSize);
    common::Result<Bytes> pt = Open(r.priv, {}, e);
    ASSERT_FALSE(pt.ok());
    EXPECT_THAT(pt.err.Message(), StartsWith(c.prefix));
    // A prefix that ends in a space promises text from the inner error after it, so the message
    // must be longer than the prefix.
    if (c.prefix.back() == ' ') {
      EXPECT_GT(pt.err.Message().size(), c.prefix.size());
    }
    EXPECT_TRUE(pt.err.Is(ErrCannotOpen));
  }
}

// Covers three keys: one holding no key object, an Ed25519 key, and an X25519 key built from the
// public half only. All three must give the same refusal.
TEST(EnvelopeSealOpen, OpenNeedsAnX25519PrivateKey) {
  Pair r = NewPair();
  common::Result<Envelope> sealed = Seal(r.pub, AsBytes("x"), {});
  ASSERT_TRUE(sealed.ok());

  PrivateKey absent;
  PrivateKey ed(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  PrivateKey publicOnly(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, r.pub.data(), r.pub.size()));
  ASSERT_FALSE(ed.empty());
  ASSERT_FALSE(publicOnly.empty());
  for (const PrivateKey* k : {&absent, &ed, &publicOnly}) {
    common::Result<Bytes> pt = Open(*k, {}, sealed.value);
    ASSERT_FALSE(pt.ok());
    EXPECT_EQ(pt.err.Message(), "attest: cannot open envelope: need an X25519 private key");
    EXPECT_TRUE(pt.err.Is(ErrCannotOpen));
  }
}

// Size faults are reported under "recipient key" and agreement faults under "ecdh"; a sealing
// failure never matches ErrCannotOpen, which is kept for opening.
TEST(EnvelopeSealOpen, SealRefusesBadRecipientKeys) {
  struct Case {
    std::string name;
    Bytes pub;
    std::string prefix;
  } cases[] = {
      {"31 bytes", Bytes(31, 9), "attest: recipient key: "},
      {"33 bytes", Bytes(33, 9), "attest: recipient key: "},
      {"empty", Bytes(), "attest: recipient key: "},
      {"all zero", Bytes(32, 0), "attest: ecdh: "},
      // A point of order 8 on the curve: the agreement is zero for every scalar.
      {"low order", Hex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"), "attest: ecdh: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    common::Result<Envelope> env = Seal(c.pub, AsBytes("m"), {});
    ASSERT_FALSE(env.ok());
    EXPECT_THAT(env.err.Message(), StartsWith(c.prefix));
    EXPECT_GT(env.err.Message().size(), c.prefix.size());
    EXPECT_FALSE(env.err.Is(ErrCannotOpen));
    // A failed Seal leaves all three envelope fields empty.
    EXPECT_TRUE(env.value.EphemeralPub.empty() && env.value.Nonce.empty() && env.value.Ciphertext.empty());
  }
}

// The writer emits the members in the order of Envelope's fields, with bytes in base64 and a final
// line feed. For example, the 17-byte ciphertext takes 24 characters, ending in one '='.
TEST(EnvelopeJSON, CompactFormAndCaseInsensitiveReading) {
  Envelope env{Bytes(32, 1), Bytes(12, 2), Bytes(17, 3)};
  std::string text = common::json::WriteText(env, common::json::Writer::Style::kCompact);
  EXPECT_EQ(text,
            "{\"ephemeralPub\":\"AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=\",\"nonce\":\"AgICAgICAgICAgIC\","
            "\"ciphertext\":\"AwMDAwMDAwMDAwMDAwMDAwM=\"}\n");

  Envelope back;
  // Reading matches member names regardless of case and skips the unknown "other"; ReadText
  // returns an error, so false means success.
  ASSERT_FALSE(common::json::ReadText(
      "{\"EPHEMERALPUB\":\"AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=\",\"Nonce\":\"AgICAgICAgICAgIC\","
      "\"cipherText\":\"AwMDAwMDAwMDAwMDAwMDAwM=\",\"other\":1}",
      &back));
  EXPECT_EQ(back.EphemeralPub, env.EphemeralPub);
  EXPECT_EQ(back.Nonce, env.Nonce);
  EXPECT_EQ(back.Ciphertext, env.Ciphertext);
}

}  // namespace
}  // namespace attest
