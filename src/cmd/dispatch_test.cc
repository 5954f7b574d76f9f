/*
 * Tests the dispatcher end to end through RunDispatch, reading each run's output, error text and
 * status. The cases cover the usage text, help words and unknown commands, and the version forms.
 * They also cover flag failures, where the flag set prints its message and listing and exitStatus
 * adds the prefixed report. Further tests check verify-bundle's single-directory rule, the keygen
 * directory creation, exitStatus on its own, and FlagSet parsing and listings.
 */
#include "cmd/dispatch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "cmd/flags.h"
#include "cmd/handlers.h"
#include "common/format.h"
#include "support/dispatch.h"
#include "support/scratch.h"

namespace cli {
namespace {

using testsupport::Outcome;

Outcome Dispatch(const std::vector<std::string>& args) { return testsupport::RunDispatch(args); }

// This must follow the command table's order exactly.
const std::string kUsage =
    "usage: tolvin-sovereign <command> [flags]\n"
    "commands: version, check-agent, check-image, check-url, dev-keygen, x25519-keygen, seal, open, verify-bundle";

const std::string kSealListing =
    "Usage of seal:\n"
    "  -aad string\n"
    "    \tadditional authenticated data\n"
    "  -in string\n"
    "    \tplaintext input file (- = stdin) (default \"-\")\n"
    "  -pub string\n"
    "    \trecipient X25519 public key file (base64) or base64 value\n";

TEST(Dispatch, UsageHelpAndUnknownCommands) {
  // Pins the length, so any change to the usage line or command list shows up here too.
  EXPECT_EQ(kUsage.size(), 150u);
  Outcome none = Dispatch({});
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "tolvin-sovereign: " + kUsage + "\n");
  EXPECT_EQ(none.status, 2);

  for (const char* help : {"-h", "help", "--help"}) {
    // The trailing word shows that anything after a help word is ignored.
    Outcome r = Dispatch({help, "ignored"});
    EXPECT_EQ(r.out, kUsage + "\n") << help;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  struct Case {
    std::string word, quoted;
  } unknown[] = {{"-help", "\"-help\""}, {"--h", "\"--h\""}, {"", "\"\""}, {"Check-Agent", "\"Check-Agent\""},
                 {"bad\tword", "\"bad\\tword\""}};
  for (const auto& c : unknown) {
    Outcome r = Dispatch({c.word});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tolvin-sovereign: unknown command " + c.quoted + "\n" + kUsage + "\n");
    EXPECT_EQ(r.status, 2);
  }
}

TEST(Dispatch, VersionForms) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"version"}, {"--version"}, {"-version", "extra", "words"}, {"version", "-o=json"},
           {"version", "-o", "yaml"}, {"version", "-o"}, {"version", "-o", "json", "more"}}) {
    Outcome r = Dispatch(args);
    EXPECT_EQ(r.out, "v2.2.0\n") << args.size();
    EXPECT_EQ(r.status, 0);
  }
  for (const char* o : {"-o", "--o"}) {
    Outcome r = Dispatch({"version", o, "json"});
    // rfind with position 0 returns 0 only when the output starts with this prefix.
    EXPECT_EQ(r.out.rfind("{\"component\":\"sovereign\",\"version\":\"v2.2.0\",", 0), 0u) << r.out;
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Dispatch, HelpRequestAfterCommandWordIsAUsageFailure) {
  for (const char* h : {"-h", "-help", "--help", "--h"}) {
    Outcome r = Dispatch({"seal", h});
    EXPECT_EQ(r.out, "");
    // A help request prints only the listing, with no message line before it, and still ends with
    // status 2.
    EXPECT_EQ(r.err, kSealListing + "tolvin-sovereign: flag: help requested\n") << h;
    EXPECT_EQ(r.status, 2);
  }
  Outcome r = Dispatch({"check-agent", "--help"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("Usage of check-agent:\n  -agent string\n", 0), 0u);
}

TEST(Dispatch, FlagFailuresPrintMessageListingAndReport) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"seal", "-nope"}, "flag provided but not defined: -nope"},
      {{"seal", "--nope=1"}, "flag provided but not defined: -nope"},
      {{"seal", "---pub"}, "bad flag syntax: ---pub"},
      {{"seal", "-=x"}, "bad flag syntax: -=x"},
      {{"seal", "-pub"}, "flag needs an argument: -pub"},
      {{"verify-bundle", "-require-key=yes", "d"}, "invalid boolean value \"yes\" for -require-key: parse error"},
  };
  for (const auto& c : cases) {
    Outcome r = Dispatch(c.args);
    EXPECT_EQ(r.out, "");
    // For seal the whole error text is checked: the message, the listing, then the prefixed
    // report. For verify-bundle only its opening is checked.
    std::string listing = c.args[0] == "seal" ? kSealListing : "";
    if (!listing.empty()) {
      EXPECT_EQ(r.err, c.message + "\n" + listing + "tolvin-sovereign: " + c.message + "\n");
    }
    EXPECT_EQ(r.err.rfind(c.message + "\nUsage of " + c.args[0] + ":\n", 0), 0u) << r.err;
    EXPECT_EQ(r.status, 2);
  }
}

TEST(Dispatch, CheckAgentListingAndMissingArgument) {
  Outcome r = Dispatch({"check-agent", "-policy"});
  const std::string listing =
      "Usage of check-agent:\n"
      "  -agent string\n"
      "    \tAgent CR (YAML or JSON; may also hold its TrustTier) or AgentSpecLite JSON\n"
      "  -o string\n"
      "    \toutput: text|json (default \"text\")\n"
      "  -policy string\n"
      "    \tSovereigntyPolicy: the CR (YAML or JSON) or a bare spec (JSON)\n"
      "  -tier string\n"
      "    \tTrustTier CR (YAML or JSON) of an Agent CR (default: a TrustTier named spec.tier in the agent file)\n";
  // The message appears twice, once from the flag set before the listing and once from exitStatus
  // with the prefix.
  EXPECT_EQ(r.err, "flag needs an argument: -policy\n" + listing + "tolvin-sovereign: flag needs an argument: -policy\n");
  EXPECT_EQ(r.status, 2);
}

