/*
 * Tests sealing and opening at three levels: the separate steps (agreement, key derivation,
 * AES-GCM) against a fixed reference vector, the public Seal and Open pair with valid, tampered,
 * malformed and wrongly keyed input, and the JSON and RFC 3339 forms of the envelope and release
 * record. Keys come from GenerateKey for round trips and from fixed bytes for the reference and
 * Wycheproof vectors. The tests check exact error texts and that every refusal of Open is
 * ErrCannotOpen, because callers tell refusals apart through those.
 */
#include "attest/seal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>

#include "common/fs.h"
#include "common/json.h"

namespace attest {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Reads two hex digits at a time; a trailing odd digit is dropped, and a non-hex pair makes
// std::stoi throw.
Bytes Hex(std::string_view h) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return out;
}

// EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value; on
// failure the test goes on with whatever key the failed Result holds.
PrivateKey MustParse(const Bytes& raw) {
  common::Result<PrivateKey> k = ParsePrivateKey(raw);
  EXPECT_TRUE(k.ok()) << k.err.Message();
  return std::move(k.value);
}

struct Pair {
  PrivateKey priv;
  Bytes pub;
};

// A fresh recipient; the public key is returned with it so tests can Seal to it and Open with the
// private half.
Pair NewPair() {
  common::Result<PrivateKey> k = GenerateKey();
  EXPECT_TRUE(k.ok());
  common::Result<Bytes> pub = PublicKeyOf(k.value);
  EXPECT_TRUE(pub.ok());
  return Pair{std::move(k.value), pub.value};
}

// A vector computed once with an independent implementation (Python's
// cryptography package) from fixed keys and nonce.
struct KnownAnswer {
  // The 41-byte ciphertext is the 25-byte plaintext plus the 16-byte tag.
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

Bytes ToBytes(ByteView v) { return Bytes(v.begin(), v.end()); }

// Checks each stage on its own, so a mismatch shows whether the agreement, the derivation or the
// cipher departs from the reference.
TEST(KnownAnswer, AgreementDerivationAndCipherMatchTheReference) {
  KnownAnswer ka;
  PrivateKey eph = MustParse(ka.ephPriv);
  common::Result<Bytes> ephPub = PublicKeyOf(eph);
  ASSERT_TRUE(ephPub.ok());
  EXPECT_EQ(ephPub.value, ka.ephPub);

  Key32 secret;
  // agree returns an Error that is false on success, hence ASSERT_FALSE; the same convention holds
  // for deriveKey, Open into a buffer and Unmarshal below.
  ASSERT_FALSE(agree(eph, ka.recipientPub, &secret));
  EXPECT_EQ(ToBytes(secret.view()), ka.shared);

  Key32 key;
  ASSERT_FALSE(deriveKey(secret, ka.ephPub, ka.recipientPub, &key));
  EXPECT_EQ(ToBytes(key.view()), ka.key);

  common::Result<GCM> gcm = newGCM(key);
  ASSERT_TRUE(gcm.ok());
  common::Result<Bytes> ct = gcm.value.Seal(ka.nonce, AsBytes(ka.plaintext), AsBytes(ka.aad));
  ASSERT_TRUE(ct.ok());
  EXPECT_EQ(ct.value, ka.ciphertext);
}

TEST(KnownAnswer, OpenRecoversTheReferenceEnvelope) {
  KnownAnswer ka;
  PrivateKey recipient = MustParse(ka.recipientPriv);
  // Open agrees the recipient's private key with the one-time public key, which must give the same
  // secret as the sender side in the test above.
  common::Result<Bytes> pt = Open(recipient, AsBytes(ka.aad), Envelope{ka.ephPub, ka.nonce, ka.ciphertext});
  ASSERT_TRUE(pt.ok()) << pt.err.Message();
  EXPECT_EQ(std::string(pt.value.begin(), pt.value.end()), ka.plaintext);
}

TEST(KnownAnswer, SaltOrderAndLabelMatter) {
  // Swapping the keys in the salt, or moving them into the info, must give a
  // different key; otherwise a non-conforming peer would interoperate.
  KnownAnswer ka;
  Key32 secret;
  // The secret is loaded straight from the reference, so only the salt changes between this
  // derivation and the reference key.
  std::copy(ka.shared.begin(), ka.shared.end(), secret.data());
  Key32 swapped;
  ASSERT_FALSE(deriveKey(secret, ka.recipientPub, ka.ephPub, &swapped));
  EXPECT_NE(ToBytes(swapped.view()), ka.key);
  Key32 noSalt;
  ASSERT_FALSE(deriveKey(secret, {}, {}, &noSalt));
  EXPECT_NE(ToBytes(noSalt.view()), ka.key);
}

TEST(SealOpen, RoundTrips) {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    common::Result<Envelope> env = Seal(r.pub, AsBytes(c.message), AsBytes(c.aad));
    ASSERT_TRUE(env.ok()) << env.err.Message();
    EXPECT_EQ(env.value.EphemeralPub.size(), 32u);
    EXPECT_EQ(env.value.Nonce.size(), 12u);
    // The ciphertext is the message plus the 16-byte tag, for example 16 bytes for the empty
    // message and 100016 for the large one.
    EXPECT_EQ(env.value.Ciphertext.size(), c.message.size() + 16);
    common::Result<Bytes> pt = Open(r.priv, AsBytes(c.aad), env.value);
    ASSERT_TRUE(pt.ok()) << pt.err.Message();
    EXPECT_EQ(std::string(pt.value.begin(), pt.value.end()), c.message);
  }
}

