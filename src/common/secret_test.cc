#include "common/secret.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "common/fs.h"
#include "support/scratch.h"

namespace common {
namespace {

TEST(Wipe, ZeroesTheBytesAndTheGuardedString) {
  std::string s = "private key text";
  Wipe(s.data(), s.size());
  EXPECT_EQ(s, std::string(16, '\0'));
  Wipe(nullptr, 0);  // nothing to wipe

  {
    std::string pem = "-----BEGIN PRIVATE KEY-----";
    const char* data = pem.data();
    const std::size_t n = pem.size();
    {
      WipeOnExit guard{&pem};
    }
    EXPECT_TRUE(std::all_of(data, data + n, [](char c) { return c == 0; }));
  }
}

// A file read into a secret buffer arrives whole, whatever its size relative
// to the buffer's growth steps.
TEST(SecretText, ReadFileGrowsAcrossSizes) {
  testsupport::ScratchDir scratch;
  const std::string dir = scratch.path();
  for (std::size_t n : {0u, 1u, 255u, 256u, 257u, 1000u, 70000u}) {
    SCOPED_TRACE(n);
    std::string content(n, '\0');
    for (std::size_t i = 0; i < n; ++i) content[i] = static_cast<char>('a' + i % 26);
    const std::string path = dir + "/key";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    SecretText text;
    ASSERT_FALSE(fs::ReadFile(path, &text));
    EXPECT_EQ(text.view(), content);
  }
  SecretText missing;
  EXPECT_EQ(fs::ReadFile(dir + "/none", &missing).Message(), "open " + dir + "/none: no such file or directory");
  SecretText directory;
  EXPECT_EQ(fs::ReadFile(dir, &directory).Message(), "read " + dir + ": is a directory");
}

TEST(ReadStream, StopsAtTheLimitAndLeavesTheRestUnread) {
  struct Case {
    std::string input;
    std::size_t limit;
    std::string want;
  } cases[] = {
      {"", 4, ""},
      {"abc", 4, "abc"},
      {"abcd", 4, "abcd"},
      {"abcdef", 4, "abcd"},
      {std::string(70000, 'x') + "tail", 70000, std::string(70000, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.size());
    std::istringstream in(c.input);
    Result<std::string> r = fs::ReadStream(in, c.limit, "standard input");
    ASSERT_TRUE(r.ok()) << r.err.Message();
    EXPECT_EQ(r.value, c.want);
    std::string rest((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(rest, c.input.substr(c.want.size()));
  }
}

// Each fill takes as much of the stream as the room holds, fewer bytes only
// at its end; a stream that fails names its input.
TEST(FillFromStream, FillsAsFarAsTheStreamGoes) {
  std::istringstream in("abcdef");
  std::string got;
  char room[4];
  for (int i = 0; i < 3; ++i) {
    Result<std::size_t> n = fs::FillFromStream(in, room, "standard input");
    ASSERT_TRUE(n.ok()) << n.err.Message();
    got += std::string(room, n.value) + "|";
  }
  EXPECT_EQ(got, "abcd|ef||");

  std::istringstream broken("abc");
  broken.setstate(std::ios::badbit);
  errno = EISDIR;  // left over from an earlier call: not the reason
  EXPECT_EQ(fs::FillFromStream(broken, room, "standard input").err.Message(),
            "read standard input: input/output error");
}

TEST(WriteOutput, AFailedWriteNamesStandardOutput) {
  std::ostringstream good;
  EXPECT_FALSE(fs::WriteOutput(good, "abc"));
  EXPECT_EQ(good.str(), "abc");
  std::ostream bad(nullptr);
  // The reason after the prefix is the system's text for whatever errno holds.
  EXPECT_EQ(fs::WriteOutput(bad, "abc").Message().rfind("write standard output: ", 0), 0u);
}

}  // namespace
}  // namespace common
