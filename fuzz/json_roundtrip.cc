// The JSON reader and writer: the reader's events build the tree it builds,
// with the same errors; whatever the reader takes, the writer's text
// (compact or indented) reads back to the same tree, and a record decoded
// from the input round-trips through its own JSON form (see
// fuzz::CheckRewrite for text that held invalid UTF-8).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Builds a tree from a reading's events, as the reader's own tree is built.
class TreeFromEvents : public json::Events {
 public:
  json::Value root;

  bool Null() override { return put(json::Value()); }
  bool Bool(bool b) override { return put(json::Value::Bool(b)); }
  bool Number(std::string_view literal) override { return put(json::Value::Number(std::string(literal))); }
  bool String(std::string_view text) override { return put(json::Value::String(std::string(text))); }
  bool Key(std::string_view key) override {
    key_ = key;
    return true;
  }
  bool StartObject() override { return open(json::Value::Object()); }
  bool EndObject() override { return close(); }
  bool StartArray() override { return open(json::Value::Array()); }
  bool EndArray() override { return close(); }

 private:
  json::Value* slot() {
    if (open_.empty()) return &root;
    json::Value* top = open_.back();
    if (top->IsArray()) return &top->items.emplace_back();
    top->members.push_back(json::Member{key_, json::Value()});
    return &top->members.back().second;
  }
  bool put(json::Value v) {
    *slot() = std::move(v);
    return true;
  }
  bool open(json::Value v) {
    json::Value* at = slot();
    *at = std::move(v);
    open_.push_back(at);
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }
  std::vector<json::Value*> open_;
  std::string key_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::AsText(data, size);

  json::Value first;
  common::Error strict = json::Parse(text, json::Trailing::kWhiteSpaceOnly, &first);
  json::Value prefix;
  common::Error lenient = json::Parse(text, json::Trailing::kIgnore, &prefix);
  for (json::Trailing trailing : {json::Trailing::kWhiteSpaceOnly, json::Trailing::kIgnore}) {
    TreeFromEvents events;
    common::Error err = json::ReadEvents(text, trailing, &events);
    const common::Error& want = trailing == json::Trailing::kIgnore ? lenient : strict;
    FUZZ_CHECK(err.Message() == want.Message());
    if (!err) FUZZ_CHECK(json::Compact(events.root) == json::Compact(trailing == json::Trailing::kIgnore ? prefix : first));
  }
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
