#include "common/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/fs.h"
#include "support/env.h"
#include "support/scratch.h"

namespace common::process {
namespace {

using testsupport::ScopedEnv;
using TempDir = testsupport::ScratchDir;

void writeFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << content;
  ASSERT_TRUE(f.good()) << path;
}

std::string currentDir() { return std::filesystem::current_path().string(); }

TEST(Run, PassesArgumentsAndEnvironmentAndCollectsBothStreams) {
  struct Case {
    std::string name;
    std::vector<std::string> args, env;
    int status;
    std::string output;
  } cases[] = {
      {"arguments kept whole, both streams in order",
       {"-c", "printf '%s|' \"$@\"; echo to-err >&2; printf end", "sh", "a b", "", "*"},
       {},
       0,
       "a b||*|to-err\nend"},
      {"only the given environment", {"-c", "printf '%s' \"$ONLY-$HOME\""}, {"ONLY=1"}, 0, "1-"},
      {"exit status", {"-c", "echo no; exit 3"}, {}, 3, "no\n"},
      {"standard input is empty", {"-c", "cat; echo done"}, {}, 0, "done\n"},
      {"killed by a signal", {"-c", "kill -TERM $$"}, {}, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = process::Run("/bin/sh", c.args, c.env);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitStatus, c.status);
    EXPECT_EQ(r.Succeeded(), c.status == 0);
    EXPECT_EQ(r.output, c.output);
  }
}

TEST(Run, AMissingProgramDoesNotStart) {
  RunResult r = process::Run("/nonexistent/program", {}, {});
  EXPECT_FALSE(r.started);
  EXPECT_FALSE(r.Succeeded());
  EXPECT_EQ(r.output, "");
}

TEST(Environment, WithEntryLastReplacesEveryEntryOfTheName) {
  EXPECT_EQ(WithEntryLast({"A=1", "COSIGN_OFFLINE=0", "B=2", "COSIGN_OFFLINE=", "COSIGN_OFFLINEX=3"},
                          "COSIGN_OFFLINE=1"),
            (std::vector<std::string>{"A=1", "B=2", "COSIGN_OFFLINEX=3", "COSIGN_OFFLINE=1"}));
  ScopedEnv v("PROCESS_TEST_VALUE", "x=y");
  std::vector<std::string> env = Environment();
  EXPECT_NE(std::find(env.begin(), env.end(), "PROCESS_TEST_VALUE=x=y"), env.end());
}

TEST(FindExecutable, SearchesThePath) {
  TempDir tmp;
  writeFile(tmp / "plain/cosign", "#!/bin/sh\n");  // not executable
  ASSERT_EQ(::chmod((tmp / "plain/cosign").c_str(), 0644), 0);
  std::filesystem::create_directories(tmp / "dir/cosign");  // a directory
  writeFile(tmp / "exec/cosign", "#!/bin/sh\n");
  ASSERT_EQ(::chmod((tmp / "exec/cosign").c_str(), 0755), 0);
  writeFile(tmp / "later/cosign", "#!/bin/sh\n");
  ASSERT_EQ(::chmod((tmp / "later/cosign").c_str(), 0755), 0);
  Result<std::string> rel = fs::Rel(currentDir(), tmp / "exec");
  ASSERT_TRUE(rel.ok());

  const std::string notFound = "program \"cosign\": not found in the directories of $PATH";
  struct Case {
    std::optional<std::string> path;
    std::string name, want, wantErr;
  } cases[] = {
      {tmp / "plain" + ":" + tmp / "dir" + ":" + tmp / "exec/" + ":" + tmp / "later", "cosign", tmp / "exec/cosign",
       ""},
      {tmp / "plain" + "::" + tmp / "dir", "cosign", "", notFound},
      {std::nullopt, "cosign", "", notFound},
      {"", "cosign", "", notFound},
      {rel.value + ":" + tmp / "later", "cosign", "",
       "program \"cosign\": found only through a relative entry of $PATH, which is refused"},
      // A name with a separator is checked as it is, without the search path.
      {tmp / "later", tmp / "exec/cosign", tmp / "exec/cosign", ""},
      {tmp / "later", tmp / "plain/cosign", "", "program \"" + (tmp / "plain/cosign") + "\": permission denied"},
      {tmp / "later", tmp / "none/cosign", "",
       "program \"" + (tmp / "none/cosign") + "\": stat " + (tmp / "none/cosign") + ": no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.value_or("(unset)") + " " + c.name);
    ScopedEnv path("PATH", c.path);
    Result<std::string> got = FindExecutable(c.name);
    EXPECT_EQ(got.err.Message(), c.wantErr);
    EXPECT_EQ(got.value, c.want);
  }
}

}  // namespace
}  // namespace common::process
