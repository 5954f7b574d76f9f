// Reading libyaml's events, shared by the builders of the yaml package: the
// parser loop, its error texts, anchors' names and the alias budget.
#pragma once

#include <yaml.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "common/format.h"
#include "common/json.h"
#include "yaml/yaml.h"

namespace yaml {

// Estimated memory of a node without its children: what the alias budget
// counts, whichever tree is built.
inline std::size_t OwnWeight(const Node& n) { return sizeof(Node) + n.text.size(); }

// The anchor or alias name of an event, empty when it has none.
inline std::string EventAnchor(const yaml_char_t* a) {
  return a == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(a));
}

// Adds `weight` to what aliases and anchors have copied in this file; fails
// when that would pass kMaxAliasExpansion. `line` is 1-based.
common::Error ChargeExpansion(ExpansionBudget* budget, std::size_t weight, std::size_t line);

// "yaml: line L, column C: problem" (or the reader's byte offset) for a
// parser that failed.
common::Error ParserError(const yaml_parser_t& p);

// Fails when opening one more collection, below `open` open ones, would
// nest deeper than kMaxDepth.
inline common::Error CheckNesting(std::size_t open, std::size_t line) {
  if (open >= static_cast<std::size_t>(kMaxDepth)) {
    return common::Errorf("yaml: line %d: nesting deeper than %d levels", line, kMaxDepth);
  }
  return common::Error();
}

// The anchor that an alias `name` stands for, among `anchors` (a map from
// names to records with a `height`), while the collections `open` (records
// with an `anchor`) are still being read: an open anchor would contain
// itself, an unknown one fails, and a copy must not nest too deep.
template <class Frames, class Anchors>
common::Result<const typename Anchors::mapped_type*> FindAnchor(const Frames& open, const Anchors& anchors,
                                                                const std::string& name, std::size_t line) {
  for (const auto& f : open) {
    if (f.anchor == name) return common::Errorf("yaml: line %d: anchor %q value contains itself", line, name);
  }
  auto it = anchors.find(name);
  if (it == anchors.end()) return common::Errorf("yaml: line %d: unknown anchor %q referenced", line, name);
  if (open.size() + it->second.height > static_cast<std::size_t>(kMaxDepth)) {
    return common::Errorf("yaml: line %d: nesting deeper than %d levels", line, kMaxDepth);
  }
  return &it->second;
}

// Types the scalar of a scalar event, as TypeScalar does.
common::Error EventScalar(const yaml_event_t& ev, Node* n, bool* is_merge);

// The JSON value of a scalar node, taking its text; false for an infinite
// or NaN float, which JSON cannot hold.
bool ScalarValue(Node&& n, common::json::Value* out);

// The text of scalar event `ev` when ParseValue takes it as text by its look
// alone, without typing it: untagged, and quoted or plain like no other
// type. False for any other scalar.
bool TextByLook(const yaml_event_t& ev, std::string_view* text);

// The JSON value of scalar event `ev` as ParseValue builds it, and the
// weight the alias budget counts for it; `is_text` tells a text value, the
// only kind fit for a key. False where only the node tree takes the scalar
// (a merge key, a float JSON cannot hold); fails where typing it fails.
common::Result<bool> ScalarEventValue(const yaml_event_t& ev, common::json::Value* out, bool* is_text,
                                      std::size_t* weight);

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


// Feeds the events of the first document of `text` to `b.Handle`, until it
// fails, `b.Done()` tells that the document is complete, or the stream
// ends; the first failure (the parser's or the handler's) is returned.
template <class Builder>
common::Error ReadEvents(std::string_view text, Builder& b) {
  yaml_parser_t parser;
  if (yaml_parser_initialize(&parser) == 0) return common::Error::New("yaml: out of memory");
  // The parser insists on a non-null input pointer, even for no input.
  static const unsigned char kNoInput[1] = {0};
  const unsigned char* input =
      text.empty() ? kNoInput : reinterpret_cast<const unsigned char*>(text.data());
  yaml_parser_set_input_string(&parser, input, text.size());
  common::Error err;
  // Only the first document is read; what follows it is not examined.
  while (!b.Done()) {
    yaml_event_t ev;
    if (yaml_parser_parse(&parser, &ev) == 0) {
      err = ParserError(parser);
      break;
    }
    bool stream_end = ev.type == YAML_STREAM_END_EVENT;
    err = b.Handle(ev);
    yaml_event_delete(&ev);
    if (err || stream_end) break;
  }
  yaml_parser_delete(&parser);
  return err;
}

}  // namespace yaml
