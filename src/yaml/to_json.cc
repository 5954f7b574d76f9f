// Turning a node tree into a JSON value and JSON text: mapping keys become
// text, floats take their shortest form.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/format.h"
#include "common/json.h"
#include "common/json_write.h"
#include "common/text.h"
#include "yaml/scalar.h"
#include "yaml/yaml.h"

namespace yaml {

namespace {

using common::Error;
using common::Errorf;

// Rounds to the nearest float32 the way the hardware does, with values
// beyond its range becoming infinite (a plain cast would be undefined).
float toFloat32(double d) {
  constexpr double kOverflow = 0x1.ffffffp127;  // largest float + half a step
  if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
  // A value exactly at kOverflow is a tie between the largest float and 2^128, and
  // round-to-nearest-even picks 2^128, which overflows; hence >=. So 1e300 becomes infinity and
  // its key text ".inf".
  if (d >= kOverflow) return std::numeric_limits<float>::infinity();
  if (d <= -kOverflow) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

// Within this file it is only called after ScalarValue refused a value, which is NaN or infinite,
// so a non-NaN value here is an infinity whose sign picks the text.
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
      // ScalarValue takes its node by rvalue, so the shared node is copied. It fails only for a
      // NaN or infinite float.
      if (!ScalarValue(Node(n), out)) return Errorf("yaml: unsupported value: %s", specialFloatText(n.number));
      return Error();
    case Kind::kSequence:
      *out = Value::Array();
      // Children are built in place, and the first error stops the build.
      out->items.resize(n.items.size());
      for (std::size_t i = 0; i < n.items.size(); ++i) {
        if (Error e = buildValue(n.items[i], &out->items[i])) return e;
      }
      return Error();
    case Kind::kMapping: {
      // Keys that become the same text: the later value at the first place.
      // Small mappings find a repeated key text by comparing, larger ones
      // through an index.
      constexpr std::size_t kSmall = 16;
      // Each key text keeps a pointer to its last value node. Values are converted only after all
      // keys are known, so a value overwritten by a repeated key is never converted and cannot
      // fail the build: {a: .inf, a: 1} gives {"a":1}.
      std::vector<std::pair<std::string, const Node*>> members;
      std::unordered_map<std::string, std::size_t> index;
      members.reserve(n.entries.size());
      for (const auto& [k, v] : n.entries) {
        // Every key is checked, even one whose value is later replaced. Keys of different kinds
        // can collide, since 1 and '1' both give "1".
        common::Result<std::string> key = KeyText(k);
        if (!key.ok()) return key.err;
        if (n.entries.size() <= kSmall) {
          auto same = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == key.value; });
          if (same != members.end()) {
            same->second = &v;
          } else {
            members.emplace_back(std::move(key.value), &v);
          }
          continue;
        }
        // The index holds a copy of each key text and its position in members.
        auto [it, fresh] = index.emplace(key.value, members.size());
        if (fresh) {
          members.emplace_back(std::move(key.value), &v);
        } else {
          members[it->second].second = &v;
        }
      }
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
      // Float keys use float32 precision, so 3.14159265358979 gives "3.1415927". The checks below
      // rewrite FormatFloat32's infinity and NaN spellings into YAML's.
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
  // Reached only for a kind outside the enum.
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

}  // namespace yaml
