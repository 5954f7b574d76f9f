#include "common/text.h"

#include <gtest/gtest.h>

#include "common/base64.h"
#include "common/fs.h"

namespace common {
namespace {

TEST(Text, TrimSpaceUsesUnicodeWhiteSpace) {
  EXPECT_EQ(TrimSpace(" \t\n\v\f\r x y \r\n"), "x y");
  EXPECT_EQ(TrimSpace("\xc2\x85\xc2\xa0x\xe3\x80\x80"), "x");  // U+0085, U+00A0, U+3000
  EXPECT_EQ(TrimSpace("\xef\xbb\xbf x"), "\xef\xbb\xbf x") << "a byte-order mark is not white space";
  EXPECT_EQ(TrimSpace("x\xa0"), "x\xa0") << "a lone invalid byte is not white space";
  EXPECT_EQ(TrimSpace("   "), "");
}

TEST(Text, CaseMappingAndFolding) {
  EXPECT_EQ(ToLower("HeLLo \xc3\x89T\xc3\x89"), "hello \xc3\xa9t\xc3\xa9");
  EXPECT_EQ(ToUpper("eu-de"), "EU-DE");
  EXPECT_TRUE(EqualFold("allowedEgressHosts", "ALLOWEDEGRESSHOSTS"));
  EXPECT_TRUE(EqualFold("k", "\xe2\x84\xaa"));   // Kelvin sign folds to k
  EXPECT_TRUE(EqualFold("s", "\xc5\xbf"));       // long s folds to s
  EXPECT_FALSE(EqualFold("image", "images"));
  EXPECT_FALSE(EqualFold("gvisor", "gvisar"));
}

TEST(Base64, StrictPaddedStandardAlphabet) {
  std::vector<std::uint8_t> out;
  ASSERT_FALSE(base64::Decode("aGVs\r\nbG8=", &out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "hello");
  EXPECT_EQ(base64::Encode(std::string_view("hello")), "aGVsbG8=");
  EXPECT_EQ(base64::Encode(std::string_view("")), "");
  struct Case {
    const char* in;
    const char* err;
  } bad[] = {
      {"aGVsbG8", "illegal base64 data at input byte 7"},        // missing padding
      {"aGV-bG8=", "illegal base64 data at input byte 3"},       // URL alphabet
      {"aGVsbG8=aGVs", "illegal base64 data at input byte 8"},   // data after padding
      {"key.pub", "illegal base64 data at input byte 3"},        // a mistyped file name
      {"a===", "illegal base64 data at input byte 1"},
  };
  for (const auto& c : bad) {
    Error e = base64::Decode(c.in, &out);
    EXPECT_EQ(e.Message(), c.err) << c.in;
  }
}

TEST(Paths, LexicalCleaningJoiningAndRelating) {
  struct Case {
    const char* in;
    const char* want;
  } clean[] = {
      {"", "."}, {".", "."}, {"a//b/./c/", "a/b/c"}, {"a/../b", "b"}, {"a/../../x", "../x"},
      {"../../x", "../../x"}, {"/../x", "/x"}, {"/a/b/..", "/a"}, {"./a", "a"}, {"..a/b", "..a/b"},
  };
  for (const auto& c : clean) EXPECT_EQ(fs::Clean(c.in), c.want) << c.in;
  EXPECT_EQ(fs::Join(".", "recipient.key"), "recipient.key");
  EXPECT_EQ(fs::Join("keys/", "recipient.key"), "keys/recipient.key");
  EXPECT_EQ(fs::Rel("/b", "/b/c/d").value, "c/d");
  EXPECT_EQ(fs::Rel("/b/c", "/b/x").value, "../x");
  EXPECT_EQ(fs::Rel("/b", "/b").value, ".");
  EXPECT_TRUE(fs::Rel("/b", "c").err);
}

TEST(Paths, ReadFileNamesThePathOnFailure) {
  auto r = fs::ReadFile("/nonexistent/dir/file");
  EXPECT_EQ(r.err.Message(), "open /nonexistent/dir/file: no such file or directory");
  auto d = fs::ReadFile("/");
  EXPECT_EQ(d.err.Message(), "read /: is a directory");
}

}  // namespace
}  // namespace common
