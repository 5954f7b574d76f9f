// Real Kubernetes manifests, split into documents, all convert to JSON that
// reads back.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/fs.h"
#include "common/json.h"
#include "policyload/policyload.h"
#include "yaml/yaml.h"
#include "support/env.h"

namespace yaml {
namespace {

TEST(Manifests, EveryDocumentConverts) {
  // Without the test data directory the test is skipped rather than failed, with the message the
  // support code gives.
  if (!testsupport::TestDataDir()) GTEST_SKIP() << testsupport::TestDataSkipMessage();
  const std::filesystem::path root = std::filesystem::path(TOLVIN_TESTDATA_DIR) / "manifests";
  ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
  int files = 0;
  int documents = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string ext = entry.path().extension().string();
    // Only regular files ending in .yaml or .yml count; the comparison is case-sensitive, so a
    // file ending in .YAML is passed over.
    if (!entry.is_regular_file() || (ext != ".yaml" && ext != ".yml")) continue;
    ++files;
    common::Result<std::string> data = common::fs::ReadFile(entry.path().string());
    ASSERT_TRUE(data.ok()) << data.err.Message();
    std::vector<std::string_view> docs = policyload::SplitYAML(data.value);
    for (std::size_t i = 0; i < docs.size(); ++i) {
      ++documents;
      common::Result<std::string> json = ToJSON(docs[i]);
      // Documents are numbered from 1 in the message, so the failing one can be found in its file.
      ASSERT_TRUE(json.ok()) << entry.path() << " document " << i + 1 << ": "
                             << json.err.Message();
      common::json::Value v;
      // Only whitespace may follow the value, so output holding two JSON values fails.
      common::Error err = common::json::Parse(json.value, common::json::Trailing::kWhiteSpaceOnly, &v);
      EXPECT_FALSE(err) << entry.path() << " document " << i + 1 << ": " << err.Message();
    }
  }
  EXPECT_GT(files, 0);
  // More documents than files means that at least one file was split into several documents.
  EXPECT_GT(documents, files);
}

}  // namespace
}  // namespace yaml
