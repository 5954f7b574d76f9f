/*
 * Tests check-image and check-url through the whole dispatcher, judging each run by its output,
 * error text and exit status. Before any file is read, a missing policy or item list fails as
 * usage with status 2. A policy that cannot be loaded gives status 1 and one prefixed message.
 * Otherwise each item gets an OK line or one DENY line per finding, in argument order. The
 * policy's enforcement alone decides whether findings fail the run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/dispatch.h"
#include "cmd/handlers.h"
#include "support/dispatch.h"
#include "support/fifo.h"
#include "support/scratch.h"

namespace cli {
namespace {

using testsupport::Outcome;

// The words go to RunDispatch as given, so the first one must be the command word.
Outcome run(const std::vector<std::string>& args) { return testsupport::RunDispatch(args); }

// A policy file that lives for one test, in a scratch directory of its own.
class PolicyFile {
 public:
  // dir_ is declared before path_, so it is built first and Write has a directory to write into;
  // swapping the two fields would break that.
  PolicyFile(const std::string& name, const std::string& body) : path_(dir_.Write(name, body)) {}
  const std::string& path() const { return path_; }

 private:
  testsupport::ScratchDir dir_;
  std::string path_;
};

// A policy named by a FIFO that no process writes to is empty input, read
// at once. Should the open hang again, the watchdog opens the FIFO for
// writing to release it, and the test fails instead of hanging.
TEST(CheckList, PolicyFifoWithoutAWriterIsEmptyInput) {
  testsupport::ScratchDir dir;
  const std::string fifo = dir / "policy";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Outcome r;
  testsupport::ExpectPrompt(fifo, "check-url blocked on a FIFO without a writer",
                            [&] { r = run({"check-url", "-policy", fifo, "http://a"}); });
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "tolvin-sovereign: sovereignty: parse policy: json: line 1, column 1: the text ends before the JSON value "
            "is complete\n");
  EXPECT_EQ(r.status, 1);
}

// The digest is 64 characters long, as a hex SHA-256 digest is, so the two acme images below pass
// requireDigest.
const std::string kListDigest = "sha256:" + std::string(64, 'c');

TEST(CheckList, UsageWhenPolicyOrItemsAreMissing) {
  PolicyFile p("check_list_usage.json", "{}");
  for (const std::string cmd : {"check-image", "check-url"}) {
    const std::string want = "tolvin-sovereign: " + cmd + " --policy p.json ITEM [ITEM ...]\n";
    // These cover no policy and no items, items without a policy, a policy without items, and a
    // policy flag set to the empty string, which checkList also treats as missing.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {cmd}, {cmd, "item"}, {cmd, "-policy", p.path()}, {cmd, "-policy", "", "item"}}) {
      Outcome r = run(args);
      EXPECT_EQ(r.out, "") << cmd;
      EXPECT_EQ(r.err, want) << cmd;
      EXPECT_EQ(r.status, 2) << cmd;
    }
  }
  // Nothing is read before the usage check: a missing file is not reported.
  Outcome r = run({"check-url", "-policy", "/nonexistent/p.json"});
  EXPECT_EQ(r.err, "tolvin-sovereign: check-url --policy p.json ITEM [ITEM ...]\n");
  // Calling checkList directly checks the kind of error without exitStatus; it returns before
  // writing anything to std::cout.
  EXPECT_TRUE(isUsageError(checkList("check-image", "", {"x"}, std::cout)));
}

TEST(CheckList, PolicyFaultsEndWithStatusOne) {
  // The capitalised value is refused, so enforcement is matched case by case against enforce and
  // audit.
  PolicyFile bad("check_list_bad.json", R"({"enforcement": "Audit"})");
  Outcome r = run({"check-image", "-policy", bad.path(), "nginx"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tolvin-sovereign: sovereignty: invalid policy: enforcement \"Audit\": must be enforce or audit\n");
  EXPECT_EQ(r.status, 1);

  // With an item present the usage check passes, so the missing file is reported by the policy
  // load.
  Outcome missing = run({"check-url", "-policy", "/nonexistent/p.json", "https://x"});
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "tolvin-sovereign: open /nonexistent/p.json: no such file or directory\n");
  EXPECT_EQ(missing.status, 1);
}

TEST(CheckList, ImagesInArgumentOrder) {
  PolicyFile p("check_list_images.json", R"({"allowedRegistries": ["ghcr.io/acme"], "requireDigest": true})");
  // Items are not trimmed: the spaced reference appears verbatim, hence three spaces after DENY.
  // The empty item yields its own finding, and the run fails under the default enforcement.
  Outcome r = run({"check-image", "-policy", p.path(), "ghcr.io/acme/a@" + kListDigest, " quay.io/x/y:v1 ", "",
               "ghcr.io/acme/b@" + kListDigest});
  EXPECT_EQ(r.out,
            "OK    ghcr.io/acme/a@" + kListDigest + "\n" +
                "DENY   quay.io/x/y:v1 : [registry-not-allowed] image \" quay.io/x/y:v1 \" (registry quay.io) is "
                "not from an allowed registry [ghcr.io/acme]\n"
                "DENY   quay.io/x/y:v1 : [digest-required] image \" quay.io/x/y:v1 \" must be pinned by digest "
                "(@sha256:...)\n"
                "DENY  : [invalid-image] empty image reference\n"
                "OK    ghcr.io/acme/b@" +
                kListDigest + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
}

TEST(CheckList, URLsTwoFindingsForOneItem) {
  // The CR form, with kind and spec, is accepted in a JSON policy file.
  PolicyFile p("check_list_urls.json",
               R"({"kind": "SovereigntyPolicy", "spec": {"allowedEgressHosts": ["*.example.eu"],
                   "requireTLSExternal": true}})");
  // The double-dash form of the flag works the same as the single-dash form.
  Outcome r = run({"check-url", "--policy", p.path(), "http://evil.example.com/x", "https://api.example.eu", ""});
  EXPECT_EQ(r.out,
            "DENY  http://evil.example.com/x: [egress-not-allowed] host \"evil.example.com\" is not in "
            "allowedEgressHosts/allowedEgressCIDRs\n"
            "DENY  http://evil.example.com/x: [insecure-transport] plain http to non-cluster host "
            "\"evil.example.com\" is not allowed (requireTLSExternal)\n"
            "OK    https://api.example.eu\n"
            "DENY  : [invalid-url] URL \"\": scheme must be http or https\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
}

TEST(CheckList, EnforcementDecidesTheStatus) {
  // Audit reports the same findings as enforce; only the status differs.
  const std::string deny =
      "DENY  https://x.example: [egress-not-allowed] host \"x.example\" is not in "
      "allowedEgressHosts/allowedEgressCIDRs\n";
  struct Case {
    const char* policy;
    std::string item;
    int status;
    std::string out;
  };
  // Absent enforcement behaves as enforce, an empty host list denies every host, and "*" allows
  // any host.
  const std::vector<Case> cases = {
      {R"({"allowedEgressHosts": [], "enforcement": "audit"})", "https://x.example", 0, deny},
      {R"({"allowedEgressHosts": [], "enforcement": "enforce"})", "https://x.example", 1, deny},
      {R"({"allowedEgressHosts": []})", "https://x.example", 1, deny},
      {R"({"allowedEgressHosts": ["*"]})", "https://x.example", 0, "OK    https://x.example\n"},
  };
  for (const auto& c : cases) {
    // Each case gets its own scratch directory, so reusing the file name does not clash.
    PolicyFile p("check_list_enforcement.json", c.policy);
    Outcome r = run({"check-url", "-policy", p.path(), c.item});
    EXPECT_EQ(r.status, c.status) << c.policy;
    EXPECT_EQ(r.err, "") << c.policy;
    EXPECT_FALSE(r.out.empty()) << c.policy;
    EXPECT_EQ(r.out, c.out) << c.policy;
  }
}

}  // namespace
}  // namespace cli
