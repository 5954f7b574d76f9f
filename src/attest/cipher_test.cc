#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "attest/cipher.h"
#include "attest/test_vectors.h"

namespace attest {
namespace {

using namespace attest::testing;

TEST(KnownAnswer, AgreementDerivationAndCipherMatchTheReference) {
  KnownAnswer ka;
  PrivateKey eph = MustParse(ka.ephPriv);
  common::Result<Bytes> ephPub = PublicKeyOf(eph);
  ASSERT_TRUE(ephPub.ok());
  EXPECT_EQ(ephPub.value, ka.ephPub);

  Key32 secret;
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

TEST(KnownAnswer, SaltOrderAndLabelMatter) {
  // Swapping the keys in the salt, or moving them into the info, must give a
  // different key; otherwise a non-conforming peer would interoperate.
  KnownAnswer ka;
  Key32 secret;
  std::copy(ka.shared.begin(), ka.shared.end(), secret.data());
  Key32 swapped;
  ASSERT_FALSE(deriveKey(secret, ka.recipientPub, ka.ephPub, &swapped));
  EXPECT_NE(ToBytes(swapped.view()), ka.key);
  Key32 noSalt;
  ASSERT_FALSE(deriveKey(secret, {}, {}, &noSalt));
  EXPECT_NE(ToBytes(noSalt.view()), ka.key);
}

TEST(Cipher, FailedOpenLeavesNoUnauthenticatedText) {
  KnownAnswer ka;
  Key32 key;
  std::copy(ka.key.begin(), ka.key.end(), key.data());
  common::Result<GCM> gcm = newGCM(key);
  ASSERT_TRUE(gcm.ok());
  Bytes pt;
  ASSERT_FALSE(gcm.value.Open(ka.nonce, ka.ciphertext, AsBytes(ka.aad), &pt));
  EXPECT_EQ(std::string(pt.begin(), pt.end()), ka.plaintext);

  // A changed tag: the counter-mode text is fully decrypted before the tag
  // check fails, so the buffer must be wiped afterwards.
  Bytes tampered = ka.ciphertext;
  tampered.back() ^= 1;
  common::Error err = gcm.value.Open(ka.nonce, tampered, AsBytes(ka.aad), &pt);
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Is(ErrCannotOpen));
  EXPECT_TRUE(std::all_of(pt.begin(), pt.end(), [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace attest
