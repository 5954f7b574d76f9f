// The one builder of a document's JSON value from libyaml's events, used by
// ParseValue and by the events' cursor for a value taken whole.
#pragma once

#include <yaml.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "yaml/yaml.h"

namespace yaml {

// Builds a document's JSON value from libyaml's events, without a node
// tree: the common shape of a resource (text keys, no merge keys) is built
// in one pass, and a document that needs more is left to the node tree and
// its conversion, which resolve everything.
class ValueBuilder {
 public:
  explicit ValueBuilder(ExpansionBudget* budget) : budget_(budget) {}

  common::Error Handle(const yaml_event_t& ev);
  bool Done() const { return document_done_ || needs_tree_; }
  // Whether a value is complete at the top: the document, or the value a
  // cursor hands on (EventCursor::Take).
  bool HasRoot() const { return have_root_; }

  // Whether the document holds something only the node tree resolves: a
  // merge key, a key that is not text, or a float JSON cannot hold.
  bool NeedsTree() const { return needs_tree_; }
  common::json::Value TakeRoot() { return have_root_ ? std::move(root_) : common::json::Value(); }

 private:
  struct Anchor {
    common::json::Value value;
    std::size_t height;  // collection levels inside the value
    std::size_t weight;
  };
  struct Frame {
    common::json::Value value;  // an array or object; its content gathers in the scratch lists
    std::string anchor;
    std::size_t line = 0;
    std::size_t height = 0;  // deepest completed child's height
    std::size_t weight = 0;
    bool have_key = false;
    std::string key;
  };

  common::Error complete(common::json::Value v, std::size_t height, std::size_t weight, const std::string& anchor,
                 std::size_t line);
  bool awaitingKey() const {
    return !stack_.empty() && stack_.back().value.IsObject() && !stack_.back().have_key;
  }

  std::vector<Frame> stack_;
  // The elements or members of the collection open at each level, gathered
  // in lists that stay allocated from one collection to the next, so that a
  // small collection gets one list of its own size.
  std::vector<std::vector<common::json::Value>> items_;
  std::vector<std::vector<common::json::Member>> members_;
  std::unordered_map<std::string, Anchor> anchors_;
  ExpansionBudget* budget_;
  bool have_root_ = false;
  bool document_done_ = false;
  bool needs_tree_ = false;
  common::json::Value root_;
};


}  // namespace yaml
