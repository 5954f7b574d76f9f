/*
 * Tests the build record's assembly with the settings hook replaced by fixed lists. The fixture
 * saves the global reader in SetUp and restores it in TearDown, so each test's substitute never
 * leaks into others. It also covers ShortCommit's cut-off rules and the form of the platform
 * words.
 */
#include "buildinfo/buildinfo.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/text.h"

namespace buildinfo {
namespace {

// Replaces the build settings reader for one test.
class BuildInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = readBuildSettings; }
  void TearDown() override { readBuildSettings = saved_; }
  void Use(std::optional<std::vector<Setting>> settings) {
    // The lambda holds its own copy of the settings, so the reader stays valid after Use returns.
    readBuildSettings = [settings] { return settings; };
  }
  SettingsReader saved_;
};

TEST_F(BuildInfoTest, WithoutSettingsRecordOnlyTheArgumentsCount) {
  Use(std::nullopt);
  Info info = New("sovereign", "", "", "");
  EXPECT_EQ(info.Version, "dev");
  EXPECT_EQ(info.Commit, "");
  EXPECT_TRUE(info.Tags.empty());
  // Empty commit, date and tags are left out of the JSON by kOmitEmpty, and the line ends in a
  // newline.
  EXPECT_EQ(common::json::WriteText(info, common::json::Writer::Style::kCompact),
            "{\"component\":\"sovereign\",\"version\":\"dev\",\"toolchainVersion\":\"" + toolchainVersion() +
                "\",\"platform\":\"" + platform() + "\"}\n");
  Info given = New("c", "v1", "abc", "2026-01-02T03:04:05Z");
  EXPECT_EQ(given.Commit, "abc");
  EXPECT_EQ(given.BuildDate, "2026-01-02T03:04:05Z");
}

TEST_F(BuildInfoTest, SettingsFillTagsCommitAndDate) {
  // This list has duplicate vcs.time and vcs.modified entries and an unknown key, so it tests the
  // first-wins, last-wins and ignore rules together.
  Use(std::vector<Setting>{{"-tags", " b , a,,c "},
                           {"vcs.revision", "0123456789abcdef0123456789abcdef01234567"},
                           {"vcs.time", "2026-12-01T10:00:00Z"},
                           {"vcs.time", "1999-01-01T00:00:00Z"},
                           {"vcs.modified", "false"},
                           {"vcs.modified", "true"},
                           {"other", "x"}});
  Info info = New("sovereign", "v2.2.0", "", "");
  EXPECT_EQ(info.Tags, (std::vector<std::string>{"a", "b", "c"}));
  // The later vcs.modified "true" overrides the earlier "false", and the commit argument is empty,
  // so "-dirty" is appended.
  EXPECT_EQ(info.Commit, "0123456789abcdef0123456789abcdef01234567-dirty");
  EXPECT_EQ(info.BuildDate, "2026-12-01T10:00:00Z") << "the first vcs.time wins";
  EXPECT_EQ(info.String(), "v2.2.0 (0123456789ab)");

  // The same settings apply here, but a non-empty commit and date from the caller take precedence,
  // and the dirty mark is skipped.
  Info pinned = New("sovereign", "v2.2.0", "given", "2020-01-01T00:00:00Z");
  EXPECT_EQ(pinned.Commit, "given") << "a commit given at build time is never replaced or marked";
  EXPECT_EQ(pinned.BuildDate, "2020-01-01T00:00:00Z");

  std::ostringstream out;
  // A non-empty Error tests true, so ASSERT_FALSE stops the test on a write failure.
  ASSERT_FALSE(WriteVersionRecord("sovereign", "v2.2.0", "", "", out));
  EXPECT_EQ(out.str(),
            "{\"component\":\"sovereign\",\"version\":\"v2.2.0\","
            "\"commit\":\"0123456789abcdef0123456789abcdef01234567-dirty\",\"buildDate\":\"2026-12-01T10:00:00Z\","
            "\"toolchainVersion\":\"" + toolchainVersion() + "\",\"platform\":\"" + platform() +
                "\",\"tags\":[\"a\",\"b\",\"c\"]}\n");
}

TEST_F(BuildInfoTest, ModifiedFlagMustBeExactlyTrue) {
  for (const char* v : {"True", "1", "yes"}) {
    // Each pass installs a new reader, so the revision "abc" must come back unmarked for every
    // spelling.
    Use(std::vector<Setting>{{"vcs.revision", "abc"}, {"vcs.modified", v}});
    EXPECT_EQ(New("c", "v", "", "").Commit, "abc") << v;
  }
}

TEST(ShortCommit, Rules) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"0123456789ab", "0123456789ab"},
      {"0123456789abc", "0123456789ab"},
      {"short", "short"},
      {"v1.2-rc1-5-gdeadbeef", "v1.2-rc1-5-gdeadbeef"},
      {"0123456789abcdef0123456789abcdef01234567-dirty", "0123456789ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortCommit(c.in), c.want) << c.in;
  // With no commit, String gives the bare version and no parentheses.
  EXPECT_EQ(Info{.Version = "v1"}.String(), "v1");
}

TEST(Platform, GoStyleWords) {
  EXPECT_EQ(platform().find('/') != std::string::npos, true);
  // Lowercasing must leave the value unchanged, so both halves are all lowercase.
  EXPECT_EQ(platform(), common::AsciiLower(platform()));
}

}  // namespace
}  // namespace buildinfo
