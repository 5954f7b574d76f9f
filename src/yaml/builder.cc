// Building a document's tree from libyaml's events, once for both trees:
// the node tree and the JSON value.
#include "yaml/builder.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

#include "common/memory.h"
#include "yaml/events.h"
#include "yaml/mapping.h"
#include "yaml/scalar.h"

namespace yaml {

using common::Error;
namespace json = common::json;

// ---------------------------------------------------------------------------
// The node tree.

common::Result<bool> NodeTree::Scalar(const yaml_event_t& ev, bool /*key*/, Node* out, std::size_t* weight,
                                      bool* is_merge) {
  if (Error e = EventScalar(ev, out, is_merge)) return e;
  *weight = OwnWeight(*out);
  return true;
}

void NodeTree::Open(std::size_t level, bool /*mapping*/) {
  if (open_.size() <= level) open_.resize(level + 1);
}

void NodeTree::Item(std::size_t level, Node&& v) { open_[level].items.push_back(std::move(v)); }

void NodeTree::Member(std::size_t level, Node&& key, bool is_merge, Node&& v) {
  Level& l = open_[level];
  l.raw.push_back(Entry{std::move(key), std::move(v)});
  l.merge.push_back(is_merge);
}

Error NodeTree::Close(std::size_t level, bool mapping, std::size_t line, Node* out) {
  Level& l = open_[level];
  if (mapping) {
    std::vector<Entry> raw = std::move(l.raw);
    std::vector<bool> merge = std::move(l.merge);
    l.raw.clear();
    l.merge.clear();
    return ResolveMapping(std::move(raw), merge, line, out);
  }
  *out = Node{};
  out->kind = Kind::kSequence;
  out->items = std::move(l.items);
  l.items.clear();
  return Error();
}

// ---------------------------------------------------------------------------
// The JSON value.

namespace {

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

}  // namespace

common::Result<bool> ValueTree::Scalar(const yaml_event_t& ev, bool key, Value* out, std::size_t* weight,
                                       bool* /*is_merge*/) {
  bool is_text = false;
  common::Result<bool> taken = ScalarEventValue(ev, out, &is_text, weight);
  if (!taken.ok()) return taken.err;
  return taken.value && (is_text || !key);
}

void ValueTree::Open(std::size_t level, bool /*mapping*/) {
  if (items_.size() <= level) {
    items_.resize(level + 1);
    members_.resize(level + 1);
  }
}

void ValueTree::Item(std::size_t level, Value&& v) { append(&items_[level], std::move(v)); }

void ValueTree::Member(std::size_t level, Value&& key, bool /*is_merge*/, Value&& v) {
  // Keys reach here only as text (see Scalar).
  append(&members_[level], json::Member{std::move(key.text), std::move(v)});
}

Error ValueTree::Close(std::size_t level, bool mapping, std::size_t /*line*/, Value* out) {
  if (mapping) {
    std::vector<json::Member>& members = members_[level];
    KeepLaterValueAtFirstPlace(
        &members, [](const json::Member& a, const json::Member& b) { return a.first == b.first; },
        [](const json::Member& m) { return std::hash<std::string_view>()(m.first); });
    *out = Value::Object();
    takeCollection(&members, &out->members);
  } else {
    *out = Value::Array();
    takeCollection(&items_[level], &out->items);
  }
  return Error();
}

// ---------------------------------------------------------------------------
// The events.

// Places a finished value into its parent (or as the document), and records
// it under its anchor. The weights and heights are those of the node tree,
// so that both trees spend the budget and meet the limits alike.
template <class Tree>
Error TreeBuilder<Tree>::complete(Value v, std::size_t height, std::size_t weight, bool is_merge,
                                  const std::string& anchor, std::size_t line) {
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
  if (!parent.mapping) {
    tree_.Item(level, std::move(v));
  } else if (!parent.have_key) {
    parent.key = std::move(v);
    parent.key_is_merge = is_merge;
    parent.have_key = true;
  } else {
    tree_.Member(level, std::move(parent.key), parent.key_is_merge, std::move(v));
    parent.key = Value();
    parent.have_key = false;
  }
  return Error();
}

template <class Tree>
Error TreeBuilder<Tree>::Handle(const yaml_event_t& ev) {
  const std::size_t line = ev.start_mark.line + 1;
  switch (ev.type) {
    case YAML_SCALAR_EVENT: {
      Value v;
      std::size_t weight = 0;
      bool is_merge = false;
      common::Result<bool> taken = tree_.Scalar(ev, awaitingKey(), &v, &weight, &is_merge);
      if (!taken.ok()) return taken.err;
      if (!taken.value) return decline();
      return complete(std::move(v), 0, weight, is_merge, EventAnchor(ev.data.scalar.anchor), line);
    }
    case YAML_SEQUENCE_START_EVENT:
    case YAML_MAPPING_START_EVENT: {
      if (Error e = CheckNesting(stack_.size(), line)) return e;
      if (!Tree::kAnyKey && awaitingKey()) return decline();
      Frame f;
      f.mapping = ev.type == YAML_MAPPING_START_EVENT;
      f.anchor = EventAnchor(f.mapping ? ev.data.mapping_start.anchor : ev.data.sequence_start.anchor);
      f.line = line;
      f.weight = sizeof(Node);
      stack_.push_back(std::move(f));
      tree_.Open(stack_.size() - 1, stack_.back().mapping);
      return Error();
    }
    case YAML_SEQUENCE_END_EVENT:
    case YAML_MAPPING_END_EVENT: {
      const std::size_t level = stack_.size() - 1;
      Frame f = std::move(stack_.back());
      stack_.pop_back();
      Value v;
      if (Error e = tree_.Close(level, f.mapping, f.line, &v)) return e;
      return complete(std::move(v), f.height + 1, f.weight, false, f.anchor, f.line);
    }
    case YAML_ALIAS_EVENT: {
      auto found = FindAnchor(stack_, anchors_, EventAnchor(ev.data.alias.anchor), line);
      if (!found.ok()) return found.err;
      const Anchor& a = *found.value;
      if (!Tree::kAnyKey && awaitingKey()) return decline();
      if (Error e = ChargeExpansion(budget_, a.weight, line)) return e;
      return complete(a.value, a.height, a.weight, false, std::string(), line);
    }
    case YAML_DOCUMENT_END_EVENT:
      document_done_ = true;
      return Error();
    default:
      return Error();
  }
}

template class TreeBuilder<NodeTree>;
template class TreeBuilder<ValueTree>;

}  // namespace yaml
