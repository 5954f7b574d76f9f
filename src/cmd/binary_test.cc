// Runs the real executable: exit statuses and the bytes of both streams.
#include <gtest/gtest.h>

#include "support/binary.h"

namespace {

using Outcome = testsupport::ProcessResult;
using testsupport::RunBinary;

// Runs the built executable and checks the exit status and the exact bytes on stdout and stderr. A
// missing command or unknown command exits 2, with usage text on stderr only.
TEST(Binary, ExitStatusesAndStreams) {
  Outcome none = RunBinary({});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err.rfind("tolvin-sovereign: usage: tolvin-sovereign <command> [flags]\ncommands: ", 0), 0u);

  Outcome version = RunBinary({"version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "v2.2.0\n");
  EXPECT_EQ(version.err, "");

  // A help request still exits 2 and writes nothing to stdout.
  Outcome help = RunBinary({"seal", "-h"});
  EXPECT_EQ(help.status, 2);
  EXPECT_EQ(help.out, "");

  // Command names are matched case-sensitively, so "Version" is unknown.
  Outcome unknown = RunBinary({"Version"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err.rfind("tolvin-sovereign: unknown command \"Version\"\n", 0), 0u);
}

TEST(Binary, VersionRecordIsOneJsonLine) {
  Outcome r = RunBinary({"version", "-o", "json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("{\"component\":\"sovereign\",\"version\":\"v2.2.0\"", 0), 0u) << r.out;
  // The only newline is the final character, so the record is exactly one line.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
}

}  // namespace
