// Runs the real executable: exit statuses and the bytes of both streams.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

struct Outcome {
  std::string out, err;
  int status = -1;
};

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// `args` is a shell-quoted argument string of fixed test words.
Outcome RunTool(const std::string& args) {
  const char* bin = std::getenv("TOLVIN_BINARY");
  if (!bin) return {};
  std::string out = testing::TempDir() + "tool.out", err = testing::TempDir() + "tool.err";
  std::string cmd = std::string("'") + bin + "' " + args + " </dev/null >'" + out + "' 2>'" + err + "'";
  int raw = std::system(cmd.c_str());
  return {Slurp(out), Slurp(err), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
}

class Binary : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("TOLVIN_BINARY")) GTEST_SKIP() << "TOLVIN_BINARY is set by ctest";
  }
};

TEST_F(Binary, ExitStatusesAndStreams) {
  Outcome none = RunTool("");
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err.rfind("tolvin-sovereign: usage: tolvin-sovereign <command> [flags]\ncommands: ", 0), 0u);

  Outcome version = RunTool("version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "v2.2.0\n");
  EXPECT_EQ(version.err, "");

  Outcome help = RunTool("seal -h");
  EXPECT_EQ(help.status, 2);
  EXPECT_EQ(help.out, "");

  Outcome unknown = RunTool("'Version'");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err.rfind("tolvin-sovereign: unknown command \"Version\"\n", 0), 0u);
}

TEST_F(Binary, VersionRecordIsOneJsonLine) {
  Outcome r = RunTool("version -o json");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("{\"component\":\"sovereign\",\"version\":\"v2.2.0\"", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
}

}  // namespace
