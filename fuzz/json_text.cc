// JSON text read without a tree: the text cursor must fail as the JSON
// reader does and otherwise hold its tree; JSON text that is read without
// YAML must be the value its YAML reading gives.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/json.h"
#include "common/json_text_cursor.h"
#include "fuzz_support.h"
#include "yaml/json_text.h"
#include "yaml/yaml.h"

namespace json = common::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  for (const json::Trailing trailing : {json::Trailing::kWhiteSpaceOnly, json::Trailing::kIgnore}) {
    json::Value tree;
    const common::Error parsed = json::Parse(text, trailing, &tree);
    json::TextCursor c;
    const common::Error opened = c.Open(text, trailing);
    FUZZ_CHECK(opened.Message() == parsed.Message());
    json::Value taken;
    if (!opened) {
      FUZZ_CHECK(c.Take(&taken));
      FUZZ_CHECK(taken == tree);
    }
  }
  json::TextCursor plain;
  json::Value fromJSON;
  if (yaml::ReadJSONAsYAMLWould(text, &plain) && plain.Take(&fromJSON)) {
    common::Result<json::Value> fromYAML = yaml::ParseValue(text);
    FUZZ_CHECK(fromYAML.ok());
    FUZZ_CHECK(fromYAML.value == fromJSON);
  }
  return 0;
}
