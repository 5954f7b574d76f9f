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
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/check_agent_test_support.h"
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
