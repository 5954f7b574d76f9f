// The one builder of a document's tree from libyaml's events: anchors and
// aliases (with the alias budget of the file), the nesting limit, and where
// each finished value goes. What the tree is made of is a parameter: the
// node tree (NodeTree), which resolves everything, or the document's JSON
// value (ValueTree), built without the node tree for the common shape of a
// resource and declining a document with more.
#pragma once

#include <yaml.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "yaml/node.h"

namespace yaml {

// The node tree: scalars typed, merge keys and keys of any type resolved
// (ResolveMapping). It never declines.
class NodeTree {
 public:
  using Value = Node;

  // Types the scalar of `ev` into `out`, with the weight the alias budget
  // counts for it and whether it is a merge key; `key` tells a scalar read
  // as a mapping key. False where the tree declines the document.
  common::Result<bool> Scalar(const yaml_event_t& ev, bool key, Node* out, std::size_t* weight, bool* is_merge);
  // Whether a collection or an alias may stand as a mapping key.
  static constexpr bool kAnyKey = true;

  void Open(std::size_t level, bool mapping);
  void Item(std::size_t level, Node&& v);
  void Member(std::size_t level, Node&& key, bool is_merge, Node&& v);
  common::Error Close(std::size_t level, bool mapping, std::size_t line, Node* out);

 private:
  struct Level {
    std::vector<Node> items;
    std::vector<Entry> raw;  // a mapping's entries as written
    std::vector<bool> merge;  // which of them are merge keys
  };
  std::vector<Level> open_;
};

// The document's JSON value, as NodeToValue gives it for the node tree. It
// declines a merge key, a key that is not text (or is an alias or a
// collection) and a float JSON cannot hold: the node tree resolves those.
class ValueTree {
 public:
  using Value = common::json::Value;

  common::Result<bool> Scalar(const yaml_event_t& ev, bool key, Value* out, std::size_t* weight, bool* is_merge);
  static constexpr bool kAnyKey = false;

  void Open(std::size_t level, bool mapping);
  void Item(std::size_t level, Value&& v);
  void Member(std::size_t level, Value&& key, bool is_merge, Value&& v);
  common::Error Close(std::size_t level, bool mapping, std::size_t line, Value* out);

 private:
  // The elements or members of the collection open at each level, gathered
  // in lists that stay allocated from one collection to the next, so that a
  // small collection gets one list of its own size.
  std::vector<std::vector<Value>> items_;
  std::vector<std::vector<common::json::Member>> members_;
};

template <class Tree>
class TreeBuilder {
 public:
  using Value = typename Tree::Value;

  explicit TreeBuilder(ExpansionBudget* budget) : budget_(budget) {}

  // Takes the next event; fails with the document's error.
  common::Error Handle(const yaml_event_t& ev);
  // Whether the document is complete, or declined by the tree.
  bool Done() const { return document_done_ || declined_; }
  // Whether the tree declined the document, which the node tree then reads.
  bool Declined() const { return declined_; }
  // Whether a value is complete at the top: the document, or the value a
  // cursor hands on (EventCursor::Take).
  bool HasRoot() const { return have_root_; }
  Value TakeRoot() { return have_root_ ? std::move(root_) : Value(); }

 private:
  struct Anchor {
    Value value;
    std::size_t height;  // collection levels inside the value
    std::size_t weight;
  };
  struct Frame {
    bool mapping = false;
    std::string anchor;
    std::size_t line = 0;
    std::size_t height = 0;  // deepest completed child's height
    std::size_t weight = 0;
    bool have_key = false;
    bool key_is_merge = false;
    Value key;
  };

  common::Error complete(Value v, std::size_t height, std::size_t weight, bool is_merge, const std::string& anchor,
                         std::size_t line);
  bool awaitingKey() const { return !stack_.empty() && stack_.back().mapping && !stack_.back().have_key; }
  common::Error decline() {
    declined_ = true;
    return common::Error();
  }

  Tree tree_;
  std::vector<Frame> stack_;
  std::unordered_map<std::string, Anchor> anchors_;
  ExpansionBudget* budget_;
  bool have_root_ = false;
  bool document_done_ = false;
  bool declined_ = false;
  Value root_;
};

extern template class TreeBuilder<NodeTree>;
extern template class TreeBuilder<ValueTree>;

}  // namespace yaml
