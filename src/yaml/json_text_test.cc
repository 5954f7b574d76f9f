// JSON text read by the JSON reader alone must give exactly the value its
// YAML reading gives; whatever could read otherwise is declined.
#include "yaml/json_text.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/fs.h"
#include "common/json.h"
#include "common/json_write.h"
#include "support/env.h"
#include "yaml/yaml.h"

namespace yaml {
namespace {

namespace json = common::json;


// When the text is taken, its YAML reading agrees; returns whether taken.
bool takenAlike(const std::string& text) {
  // Returns false when the text is declined, with nothing checked. A taken text must read through
  // the cursor and must equal ParseValue's YAML reading of the same text.
  json::TextCursor c;
  json::Value fromJSON;
  if (!ReadJSONAsYAMLWould(text, &c)) return false;
  EXPECT_TRUE(c.Take(&fromJSON));
  common::Result<json::Value> fromYAML = ParseValue(text);
  EXPECT_TRUE(fromYAML.ok()) << text << "\n" << fromYAML.err.Message();
  if (fromYAML.ok()) {
    EXPECT_TRUE(fromJSON == fromYAML.value) << text << "\n" << yaml::JSONText(fromYAML.value);
  }
  return true;
}

// Each text must be taken and read alike. They cover leading newlines, spaces around a colon, the
// four allowed escapes, 18-digit integers both ways, and keys that differ only in case.
TEST(ReadJSONAsYAMLWould, TakesPlainJSONAlike) {
  const std::vector<std::string> taken = {
      R"({})",
      "\n\n{\"a\": 1}\n",
      R"({"allowedRegistries": ["registry.eu.example", "r2"], "enforcement": "audit", "n": -12, "z": 0})",
      "{\n\"a\":{\"b\":[1,2,{\"c\":null}]},\n  \"t\" : true, \"f\": false,\n\"e\": [], \"o\": {}\n}",
      R"({"q": "say \"hi\"\\ \n\t", "": "", "x:y": "# not a comment", "s": "  spaced  "})",
      R"({"big": 123456789012345678, "neg": -123456789012345678})",
      R"({"Spec": 1, "spec": 2})",
  };
  for (const std::string& t : taken) EXPECT_TRUE(takenAlike(t)) << t;
}

// Each text breaks one rule. It may not be an object, hold a float, -0 or 19 digits, repeat a key,
// or hold a tab, CR, other escape, non-ASCII or BOM. Others put a key's colon on the next line, or
// have trailing text. In "{\"a\":" followed by 64 brackets the depth reaches 65, past 64. A
// 1000-character key spans 1002 from quote to colon, past 1000.
TEST(ReadJSONAsYAMLWould, DeclinesWhatYAMLMayReadOtherwise) {
  const std::vector<std::string> declined = {
      "",
      "null",
      "[1]",
      R"("text")",
      R"({"a": 1e3})",
      R"({"a": 1.0})",
      R"({"a": -0})",
      R"({"a": 1234567890123456789})",
      R"({"a": 1, "a": 2})",
      R"({"o": {"k": 1, "k": 2}})",
      "{\"a\":\t1}",
      "{\"a\": 1}\r\n",
      R"({"a": "\u0041"})",
      R"({"a": "\/"})",
      R"({"a": "\r"})",
      "{\"a\": \"caf\xc3\xa9\"}",
      "\xef\xbb\xbf{}",
      "{\"a\"\n: 1}",
      "{\"" + std::string(1000, 'k') + "\": 1}",
      "{\"a\": 1} # comment",
      "{\"a\": 1}\n---\n",
      "{\"a\": 1,}",
      std::string(65, '[') + std::string(65, ']'),
      "{\"a\":" + std::string(64, '[') + std::string(64, ']') + "}",
  };
  for (const std::string& t : declined) {
    json::TextCursor c;
    EXPECT_FALSE(ReadJSONAsYAMLWould(t, &c)) << t;
  }
}

// Every JSON file at hand that is taken reads alike: the project's own and
// the public test suite's.
TEST(ReadJSONAsYAMLWould, FilesAtHandReadAlike) {
  // The source tree is always walked; the public suite only when test data is configured.
  std::vector<std::filesystem::path> dirs = {std::filesystem::path(TOLVIN_SOURCE_DIR)};
  if (testsupport::TestDataDir()) {
    dirs.push_back(std::filesystem::path(*testsupport::TestDataDir()) / "jsontestsuite");
  } else {
    std::cout << "also reading the public JSON test suite needs it: " << testsupport::TestDataSkipMessage() << "\n";
  }
  int taken = 0;
  for (const auto& dir : dirs) {
    for (auto it = std::filesystem::recursive_directory_iterator(dir); it != std::filesystem::end(it); ++it) {
      const std::string name = it->path().filename().string();
      // Version-control, node_modules and build* directories are pruned; disable_recursion_pending
      // keeps the iterator out of them.
      if (it->is_directory() && (name == ".git" || name == "node_modules" || name.rfind("build", 0) == 0)) {
        it.disable_recursion_pending();
        continue;
      }
      // Only .json files up to 1 MiB (1 << 20 bytes) are read.
      if (!it->is_regular_file() || it->path().extension() != ".json" || it->file_size() > (1 << 20)) continue;
      common::Result<std::string> text = common::fs::ReadFile(it->path().string());
      ASSERT_TRUE(text.ok()) << it->path();
      // Declined files add nothing; the checks that matter are the expectations inside takenAlike.
      if (takenAlike(text.value)) ++taken;
    }
  }
  // More than 20 taken files keeps the test from passing with nothing compared.
  EXPECT_GT(taken, 20);
}

}  // namespace
}  // namespace yaml
