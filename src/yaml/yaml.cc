// The yaml package's face: a document read into the node tree or into its
// JSON value, the node tree turned into a JSON value (mapping keys become
// text, floats take their shortest form), and JSON text.
#include "yaml/yaml.h"

#include <yaml.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/format.h"
#include "common/json.h"
#include "common/json_write.h"
#include "common/text.h"
#include "yaml/builder.h"
#include "yaml/events.h"
#include "yaml/mapping.h"
#include "yaml/scalar.h"

namespace yaml {

namespace json = common::json;

namespace {

using common::Error;
using common::Errorf;

// Rounds to the nearest float32 the way the hardware does, with values
// beyond its range becoming infinite (a plain cast would be undefined).
float toFloat32(double d) {
  constexpr double kOverflow = 0x1.ffffffp127;  // largest float + half a step
  if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
  if (d >= kOverflow) return std::numeric_limits<float>::infinity();
  if (d <= -kOverflow) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

std::string specialFloatText(double d) {
  if (std::isnan(d)) return ".nan";
  return d > 0 ? ".inf" : "-.inf";
}

Error buildValue(const Node& n, common::json::Value* out) {
  using common::json::Value;
  switch (n.kind) {
    case Kind::kNull:
    case Kind::kBool:
    case Kind::kInt:
    case Kind::kFloat:
    case Kind::kString:
      if (!ScalarValue(Node(n), out)) return Errorf("yaml: unsupported value: %s", specialFloatText(n.number));
      return Error();
    case Kind::kSequence:
      *out = Value::Array();
      out->items.resize(n.items.size());
      for (std::size_t i = 0; i < n.items.size(); ++i) {
        if (Error e = buildValue(n.items[i], &out->items[i])) return e;
      }
      return Error();
    case Kind::kMapping: {
      // Keys that become the same text: the later value at the first place;
      // only the values that stay are converted.
      std::vector<std::pair<std::string, const Node*>> members;
      members.reserve(n.entries.size());
      for (const auto& [k, v] : n.entries) {
        common::Result<std::string> key = KeyText(k);
        if (!key.ok()) return key.err;
        members.emplace_back(std::move(key.value), &v);
      }
      using Member = std::pair<std::string, const Node*>;
      KeepLaterValueAtFirstPlace(
          &members, [](const Member& a, const Member& b) { return a.first == b.first; },
          [](const Member& m) { return std::hash<std::string_view>()(m.first); });
      *out = Value::Object();
      out->members.resize(members.size());
      for (std::size_t i = 0; i < members.size(); ++i) {
        out->members[i].first = std::move(members[i].first);
        if (Error e = buildValue(*members[i].second, &out->members[i].second)) return e;
      }
      return Error();
    }
  }
  return Error();
}

}  // namespace

common::Result<common::json::Value> NodeToValue(const Node& node) {
  common::json::Value v;
  if (Error e = buildValue(node, &v)) return e;
  return v;
}

common::Result<std::string> KeyText(const Node& node) {
  switch (node.kind) {
    case Kind::kString:
    case Kind::kInt:
      return node.text;
    case Kind::kBool:
      return std::string(node.boolean ? "true" : "false");
    case Kind::kFloat: {
      std::string s = common::FormatFloat32(toFloat32(node.number));
      if (s == "+Inf") return std::string(".inf");
      if (s == "-Inf") return std::string("-.inf");
      if (s == "NaN") return std::string(".nan");
      return s;
    }
    case Kind::kNull:
      return Error::New("yaml: unsupported map key: null");
    case Kind::kSequence:
      return Error::New("yaml: unsupported map key: a sequence");
    case Kind::kMapping:
      return Error::New("yaml: unsupported map key: a mapping");
  }
  return Error::New("yaml: unsupported map key");
}

std::string JSONText(const common::json::Value& v) {
  return std::string(common::TrimWhiteSpace(common::json::Compact(v)));
}

common::Result<std::string> NodeToJSON(const Node& node) {
  common::Result<common::json::Value> v = NodeToValue(node);
  if (!v.ok()) return v.err;
  return JSONText(v.value);
}


// ---------------------------------------------------------------------------
// Reading a document.

common::Result<Node> Parse(std::string_view text) {
  ExpansionBudget budget;
  return Parse(text, &budget);
}

common::Result<Node> Parse(std::string_view text, ExpansionBudget* budget) {
  TreeBuilder<NodeTree> b(budget);
  if (Error e = ReadEvents(text, b)) return e;
  return b.TakeRoot();
}

bool HasContent(std::string_view text) {
  if (text.empty()) return false;
  yaml_parser_t parser;
  if (yaml_parser_initialize(&parser) == 0) return true;
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  bool content = true;
  for (bool done = false; !done;) {
    yaml_event_t ev;
    if (yaml_parser_parse(&parser, &ev) == 0) break;
    switch (ev.type) {
      case YAML_STREAM_END_EVENT:
        content = false;
        done = true;
        break;
      case YAML_SCALAR_EVENT: {
        // A document with nothing in it reads as an empty plain scalar.
        const auto& sc = ev.data.scalar;
        done = sc.length != 0 || sc.plain_implicit == 0 || sc.anchor != nullptr || sc.tag != nullptr;
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT:
      case YAML_ALIAS_EVENT:
        done = true;
        break;
      default:
        break;
    }
    yaml_event_delete(&ev);
  }
  yaml_parser_delete(&parser);
  return content;
}

common::Result<json::Value> ParseValue(std::string_view text, ExpansionBudget* budget) {
  const std::size_t before = budget->used;
  {
    TreeBuilder<ValueTree> b(budget);
    Error e = ReadEvents(text, b);
    if (!b.Declined()) {
      if (e) return e;
      return b.TakeRoot();
    }
  }
  // The document needs the node tree: read it afresh, charging the budget
  // as if the first reading had not happened.
  budget->used = before;
  common::Result<Node> parsed = Parse(text, budget);
  if (!parsed.ok()) return parsed.err;
  return NodeToValue(parsed.value);
}

common::Result<json::Value> ParseValue(std::string_view text) {
  ExpansionBudget budget;
  return ParseValue(text, &budget);
}

common::Result<std::string> ToJSON(std::string_view text) {
  common::Result<json::Value> v = ParseValue(text);
  if (!v.ok()) return v.err;
  return JSONText(v.value);
}

}  // namespace yaml