// Each Seal draws a new one-time key and nonce, so the same message and recipient give unrelated
// envelopes.
TEST(SealOpen, SameMessageTwiceGivesDifferentEnvelopesThatBothOpen) {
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

TEST(SealOpen, RefusedEnvelopesGiveExactlyCannotOpen) {
  Pair r = NewPair();
  Pair other = NewPair();
  common::Result<Envelope> sealed = Seal(r.pub, AsBytes("secret"), AsBytes("aad"));
  ASSERT_TRUE(sealed.ok());
  const Envelope& env = sealed.value;

  // The message must be exactly the bare ErrCannotOpen text, so these refusals carry no detail
  // about which check failed, and no plaintext is returned.
  auto expectRefused = [&](const PrivateKey& k, std::string_view aad, const Envelope& e) {
    common::Result<Bytes> pt = Open(k, AsBytes(aad), e);
    ASSERT_FALSE(pt.ok());
    EXPECT_EQ(pt.err.Message(), "attest: cannot open envelope");
    EXPECT_TRUE(pt.err.Is(ErrCannotOpen));
    EXPECT_TRUE(pt.value.empty());
  };
  {
    SCOPED_TRACE("other aad");
    expectRefused(r.priv, "aae", env);
  }
  {
    SCOPED_TRACE("no aad");
    expectRefused(r.priv, "", env);
  }
  {
    SCOPED_TRACE("other recipient");
    expectRefused(other.priv, "aad", env);
  }
  // Every single-bit change of the nonce, the encrypted text or the tag.
  for (std::size_t i = 0; i < env.Nonce.size() * 8; ++i) {
    SCOPED_TRACE("nonce bit " + std::to_string(i));
    Envelope e = env;
    e.Nonce[i / 8] ^= static_cast<std::uint8_t>(1u << (i % 8));
    expectRefused(r.priv, "aad", e);
  }
  for (std::size_t i = 0; i < env.Ciphertext.size() * 8; ++i) {
    SCOPED_TRACE("ciphertext bit " + std::to_string(i));
    Envelope e = env;
    e.Ciphertext[i / 8] ^= static_cast<std::uint8_t>(1u << (i % 8));
    expectRefused(r.priv, "aad", e);
  }
  // Each length is shorter than the 16-byte tag.
  for (std::size_t n : {0u, 1u, 15u}) {
    SCOPED_TRACE("ciphertext of " + std::to_string(n) + " bytes");
    Envelope e = env;
    e.Ciphertext.resize(n);
    expectRefused(r.priv, "aad", e);
  }
  {
    SCOPED_TRACE("tag alone");
    Envelope e = env;
    // Keeps only the last 16 bytes, the tag, which no longer matches the now empty encrypted text.
    e.Ciphertext.erase(e.Ciphertext.begin(), e.Ciphertext.end() - 16);
    expectRefused(r.priv, "aad", e);
  }
}

// Structural faults, unlike the refusals above, add a detail after the ErrCannotOpen text while
// still wrapping it.
TEST(SealOpen, MalformedEnvelopesNameTheirFault) {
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
    // An all-zero key has the right length and passes the size check; the agreement then refuses
    // it because its result is zero.
    if (c.zeroEph) std::fill(e.EphemeralPub.begin(), e.EphemeralPub.end(), 0);
    e.Nonce.resize(c.nonceSize);
    common::Result<Bytes> pt = Open(r.priv, {}, e);
    ASSERT_FALSE(pt.ok());
    EXPECT_THAT(pt.err.Message(), StartsWith(c.prefix));
    // A prefix ending in a space must be followed by some detail text.
    if (c.prefix.back() == ' ') {
      EXPECT_GT(pt.err.Message().size(), c.prefix.size());
    }
    EXPECT_TRUE(pt.err.Is(ErrCannotOpen));
  }
}

