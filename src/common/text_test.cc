#include "common/text.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "common/base64.h"
#include "common/fs.h"
#include "common/secret.h"
#include "support/scratch.h"

namespace common {
namespace {

TEST(Text, TrimSpaceUsesUnicodeWhiteSpace) {
  EXPECT_EQ(TrimWhiteSpace(" \t\n\v\f\r x y \r\n"), "x y");
  EXPECT_EQ(TrimWhiteSpace("\xc2\x85\xc2\xa0x\xe3\x80\x80"), "x");  // U+0085, U+00A0, U+3000
  EXPECT_EQ(TrimWhiteSpace("\xef\xbb\xbf x"), "\xef\xbb\xbf x") << "a byte-order mark is not white space";
  EXPECT_EQ(TrimWhiteSpace("x\xa0"), "x\xa0") << "a lone invalid byte is not white space";
  EXPECT_EQ(TrimWhiteSpace("   "), "");
}

TEST(Text, CaseMappingAndFolding) {
  EXPECT_EQ(ToLower("HeLLo \xc3\x89T\xc3\x89"), "hello \xc3\xa9t\xc3\xa9");
  EXPECT_EQ(ToUpper("eu-de"), "EU-DE");
  EXPECT_TRUE(EqualFold("allowedEgressHosts", "ALLOWEDEGRESSHOSTS"));
  EXPECT_TRUE(EqualFold("k", "\xe2\x84\xaa"));   // Kelvin sign folds to k
  EXPECT_TRUE(EqualFold("s", "\xc5\xbf"));       // long s folds to s
  EXPECT_FALSE(EqualFold("image", "images"));
  EXPECT_FALSE(EqualFold("gvisor", "gvisar"));
  // Only letters fold: '[' and '{' differ by the case bit alone.
  EXPECT_FALSE(EqualFold("a[", "A{"));
  EXPECT_FALSE(EqualFold("@", "`"));
  // Between ASCII characters, folding is Unicode's upper-case mapping.
  for (int a = 0; a < 0x80; ++a) {
    for (int b = 0; b < 0x80; ++b) {
      const std::string x(1, static_cast<char>(a)), y(1, static_cast<char>(b));
      EXPECT_EQ(EqualFold(x, y), ToUpper(x) == ToUpper(y)) << a << " " << b;
    }
  }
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
      {"aGVsbG8", "invalid base64 at byte 7"},        // missing padding
      {"aGV-bG8=", "invalid base64 at byte 3"},       // URL alphabet
      {"aGVsbG8=aGVs", "invalid base64 at byte 8"},   // data after padding
      {"key.pub", "invalid base64 at byte 3"},        // a mistyped file name
      {"a===", "invalid base64 at byte 1"},
  };
  for (const auto& c : bad) {
    Error e = base64::Decode(c.in, &out);
    EXPECT_EQ(e.Message(), c.err) << c.in;
  }
}

// Whole quanta take a fast path; anything else (a line break, padding, a bad
// byte) hands over to the careful reading, which must decide and count
// offsets exactly as if it had read from the start.
TEST(Base64, FastPathAndCarefulReadingAgree) {
  std::string bytes;
  for (int i = 0; i < 70; ++i) bytes.push_back(static_cast<char>(i * 37 + 11));
  for (std::size_t n = 0; n <= bytes.size(); ++n) {
    const std::string text = base64::Encode(std::string_view(bytes).substr(0, n));
    std::vector<std::uint8_t> out{9, 9};
    ASSERT_FALSE(base64::Decode(text, &out)) << n;
    EXPECT_EQ(std::string(out.begin(), out.end()), bytes.substr(0, n)) << n;
    // The same text broken into lines after every 8 characters.
    std::string lines;
    for (std::size_t i = 0; i < text.size(); i += 8) lines += text.substr(i, 8) + "\r\n";
    ASSERT_FALSE(base64::Decode(lines, &out)) << n;
    EXPECT_EQ(std::string(out.begin(), out.end()), bytes.substr(0, n)) << n;
  }
  struct Case {
    const char* in;
    const char* err;
  } bad[] = {
      {"aGVsaGVsaG-s", "invalid base64 at byte 10"},
      {"aGVsaGVs\naG-s", "invalid base64 at byte 11"},
      {"aGVsaGVsaGVsbG8", "invalid base64 at byte 15"},
      {"aGVsaGVsbG8=aGVs", "invalid base64 at byte 12"},
      {"aGVsaGVs=GVs", "invalid base64 at byte 8"},
      {"aGVsaGVsaGVs\xff", "invalid base64 at byte 12"},
  };
  for (const auto& c : bad) {
    std::vector<std::uint8_t> out{1, 2, 3};
    Error e = base64::Decode(c.in, &out);
    EXPECT_EQ(e.Message(), c.err) << c.in;
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3})) << "a failed decoding leaves the output alone";
  }
  std::string appended = "x";
  base64::AppendEncoded(&appended, "hello");
  EXPECT_EQ(appended, "xaGVsbG8=");
}

