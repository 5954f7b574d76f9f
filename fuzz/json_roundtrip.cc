// The JSON reader and writer: whatever the reader takes, the writer's text
// (compact or indented) reads back to the same tree, and a record decoded
// from the input round-trips through its own JSON form (see
// fuzz::CheckRewrite for text that held invalid UTF-8).
#include <cstddef>
#include <cstdint>
#include <optional>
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
  fuzz::CheckRewrite(compact, fuzz::ReadJSON, fuzz::WriteJSON);
  // The indented form holds the same tree.
  std::optional<json::Value> spread = fuzz::ReadJSON(indented(prefix));
  FUZZ_CHECK(spread.has_value() && indented(*spread) == indented(*fuzz::ReadJSON(json::Compact(*spread))));
  FUZZ_CHECK(json::Compact(*spread) == json::Compact(*fuzz::ReadJSON(compact)));

  // A record with text, list and flag members, decoded by the lenient rules.
  sovereignty::AgentSpecLite agent;
  json::Decoder d;
  if (!d.Decode(prefix, &agent)) {
    fuzz::CheckRewrite(
        json::WriteText(agent, json::Writer::Style::kIndented),
        [](const std::string& written) -> std::optional<sovereignty::AgentSpecLite> {
          sovereignty::AgentSpecLite back;
          if (json::ReadText(written, &back, {.strict = true})) return std::nullopt;
          return back;
        },
        [](const sovereignty::AgentSpecLite& a) { return json::WriteText(a, json::Writer::Style::kIndented); });
  }
  return 0;
}