TEST(SealOpen, OpenNeedsAnX25519PrivateKey) {
  Pair r = NewPair();
  common::Result<Envelope> sealed = Seal(r.pub, AsBytes("x"), {});
  ASSERT_TRUE(sealed.ok());

  PrivateKey absent;
  // An Ed25519 key and a public-only X25519 key are key objects Open must refuse, as is the absent
  // key.
  PrivateKey ed(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  PrivateKey publicOnly(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, r.pub.data(), r.pub.size()));
  // Makes sure key creation worked, so the loop tests Open and not a null key by accident.
  ASSERT_FALSE(ed.empty());
  ASSERT_FALSE(publicOnly.empty());
  for (const PrivateKey* k : {&absent, &ed, &publicOnly}) {
    common::Result<Bytes> pt = Open(*k, {}, sealed.value);
    ASSERT_FALSE(pt.ok());
    EXPECT_EQ(pt.err.Message(), "attest: cannot open envelope: need an X25519 private key");
    EXPECT_TRUE(pt.err.Is(ErrCannotOpen));
  }
}

TEST(SealOpen, SealRefusesBadRecipientKeys) {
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
    // Seal's failures stand on their own and do not wrap ErrCannotOpen, which is for refused
    // envelopes only.
    EXPECT_FALSE(env.err.Is(ErrCannotOpen));
    // On error Seal leaves every field of the envelope empty.
    EXPECT_TRUE(env.value.EphemeralPub.empty() && env.value.Nonce.empty() && env.value.Ciphertext.empty());
  }
}

TEST(Keys, ParsePrivateKeyTakesExactly32Bytes) {
  for (std::size_t n : {0u, 31u, 33u}) {
    common::Result<PrivateKey> k = ParsePrivateKey(Bytes(n, 1));
    ASSERT_FALSE(k.ok());
    EXPECT_THAT(k.err.Message(), HasSubstr("private key"));
    EXPECT_TRUE(k.value.empty());
  }
  // The stored form comes back exactly as given.
  common::Result<PrivateKey> k = ParsePrivateKey(Bytes(32, 1));
  ASSERT_TRUE(k.ok());
  Key32 back;
  ASSERT_FALSE(PrivateKeyBytes(k.value, &back));
  EXPECT_EQ(ToBytes(back.view()), Bytes(32, 1));
}

// X25519 against the Wycheproof vectors: every vector whose shared secret is
// not zero gives that secret (including twist points and non-canonical
// public keys, which RFC 7748 defines); every all-zero result is refused.
TEST(Keys, WycheproofX25519) {
  // TOLVIN_TESTDATA_DIR is a build setting; without the data the test is skipped instead of
  // failing.
  if (!std::filesystem::is_directory(TOLVIN_TESTDATA_DIR)) {
    GTEST_SKIP() << "public test data not found: " << TOLVIN_TESTDATA_DIR << " (CMake setting TOLVIN_TESTDATA_DIR)";
  }
  common::Result<std::string> text = common::fs::ReadFile(std::string(TOLVIN_TESTDATA_DIR) + "/wycheproof/x25519_test.json");
  ASSERT_TRUE(text.ok()) << text.err.Message();
  common::json::Value root;
  ASSERT_FALSE(common::json::Parse(text.value, common::json::Trailing::kWhiteSpaceOnly, &root));
  // Missing members yield a static null value, so the lookups below chain without checks; the
  // static outlives every returned reference.
  auto member = [](const common::json::Value& v, std::string_view k) -> const common::json::Value& {
    static const common::json::Value kNull;
    const common::json::Value* m = common::json::FindMember(v, k);
    return m ? *m : kNull;
  };
  int agreed = 0, refused = 0;
  for (const common::json::Value& group : member(root, "testGroups").items) {
    ASSERT_EQ(member(group, "curve").text, "curve25519");
    for (const common::json::Value& t : member(group, "tests").items) {
      const std::string id = member(t, "tcId").text;
      SCOPED_TRACE("tcId " + id + ": " + member(t, "comment").text);
      Bytes priv = Hex(member(t, "private").text);
      Bytes pub = Hex(member(t, "public").text);
      Bytes shared = Hex(member(t, "shared").text);
      const std::string result = member(t, "result").text;
      // The vectors are marked valid or acceptable; none must be rejected by agree outright.
      ASSERT_NE(result, "invalid");  // the file holds no vector the function must reject outright
      ASSERT_EQ(priv.size(), 32u);
      ASSERT_EQ(pub.size(), 32u);
      PrivateKey k = MustParse(priv);
      Key32 secret;
      common::Error err = agree(k, pub, &secret);
      // A refused agreement must still leave the output all zero.
      if (shared == Bytes(32, 0)) {
        ASSERT_TRUE(err) << "all-zero shared secret accepted";
        EXPECT_EQ(ToBytes(secret.view()), Bytes(32, 0));
        ++refused;
      } else {
        ASSERT_FALSE(err) << err.Message();
        EXPECT_EQ(ToBytes(secret.view()), shared);
        ++agreed;
      }
    }
  }
  // The file is the expected one: both kinds of vector are present.
  EXPECT_GT(agreed, 400);
  EXPECT_GT(refused, 20);
}

