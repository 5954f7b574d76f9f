// Building a document's JSON value straight from libyaml's events, without
// a node tree: the common shape of a resource (text keys, no merge keys) is
// built in one pass, and a document that needs more is handed to the node
// tree and its conversion, which resolve everything.
#include <yaml.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/format.h"
#include "common/json.h"
#include "common/memory.h"
#include "yaml/events.h"
#include "yaml/value.h"
#include "yaml/mapping.h"
#include "yaml/scalar.h"
#include "yaml/yaml.h"

namespace yaml {

namespace {

using common::Error;
using common::Errorf;
namespace json = common::json;

// Gives every repeated key its last value at the place of its first
// occurrence, and drops the later occurrences.
void mergeRepeatedKeys(std::vector<json::Member>* members) {
  std::vector<json::Member>& m = *members;
  const std::size_t n = m.size();
  if (n < 2) return;
  std::vector<bool> dropped;
  auto drop = [&](std::size_t first, std::size_t later) {
    if (dropped.empty()) dropped.resize(n);
    m[first].second = std::move(m[later].second);
    dropped[later] = true;
  };
  if (n <= kSmallMapping) {
    for (std::size_t i = 1; i < n; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if ((dropped.empty() || !dropped[j]) && m[j].first == m[i].first) {
          drop(j, i);
          break;
        }
      }
    }
  } else {
    // An open-addressing table of member positions (plus one; 0 is free),
    // at most two thirds full; it holds no copy of any key.
    std::size_t size = 1;
    while (size < n + n / 2) size <<= 1;
    std::vector<std::uint32_t> table(size);
    const std::hash<std::string_view> hash;
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t slot = hash(m[i].first) & (size - 1);
      for (;;) {
        const std::uint32_t at = table[slot];
        if (at == 0) {
          table[slot] = static_cast<std::uint32_t>(i + 1);
          break;
        }
        if (m[at - 1].first == m[i].first) {
          drop(at - 1, i);
          break;
        }
        slot = (slot + 1) & (size - 1);
      }
    }
  }
  if (dropped.empty()) return;
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (dropped[i]) continue;
    if (out != i) m[out] = std::move(m[i]);
    ++out;
  }
  m.resize(out);
}

template <class T>
void append(std::vector<T>* list, T&& x) {
  common::RoomForOne(*list);
  list->push_back(std::move(x));
}

// A finished collection gets a list of its own size, copied from the
// scratch list of its level, unless copying would cost more than it saves:
// a list that fills at least half of its scratch list takes that list, and
// so does a very large one (copying it would hold it twice), its unwritten
// capacity costing no memory.
constexpr std::size_t kSmallCollection = 256;
constexpr std::size_t kVeryLargeCollection = common::kLargeList << 4;

template <class T>
void takeCollection(std::vector<T>* scratch, std::vector<T>* out) {
  const std::size_t n = scratch->size();
  if (n > kSmallCollection && (n > kVeryLargeCollection || scratch->capacity() <= 2 * n)) {
    *out = std::move(*scratch);
    *scratch = std::vector<T>();
    return;
  }
  out->reserve(n);
  for (T& x : *scratch) out->push_back(std::move(x));
  scratch->clear();
}

// Places a finished value into its parent (or as the document), and records
// it under its anchor. The weights and heights are those of the node tree,
// so that both builders spend the budget and meet the limits alike.
}  // namespace

Error ValueBuilder::complete(json::Value v, std::size_t height, std::size_t weight, const std::string& anchor,
                             std::size_t line) {
  if (!anchor.empty()) {
    if (Error e = ChargeExpansion(budget_, weight, line)) return e;
    anchors_[anchor] = Anchor{v, height, weight};
  }
  if (stack_.empty()) {
    root_ = std::move(v);
    have_root_ = true;
    return Error();
  }
  Frame& parent = stack_.back();
  const std::size_t level = stack_.size() - 1;
  parent.height = std::max(parent.height, height);
  parent.weight += weight;
  if (parent.value.IsArray()) {
    append(&items_[level], std::move(v));
  } else if (!parent.have_key) {
    // Keys reach here only as text (see Handle).
    parent.key = std::move(v.text);
    parent.have_key = true;
  } else {
    append(&members_[level], json::Member{std::move(parent.key), std::move(v)});
    parent.key.clear();
    parent.have_key = false;
  }
  return Error();
}

Error ValueBuilder::Handle(const yaml_event_t& ev) {
  std::size_t line = ev.start_mark.line + 1;
  switch (ev.type) {
    case YAML_SCALAR_EVENT: {
      json::Value v;
      bool is_text = false;
      std::size_t weight = 0;
      common::Result<bool> taken = ScalarEventValue(ev, &v, &is_text, &weight);
      if (!taken.ok()) return taken.err;
      if (!taken.value || (awaitingKey() && !is_text)) {
        needs_tree_ = true;
        return Error();
      }
      return complete(std::move(v), 0, weight, EventAnchor(ev.data.scalar.anchor), line);
    }
    case YAML_SEQUENCE_START_EVENT:
    case YAML_MAPPING_START_EVENT: {
      if (Error e = CheckNesting(stack_.size(), line)) return e;
      if (awaitingKey()) {
        needs_tree_ = true;
        return Error();
      }
      Frame f;
      bool seq = ev.type == YAML_SEQUENCE_START_EVENT;
      f.value = seq ? json::Value::Array() : json::Value::Object();
      f.anchor = EventAnchor(seq ? ev.data.sequence_start.anchor : ev.data.mapping_start.anchor);
      f.line = line;
      f.weight = sizeof(Node);
      stack_.push_back(std::move(f));
      if (items_.size() < stack_.size()) {
        items_.resize(stack_.size());
        members_.resize(stack_.size());
      }
      return Error();
    }
    case YAML_SEQUENCE_END_EVENT:
    case YAML_MAPPING_END_EVENT: {
      const std::size_t level = stack_.size() - 1;
      Frame f = std::move(stack_.back());
      stack_.pop_back();
      if (f.value.IsObject()) {
        mergeRepeatedKeys(&members_[level]);
        takeCollection(&members_[level], &f.value.members);
      } else {
        takeCollection(&items_[level], &f.value.items);
      }
      return complete(std::move(f.value), f.height + 1, f.weight, f.anchor, f.line);
    }
    case YAML_ALIAS_EVENT: {
      auto found = FindAnchor(stack_, anchors_, EventAnchor(ev.data.alias.anchor), line);
      if (!found.ok()) return found.err;
      const Anchor& a = *found.value;
      if (awaitingKey()) {
        needs_tree_ = true;
        return Error();
      }
      if (Error e = ChargeExpansion(budget_, a.weight, line)) return e;
      return complete(a.value, a.height, a.weight, std::string(), line);
    }
    case YAML_DOCUMENT_END_EVENT:
      document_done_ = true;
      return Error();
    default:
      return Error();
  }
}

common::Result<json::Value> ParseValue(std::string_view text, ExpansionBudget* budget) {
  const std::size_t before = budget->used;
  {
    ValueBuilder b(budget);
    Error e = ReadEvents(text, b);
    if (!b.NeedsTree()) {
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
