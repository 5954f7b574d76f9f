// YAML documents to JSON: the splitter cuts a file into documents, and every
// document that converts must give JSON that the JSON reader takes back and
// writes out unchanged (see fuzz::CheckRewrite).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/json_write.h"
#include "fuzz_support.h"
#include "policyload/policyload.h"
#include "yaml/yaml.h"

namespace {

void convert(std::string_view doc) {
  common::Result<std::string> json = yaml::ToJSON(doc);
  if (!json.ok()) {
    FUZZ_CHECK(!json.err.Message().empty());
    // The value built from the events fails as the tree and its conversion do.
    common::Result<yaml::Node> node = yaml::Parse(doc);
    const std::string tree_err = node.ok() ? yaml::NodeToJSON(node.value).err.Message() : node.err.Message();
    FUZZ_CHECK(tree_err == json.err.Message());
    return;
  }
  fuzz::CheckRewrite(json.value, fuzz::ReadJSON, fuzz::WriteJSON);

  // The tree form agrees with the text form.
  common::Result<yaml::Node> node = yaml::Parse(doc);
  FUZZ_CHECK(node.ok());
  common::Result<std::string> again = yaml::NodeToJSON(node.value);
  FUZZ_CHECK(again.ok() && again.value == json.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::AsText(data, size);
  convert(text);
  std::vector<std::string_view> docs = policyload::SplitYAML(text);
  std::size_t total = 0;
  for (std::string_view doc : docs) {
    FUZZ_CHECK(!doc.empty());
    total += doc.size();
  }
  FUZZ_CHECK(total <= text.size());
  // The first document was converted above; a few more are enough to reach
  // every kind of separator.
  for (std::size_t i = 1; i < docs.size() && i < 4; ++i) convert(docs[i]);
  return 0;
}