// Text in pieces, cut anywhere, decodes as the whole text does; what Decode
// refuses (line breaks apart, which only Decode skips) is refused.
TEST(Base64, StreamDecoderAgreesWithDecodeAtEveryCut) {
  const char* texts[] = {
      "", "aGVsbG8=", "aGVsbA==", "aGVsbG8h", "aGVsaGVsaGVsaGVsbG8=", "AB==", "AB=", "A===", "AB=C",
      "aGVsbG8", "aGV-bG8=", "aGVsbG8=aGVs", "aGVsbG8==", "aGVs=GVs", "aGVsaGVs\xff", "aGVs\"GVs", "====",
  };
  for (std::string_view text : texts) {
    std::vector<std::uint8_t> want;
    const bool ok = !base64::Decode(text, &want);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      for (std::size_t step : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(::testing::Message() << '"' << text << "\" cut at " << cut << (step ? " then bytewise" : ""));
        std::vector<std::uint8_t> got;
        base64::StreamDecoder d(&got);
        bool fed = d.Feed(text.substr(0, cut));
        if (step == 0) {
          fed = fed && d.Feed(text.substr(cut));
        } else {
          for (std::size_t i = cut; i < text.size(); ++i) fed = fed && d.Feed(text.substr(i, 1));
        }
        EXPECT_EQ(fed && d.Finish(), ok);
        if (ok) {
          EXPECT_EQ(got, want);
        }
      }
    }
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

TEST(Paths, ReadFileStopsAtItsLimit) {
  testsupport::ScratchDir dir;
  const std::string exact = dir.Write("exact", std::string(10, 'x'));
  const std::string over = dir.Write("over", std::string(11, 'x'));
  EXPECT_EQ(fs::ReadFile(exact, 10).value, std::string(10, 'x'));
  Result<std::string> r = fs::ReadFile(over, 10);
  EXPECT_EQ(r.err.Message(), "read " + over + ": larger than the 10 bytes limit");
  EXPECT_TRUE(r.err.Is(fs::ErrTooLarge));
  EXPECT_EQ(fs::ReadFile(over).value, std::string(11, 'x')) << "no limit unless asked";

  // Endless and unsized inputs stop one byte past the limit.
  Result<std::string> zero = fs::ReadFile("/dev/zero", std::size_t{1} << 20);
  EXPECT_EQ(zero.err.Message(), "read /dev/zero: larger than the 1 MiB limit");
  SecretText secret;
  Error e = fs::ReadFile("/dev/zero", &secret, std::size_t{64} << 10);
  EXPECT_EQ(e.Message(), "read /dev/zero: larger than the 64 KiB limit");
  EXPECT_TRUE(e.Is(fs::ErrTooLarge));

  // A pipe below the limit reads whole, as process substitution gives one.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "piped", 5), 5);
  ::close(fds[1]);
  Result<std::string> piped = fs::ReadFile("/dev/fd/" + std::to_string(fds[0]), 10);
  ::close(fds[0]);
  EXPECT_EQ(piped.value, "piped") << piped.err.Message();

  EXPECT_EQ(fs::LimitText(std::size_t{64} << 20), "64 MiB");
  EXPECT_EQ(fs::LimitText(std::size_t{64} << 10), "64 KiB");
  EXPECT_EQ(fs::LimitText(1500), "1500 bytes");
}

}  // namespace
}  // namespace common
