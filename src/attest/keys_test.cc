#include "attest/keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>

#include "attest/cipher.h"
#include "attest/test_vectors.h"
#include "common/fs.h"
#include "common/json.h"
#include "common/json_decode.h"
#include "support/env.h"

namespace attest {
namespace {

using namespace attest::testing;
using ::testing::HasSubstr;

TEST(Keys, ParsePrivateKeyTakesExactly32Bytes) {
  for (std::size_t n : {0u, 31u, 33u}) {
    common::Result<PrivateKey> k = ParsePrivateKey(Bytes(n, 1));
    ASSERT_FALSE(k.ok());
    EXPECT_THAT(k.err.Message(), HasSubstr("private key"));
    EXPECT_TRUE(k.value.empty());
  }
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
  if (!testsupport::TestDataDir()) GTEST_SKIP() << testsupport::TestDataSkipMessage();
  common::Result<std::string> text = common::fs::ReadFile(std::string(TOLVIN_TESTDATA_DIR) + "/wycheproof/x25519_test.json");
  ASSERT_TRUE(text.ok()) << text.err.Message();
  common::json::Value root;
  ASSERT_FALSE(common::json::Parse(text.value, common::json::Trailing::kWhiteSpaceOnly, &root));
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
      ASSERT_NE(result, "invalid");  // the file holds no vector the function must reject outright
      ASSERT_EQ(priv.size(), 32u);
      ASSERT_EQ(pub.size(), 32u);
      PrivateKey k = MustParse(priv);
      Key32 secret;
      common::Error err = agree(k, pub, &secret);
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
  std::fill(k->data(), k->data() + k->size(), 0xAB);
  k->~Key32();
  EXPECT_TRUE(std::all_of(storage, storage + sizeof storage, [](unsigned char c) { return c == 0; }));
}

}  // namespace
}  // namespace attest
