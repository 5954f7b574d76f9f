// The JSON reader and writer: whatever the reader takes, the writer's text
// (compact or indented) reads back to the same tree, and a record decoded
// from the input round-trips through its own JSON form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/json.h"
#include "common/json_decode.h"
#include "common/json_write.h"
#include "fuzz_support.h"
#include "sovereignty/agent.h"

namespace {

namespace json = common::json;

std::string indented(const json::Value& v) {
  json::Writer w(json::Writer::Style::kIndented);
  w.Raw(v);
  return w.Finish(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::AsText(data, size);

  json::Value first;
  common::Error strict = json::Parse(text, json::Trailing::kWhiteSpaceOnly, &first);
  json::Value prefix;
  common::Error lenient = json::Parse(text, json::Trailing::kIgnore, &prefix);
  // Reading only the first value accepts at least what the strict reading does.
  if (!strict) FUZZ_CHECK(!lenient && json::Compact(prefix) == json::Compact(first));
  if (lenient) return 0;

  const std::string compact = json::Compact(prefix);
  json::Value second;
  FUZZ_CHECK(!json::Parse(compact, json::Trailing::kWhiteSpaceOnly, &second));
  FUZZ_CHECK(json::Compact(second) == compact);
  json::Value third;
  FUZZ_CHECK(!json::Parse(indented(prefix), json::Trailing::kWhiteSpaceOnly, &third));
  FUZZ_CHECK(json::Compact(third) == compact);

  // A record with text, list and flag members, decoded by the lenient rules.
  sovereignty::AgentSpecLite agent;
  json::Decoder d;
  if (!d.Decode(prefix, &agent)) {
    const std::string written = json::Marshal(agent, json::Writer::Style::kIndented);
    sovereignty::AgentSpecLite back;
    FUZZ_CHECK(!json::Unmarshal(written, &back, {.strict = true}));
    FUZZ_CHECK(json::Marshal(back, json::Writer::Style::kIndented) == written);
  }
  return 0;
}