TEST(Dispatch, VerifyBundleNeedsExactlyOneDirectory) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"verify-bundle"}, {"verify-bundle", "a", "b"}, {"verify-bundle", "-require-signature", "false", "d"}}) {
    Outcome r = Dispatch(args);
    EXPECT_EQ(r.err, "tolvin-sovereign: verify-bundle DIR\n");
    EXPECT_EQ(r.status, 2);
  }
}

TEST(Dispatch, KeyCommandsCreateTheOutputDirectoryFirst) {
  testsupport::ScratchDir tmp;
  std::string dir = tmp / "a/b/c";
  std::istringstream in;
  std::ostringstream out, err;
  dispatch({"x25519-keygen", "-out-dir", dir}, in, out, err);
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The lambda reads the current umask by setting it to 0 and putting it back, since the 0700
  // request is reduced by it.
  EXPECT_EQ(st.st_mode & 0777, 0700u & ~[] { mode_t m = umask(0); umask(m); return m; }());

  std::string file = tmp / "file";
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  // A path under a regular file fails in the directory step with status 1, not 2, and nothing
  // reaches out.
  Outcome r = Dispatch({"dev-keygen", "-out-dir", file + "/sub"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tolvin-sovereign: mkdir " + file + ": not a directory\n");
  EXPECT_EQ(r.status, 1);
}

TEST(Exit, StatusRules) {
  std::ostringstream err;
  EXPECT_EQ(exitStatus(common::Error(), err), 0);
  // A reported violation, bare or wrapped with %w, gives status 1 and prints nothing.
  EXPECT_EQ(exitStatus(errReportedViolation, err), 1);
  EXPECT_EQ(exitStatus(common::Errorf("ctx: %w", errReportedViolation), err), 1);
  EXPECT_EQ(err.str(), "");
  // A wrapped usage error still gives 2, and its report carries the outer context.
  EXPECT_EQ(exitStatus(common::Errorf("outer: %w", usageError("inner")), err), 2);
  EXPECT_EQ(err.str(), "tolvin-sovereign: outer: inner\n");
  std::ostringstream err2;
  // Multi-line messages are printed as they are, after one prefix.
  EXPECT_EQ(exitStatus(common::Error::New("first\nsecond"), err2), 1);
  EXPECT_EQ(err2.str(), "tolvin-sovereign: first\nsecond\n");
}

TEST(Flags, ParsingRules) {
  std::ostringstream err;
  struct Case {
    std::vector<std::string> args;
    std::string policy;
    std::vector<std::string> positional;
  } cases[] = {
      {{"-policy", "p", "--", "-x"}, "p", {"-x"}},
      {{"-policy", "p", "item", "-policy", "q"}, "p", {"item", "-policy", "q"}},
      {{"--policy=a=b", "-"}, "a=b", {"-"}},
      {{"-policy", "-o"}, "-o", {}},
      {{"-policy=", "x"}, "", {"x"}},
      {{"-policy", "a", "-policy", "b"}, "b", {}},
      {{"x", "-policy", "a"}, "", {"x", "-policy", "a"}},
  };
  for (const auto& c : cases) {
    FlagSet fs("check-image", err);
    fs.String("policy", "", "SovereigntyPolicy JSON");
    ASSERT_FALSE(fs.Parse(c.args));
    EXPECT_EQ(fs.GetString("policy"), c.policy);
    EXPECT_EQ(fs.Args(), c.positional);
  }
  EXPECT_EQ(err.str(), "");

  FlagSet b("verify-bundle", err);
  b.Bool("require-signature", "x");
  // One FlagSet is parsed several times: each Parse sets the flag again and replaces Args, which
  // later holds only {"false"}.
  ASSERT_FALSE(b.Parse({"-require-signature=false", "dir"}));
  EXPECT_FALSE(b.GetBool("require-signature"));
  ASSERT_FALSE(b.Parse({"--require-signature", "false"}));
  EXPECT_TRUE(b.GetBool("require-signature"));
  EXPECT_EQ(b.Args(), std::vector<std::string>{"false"});
  // These spellings, and the matching false ones below, are all accepted as boolean values.
  for (const char* v : {"1", "t", "T", "TRUE", "true", "True"}) {
    ASSERT_FALSE(b.Parse({std::string("-require-signature=") + v}));
    EXPECT_TRUE(b.GetBool("require-signature")) << v;
  }
  for (const char* v : {"0", "f", "F", "FALSE", "false", "False"}) {
    ASSERT_FALSE(b.Parse({std::string("-require-signature=") + v}));
    EXPECT_FALSE(b.GetBool("require-signature")) << v;
  }
}

TEST(Flags, ListingOfAShortBooleanFlagKeepsHelpOnItsLine) {
  std::ostringstream err;
  FlagSet fs("x", err);
  fs.Bool("v", "verbose");
  fs.String("name", "a\"b", "the name");
  // -name comes before -v though it was defined later, so the listing is ordered by flag name. The
  // string default is quoted with its quote escaped, and the short boolean flag's help stays on
  // its own line after a tab.
  EXPECT_EQ(fs.Usage(), "Usage of x:\n  -name string\n    \tthe name (default \"a\\\"b\")\n  -v\tverbose\n");
}

}  // namespace
}  // namespace cli