TEST(Cipher, FailedOpenLeavesNoUnauthenticatedText) {
  KnownAnswer ka;
  Key32 key;
  std::copy(ka.key.begin(), ka.key.end(), key.data());
  common::Result<GCM> gcm = newGCM(key);
  ASSERT_TRUE(gcm.ok());
  Bytes pt;
  // A correct Open first, showing that the key, nonce and additional data alone decrypt the
  // reference.
  ASSERT_FALSE(gcm.value.Open(ka.nonce, ka.ciphertext, AsBytes(ka.aad), &pt));
  EXPECT_EQ(std::string(pt.begin(), pt.end()), ka.plaintext);

  // A changed tag: the counter-mode text is fully decrypted before the tag
  // check fails, so the buffer must be wiped afterwards.
  Bytes tampered = ka.ciphertext;
  tampered.back() ^= 1;
  common::Error err = gcm.value.Open(ka.nonce, tampered, AsBytes(ka.aad), &pt);
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Is(ErrCannotOpen));
  // The failed Open reuses the same buffer, and every byte it holds afterwards must be zero.
  EXPECT_TRUE(std::all_of(pt.begin(), pt.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(Wipe, ZeroAndSecretBytes) {
  Bytes empty;
  Zero(empty);
  EXPECT_TRUE(empty.empty());
  Bytes b = {1, 2, 3, 4, 5};
  Zero(b);
  EXPECT_EQ(b, Bytes(5, 0));

  // The destructor of a secret buffer leaves zeros behind in its storage.
  alignas(Key32) unsigned char storage[sizeof(Key32)];
  Key32* k = new (storage) Key32;
  // A non-zero pattern, so a destructor that did not wipe would leave non-zero bytes behind.
  std::fill(k->data(), k->data() + k->size(), 0xAB);
  k->~Key32();
  EXPECT_TRUE(std::all_of(storage, storage + sizeof storage, [](unsigned char c) { return c == 0; }));
}

TEST(EnvelopeJSON, CompactFormAndCaseInsensitiveReading) {
  Envelope env{Bytes(32, 1), Bytes(12, 2), Bytes(17, 3)};
  // Byte fields are written as base64 text, and the compact form ends in a newline.
  std::string text = common::json::Marshal(env, common::json::Writer::Style::kCompact);
  EXPECT_EQ(text,
            "{\"ephemeralPub\":\"AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=\",\"nonce\":\"AgICAgICAgICAgIC\","
            "\"ciphertext\":\"AwMDAwMDAwMDAwMDAwMDAwM=\"}\n");

  Envelope back;
  // Member names are matched regardless of case, and the unknown member "other" is ignored.
  ASSERT_FALSE(common::json::Unmarshal(
      "{\"EPHEMERALPUB\":\"AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=\",\"Nonce\":\"AgICAgICAgICAgIC\","
      "\"cipherText\":\"AwMDAwMDAwMDAwMDAwMDAwM=\",\"other\":1}",
      &back));
  EXPECT_EQ(back.EphemeralPub, env.EphemeralPub);
  EXPECT_EQ(back.Nonce, env.Nonce);
  EXPECT_EQ(back.Ciphertext, env.Ciphertext);
}

TEST(AttestResponseJSON, WritesOnlyWhatIsSetAndReadsBack) {
  AttestResponse r;
  r.ReleaseID = "rel-1";
  r.Sealed = Envelope{Bytes(1, 1), Bytes(), Bytes()};
  // The empty renewal ID and signature and the zero renewUntil are left out; nonce and ciphertext
  // have no omit-empty rule and are written as empty strings.
  EXPECT_EQ(common::json::Marshal(r, common::json::Writer::Style::kCompact),
            "{\"releaseId\":\"rel-1\",\"sealed\":{\"ephemeralPub\":\"AQ==\",\"nonce\":\"\",\"ciphertext\":\"\"}}\n");

  r.RenewalID = "ren";
  common::Result<Timestamp> t = ParseTimestamp("2026-12-16T08:46:33.120+01:30");
  ASSERT_TRUE(t.ok()) << t.err.Message();
  r.RenewUntil = t.value;
  r.Signature = Bytes{0xff};
  std::string text = common::json::Marshal(r, common::json::Writer::Style::kCompact);
  EXPECT_EQ(text,
            "{\"releaseId\":\"rel-1\",\"sealed\":{\"ephemeralPub\":\"AQ==\",\"nonce\":\"\",\"ciphertext\":\"\"},"
            "\"renewalId\":\"ren\",\"renewUntil\":\"2026-12-16T08:46:33.12+01:30\",\"signature\":\"/w==\"}\n");
  AttestResponse back;
  ASSERT_FALSE(common::json::Unmarshal(text, &back));
  EXPECT_EQ(back.RenewUntil.Unix(), t.value.Unix());
  EXPECT_EQ(back.RenewUntil.String(), "2026-12-16T08:46:33.12+01:30");
  EXPECT_EQ(back.Signature, r.Signature);

  AttestResponse withNull;
  // A null renewUntil reads as the zero point in time.
  ASSERT_FALSE(common::json::Unmarshal("{\"renewUntil\":null}", &withNull));
  EXPECT_TRUE(withNull.RenewUntil.IsZero());
  // A number is not a timestamp, so Unmarshal returns an error.
  EXPECT_TRUE(common::json::Unmarshal("{\"renewUntil\":20261216}", &withNull));
}

TEST(AttestResponseJSON, RenewUntilIsRFC3339) {
  struct Case {
    std::string text;
    bool ok;
    std::int64_t unix = 0;
  } cases[] = {
      {"1970-01-01T00:00:00Z", true, 0},
      {"1970-01-01T01:00:00+01:00", true, 0},
      {"1969-12-31T23:00:00.999999999-01:00", true, 0},
      {"2024-02-29T12:00:00Z", true, 1709208000},
      {"2023-02-29T12:00:00Z", false},
      {"2026-13-01T00:00:00Z", false},
      {"2026-01-01T24:00:00Z", false},
      {"2026-01-01T00:00:60Z", false},
      {"2026-01-01T00:00:00", false},
      {"2026-01-01 00:00:00Z", false},
      {"2026-01-01t00:00:00z", false},
      {"2026-01-01T00:00:00.Z", false},
      {"2026-01-01T00:00:00+0100", false},
      {"2026-01-01T00:00:00+24:00", false},
      {"2026-01-01T00:00:00Zjunk", false},
      {"26-01-01T00:00:00Z", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    common::Result<Timestamp> t = ParseTimestamp(c.text);
    EXPECT_EQ(t.ok(), c.ok) << t.err.Message();
    // The Unix value is checked only where the case is meant to parse and did.
    if (c.ok && t.ok()) {
      EXPECT_EQ(t.value.Unix(), c.unix);
    }
  }
  common::Result<Timestamp> zero = ParseTimestamp("0001-01-01T00:00:00Z");
  ASSERT_TRUE(zero.ok());
  EXPECT_TRUE(zero.value.IsZero());
  EXPECT_TRUE(Timestamp().IsZero());
  // A non-zero fraction is enough to make the time differ from the zero point.
  EXPECT_FALSE(ParseTimestamp("0001-01-01T00:00:00.5Z").value.IsZero());
}

}  // namespace
}  // namespace attest
