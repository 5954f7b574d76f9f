// check-agent on agent files of many documents, which it reads a block at a
// time: the outcome is the one of reading the file whole (a pipe), which
// `check` compares, and the one written here.
//
// A read error, or a file that grows past the cap while it is read, must
// still win over a failing document, as it does when the file is read
// whole before any document is decoded. A regular file cannot be made to
// fail a read here; that reading goes on to the end of the file after a
// failing document, and keeps its error, is tested with the documents
// themselves (policyload's StreamedDocuments tests).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/check_agent_test_support.h"
#include "common/fs.h"
#include "support/dispatch.h"

namespace cli {
namespace {

using namespace cli::agenttest;
using testsupport::Outcome;

// `count` ConfigMaps, about 100 bytes each: a file of several reading blocks.
std::string configMaps(int count, const std::string& newline = "\n") {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += "---" + newline + "apiVersion: v1" + newline + "kind: ConfigMap" + newline + "metadata:" + newline +
           "  name: settings-" + std::to_string(i) + newline + "data:" + newline + "  mode: \"fast\"" + newline;
  }
  return out;
}

TEST_F(CheckAgentCommand, ManyDocumentsReadInBlocks) {
  const std::string maps = configMaps(4000);
  const std::string refusedTier = tierDoc("eu-tier", "US");
  std::string wideAgent = agentDoc(kGoodImage, "eu-tier");
  for (int i = 0; i < 6000; ++i) {
    wideAgent += "  - name: t" + std::to_string(i) + "\n    upstreamURL: https://s.tools.eu.example/" +
                 std::to_string(i) + "\n";
  }
  const std::string unknownField = "json: unknown field \"replicas\"";
  struct Case {
    const char* name;
    std::string agent;
    std::string out;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {"the tier far behind the agent", agentDoc(kGoodImage, "eu-tier") + maps + "---\n" + tierDoc("eu-tier", "EU"),
       "COMPLIANT\n", "", 0},
      {"a refused tier far behind the agent", agentDoc(kGoodImage, "eu-tier") + maps + "---\n" + refusedTier,
       "NON-COMPLIANT (enforcement=enforce, 1 violation(s))\n  - [jurisdiction-not-allowed] tier.jurisdiction: "
       "jurisdiction \"US\" is not within [EU]\n",
       "", 1},
      {"carriage returns", crlf(agentDoc(kGoodImage, "eu-tier")) + configMaps(3000, "\r\n") + "--- # tier\r\n" +
           crlf(tierDoc("eu-tier", "EU")) + "...\r\n",
       "COMPLIANT\n", "", 0},
      {"a document larger than a block", "# the agent\n---\n" + wideAgent + "...\n" + tierDoc("eu-tier", "EU"),
       "COMPLIANT\n", "", 0},
      {"a failing document far behind",
       kGoodAgent + maps + "---\nkind: Agent\nspec:\n  replicas: 2\n" + maps, "",
       "tolvin-sovereign: agent: document 4003 (Agent): error unmarshaling JSON: while decoding JSON: " +
           unknownField + "\n",
       1},
      {"comment-only and null documents take numbers",
       "# first\n---\nnull\n---\n~\n---\n" + maps + "---\nkind: Agent\nspec:\n  replicas: 2\n", "",
       "tolvin-sovereign: agent: document 4004 (Agent): error unmarshaling JSON: while decoding JSON: " +
           unknownField + "\n",
       1},
      {"a second agent far behind", kGoodAgent + maps + "---\n" + agentDoc(kGoodImage, "x"), "",
       "tolvin-sovereign: agent: want exactly one Agent in " + (dir_ / "agent.yaml") + ", found 2\n", 1},
      {"a first document that is no resource", "image: x\n---\n" + kGoodAgent + maps, "",
       "tolvin-sovereign: agent: json: line 1, column 1: unexpected character 'i' where a value should begin\n", 1},
      {"a first document that does not convert", "a: [\n---\n" + kGoodAgent + maps, "",
       "tolvin-sovereign: agent: json: line 1, column 1: unexpected character 'a' where a value should begin (read as "
       "YAML: document 1: yaml: line 2, column 1: did not find expected node content)\n",
       1},
      {"a byte-order mark", "\xef\xbb\xbf" + kGoodAgent + maps, "COMPLIANT\n", "", 0},
      {"a byte-order mark before a flat description", "\xef\xbb\xbf{\"image\": \"" + kGoodImage + "\"}", "",
       "tolvin-sovereign: agent: json: line 1, column 1: unexpected character '\\xef' where a value should begin\n", 1},
      {"Unicode white space before a flat description", "\xc2\xa0\xe3\x80\x80{\"image\": \"" + kGoodImage + "\"}", "",
       "tolvin-sovereign: agent: json: line 1, column 1: unexpected character '\\xc2' where a value should begin\n", 1},
      {"white space only", " \n\xc2\xa0\n", "",
       "tolvin-sovereign: agent: json: line 2, column 1: unexpected character '\\xc2' where a value should begin\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = check(kPolicy, c.agent);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
}

// A file changed between two of its blocks: whatever the reading joined is
// never judged. The file is read once more, and judged as that reading
// found it whole, or refused when it changed again. The change is made after
// the first block of every reading of the target (of the first only when
// `once`); the file's time is set to a new past moment at each step, so
// that a rewrite of the same length shows however coarse the clock of the
// file system.
TEST_F(CheckAgentCommand, AFileChangedWhileReadIsNeverJudgedOnTheMix) {
  // Refused whole (two agents), but one agent alone if its end went missing.
  const std::string twoAgents = kGoodAgent + configMaps(3000) + "---\n" + agentDoc(kGoodImage, "eu-tier");
  const std::string agentPath = dir_ / "agent.yaml";
  const std::string policyPath = dir_ / "policy.yaml";
  auto rewrite = [](const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  };
  auto append = [](const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
  };
  const std::string changed = "tolvin-sovereign: agent: " + agentPath + " changed while it was read\n";
  struct Case {
    const char* name;
    std::string target;
    std::function<void(const std::string&)> change;
    bool once;
    std::string out, err;
    int status;
  };
  const Case cases[] = {
      {"truncated to nothing", agentPath, [&](const std::string& p) { rewrite(p, ""); }, false, "",
       "tolvin-sovereign: agent: json: line 1, column 1: the text ends before the JSON value is complete\n", 1},
      {"rewritten in place", agentPath, [&](const std::string& p) { rewrite(p, twoAgents); }, false, "", changed,
       1},
      {"growing", agentPath, [&](const std::string& p) { append(p, "---\n# more\n"); }, false, "", changed, 1},
      {"rewritten once", agentPath, [&](const std::string& p) { rewrite(p, kGoodAgent); }, true, "COMPLIANT\n", "",
       0},
      {"a policy that grows", policyPath, [&](const std::string& p) { append(p, "# more\n"); }, false, "",
       "tolvin-sovereign: policy: " + policyPath + " changed while it was read\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file("agent.yaml", twoAgents);
    file("policy.yaml", kPolicy);
    int changes = 0;
    auto setTime = [&] {
      const timespec past[2] = {{1000000000 + changes, 0}, {1000000000 + changes, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, c.target.c_str(), past, 0), 0);
    };
    setTime();
    common::fs::SetBetweenReadsForTest([&](const std::string& path, std::size_t before) {
      if (path != c.target || before != 0 || (c.once && changes > 0)) return;
      ++changes;
      c.change(path);
      setTime();
    });
    Outcome r = run({"-policy", policyPath, "-agent", agentPath});
    common::fs::SetBetweenReadsForTest(nullptr);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_GE(changes, 1);
  }
}

// Every agent file of the fuzz corpora ends as it does when read whole,
// under a policy resource and under a bare policy.
TEST_F(CheckAgentCommand, FuzzCorporaEndAsReadWhole) {
  const std::filesystem::path corpora = std::filesystem::path(TOLVIN_SOURCE_DIR) / "fuzz" / "corpus";
  int files = 0;
  for (const char* corpus : {"resources", "yaml_to_json", "policy"}) {
    for (const auto& entry : std::filesystem::directory_iterator(corpora / corpus)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      SCOPED_TRACE(entry.path().string());
      check(kPolicy, text.str());
      check("{}", text.str(), {"-o", "json"});
      ++files;
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace cli
