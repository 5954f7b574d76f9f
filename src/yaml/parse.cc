// Building the node tree of a document from libyaml's parser events:
// anchors and aliases resolved, with limits on nesting and on what aliases
// may expand to; mappings are resolved by ResolveMapping.
#include <yaml.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/format.h"
#include "yaml/events.h"
#include "yaml/mapping.h"
#include "yaml/scalar.h"
#include "yaml/yaml.h"

namespace yaml {

namespace {

using common::Error;
using common::Errorf;

// Builds one tree from the events ReadEvents feeds to Handle: each open collection is a Frame on
// stack_, and each finished node goes through complete into its parent or becomes the root.
class Builder {
 public:
  explicit Builder(ExpansionBudget* budget) : budget_(budget) {}
  Error Run(std::string_view text, Node* out);
  Error Handle(const yaml_event_t& ev);
  bool Done() const { return document_done_; }

 private:
  struct Anchor {
    Node node;
    std::size_t height;  // collection levels inside the node
    // Estimated bytes of a copy of the node, charged to the budget when it is anchored and again
    // at every alias to it.
    std::size_t weight;
  };
  struct Frame {
    Node node;  // kSequence or kMapping being filled
    std::string anchor;
    std::size_t line = 0;
    std::size_t height = 0;  // deepest completed child's height
    // Starts at sizeof(Node) and grows by the weight of every child.
    std::size_t weight = 0;
    // Mapping: the entries as written, and which of them are merge keys.
    std::vector<std::pair<Node, Node>> raw;
    std::vector<bool> merge;
    // Mapping children arrive alternately as key and value; have_key tells which the next one is.
    bool have_key = false;
    bool key_is_merge = false;
    Node key;
  };

  Error complete(Node n, std::size_t height, std::size_t weight, bool is_merge,
                 const std::string& anchor, std::size_t line);
  Error charge(std::size_t weight, std::size_t line) { return ChargeExpansion(budget_, weight, line); }

  std::vector<Frame> stack_;
  // A later anchor of the same name replaces the earlier one for the aliases that follow it.
  std::unordered_map<std::string, Anchor> anchors_;
  ExpansionBudget* budget_;
  bool have_root_ = false;
  bool document_done_ = false;
  Node root_;
};

// Places a finished node into its parent (or as the document), and records
// it under its anchor.
Error Builder::complete(Node n, std::size_t height, std::size_t weight, bool is_merge,
                        const std::string& anchor, std::size_t line) {
  if (!anchor.empty()) {
    // The anchored node is charged before it is stored, and a failed charge stops the document.
    if (Error e = charge(weight, line)) return e;
    anchors_[anchor] = Anchor{n, height, weight};
  }
  if (stack_.empty()) {
    root_ = std::move(n);
    have_root_ = true;
    return Error();
  }
  Frame& parent = stack_.back();
  parent.height = std::max(parent.height, height);
  parent.weight += weight;
  if (parent.node.kind == Kind::kSequence) {
    parent.node.items.push_back(std::move(n));
  } else if (!parent.have_key) {
    parent.key = std::move(n);
    parent.key_is_merge = is_merge;
    parent.have_key = true;
  } else {
    parent.raw.emplace_back(std::move(parent.key), std::move(n));
    parent.merge.push_back(parent.key_is_merge);
    parent.key = Node{};
    parent.have_key = false;
  }
  return Error();
}


Error Builder::Handle(const yaml_event_t& ev) {
  // libyaml counts lines from 0; messages count from 1.
  std::size_t line = ev.start_mark.line + 1;
  switch (ev.type) {
    case YAML_SCALAR_EVENT: {
      Node n;
      bool is_merge = false;
      if (Error e = EventScalar(ev, &n, &is_merge)) return e;
      std::size_t weight = OwnWeight(n);
      return complete(std::move(n), 0, weight, is_merge, EventAnchor(ev.data.scalar.anchor), line);
    }
    case YAML_SEQUENCE_START_EVENT:
    case YAML_MAPPING_START_EVENT: {
      // The depth is checked before the frame is pushed, so the limit counts the collections
      // already open.
      if (Error e = CheckNesting(stack_.size(), line)) return e;
      Frame f;
      bool seq = ev.type == YAML_SEQUENCE_START_EVENT;
      f.node.kind = seq ? Kind::kSequence : Kind::kMapping;
      f.anchor = EventAnchor(seq ? ev.data.sequence_start.anchor : ev.data.mapping_start.anchor);
      f.line = line;
      f.weight = sizeof(Node);
      stack_.push_back(std::move(f));
      return Error();
    }
    case YAML_SEQUENCE_END_EVENT:
    case YAML_MAPPING_END_EVENT: {
      Frame f = std::move(stack_.back());
      stack_.pop_back();
      Node n;
      if (f.node.kind == Kind::kMapping) {
        if (Error e = ResolveMapping(std::move(f.raw), f.merge, f.line, &n)) return e;
      } else {
        n = std::move(f.node);
      }
      // A collection is one level higher than its deepest child: a flat sequence of scalars has
      // height 1.
      return complete(std::move(n), f.height + 1, f.weight, false, f.anchor, f.line);
    }
    case YAML_ALIAS_EVENT: {
      auto found = FindAnchor(stack_, anchors_, EventAnchor(ev.data.alias.anchor), line);
      if (!found.ok()) return found.err;
      const Anchor& a = *found.value;
      // Each alias charges the anchor's whole weight, so nested aliases grow geometrically: if &a
      // weighs W, an anchored list of ten *a weighs about 10W, and ten aliases to that list charge
      // about 100W more, which soon exhausts the budget.
      if (Error e = charge(a.weight, line)) return e;
      // The alias inserts a copy of the anchored node, is never taken as a merge key, and defines
      // no anchor of its own.
      return complete(a.node, a.height, a.weight, false, std::string(), line);
    }
    case YAML_DOCUMENT_END_EVENT:
      document_done_ = true;
      return Error();
    default:
      return Error();
  }
}

Error Builder::Run(std::string_view text, Node* out) {
  if (Error e = ReadEvents(text, *this)) return e;
  *out = have_root_ ? std::move(root_) : Node{};
  return Error();
}

}  // namespace

common::Result<Node> Parse(std::string_view text) {
  // Each call gets a fresh budget; documents meant to share one budget must use the two-argument
  // form.
  ExpansionBudget budget;
  return Parse(text, &budget);
}

Error ChargeExpansion(ExpansionBudget* budget, std::size_t weight, std::size_t line) {
  // Testing weight first keeps the subtraction from wrapping, and comparing with the limit minus
  // weight avoids overflowing used + weight: with the limit at 32 MiB, used at 30 MiB and weight
  // at 3 MiB, 30 > 29 fails.
  if (weight > kMaxAliasExpansion || budget->used > kMaxAliasExpansion - weight) {
    return Errorf("yaml: line %d: document is too large after expanding aliases", line);
  }
  budget->used += weight;
  return Error();
}

Error ParserError(const yaml_parser_t& p) {
  std::string problem = p.problem != nullptr ? p.problem : "unknown problem parsing YAML content";
  switch (p.error) {
    case YAML_MEMORY_ERROR:
      return Error::New("yaml: out of memory");
    case YAML_READER_ERROR:
      // Reader errors, such as bad encoding, come with a byte offset instead of a line and column.
      return Errorf("yaml: byte %d: %s", static_cast<std::int64_t>(p.problem_offset), problem);
    default:
      return Errorf("yaml: line %d, column %d: %s",
                    static_cast<std::int64_t>(p.problem_mark.line) + 1,
                    static_cast<std::int64_t>(p.problem_mark.column) + 1, problem);
  }
}

common::Result<Node> Parse(std::string_view text, ExpansionBudget* budget) {
  Builder b(budget);
  Node n;
  if (Error e = b.Run(text, &n)) return e;
  return n;
}

bool HasContent(std::string_view text) {
  if (text.empty()) return false;
  yaml_parser_t parser;
  // If the parser cannot be set up, the text is reported as having content.
  if (yaml_parser_initialize(&parser) == 0) return true;
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  bool content = true;
  for (bool done = false; !done;) {
    yaml_event_t ev;
    // A parse error ends the scan with content still true.
    if (yaml_parser_parse(&parser, &ev) == 0) break;
    switch (ev.type) {
      case YAML_STREAM_END_EVENT:
        content = false;
        done = true;
        break;
      case YAML_SCALAR_EVENT: {
        // A document with nothing in it reads as an empty plain scalar.
        const auto& sc = ev.data.scalar;
        // A scalar with length, a non-plain style, an anchor or a tag counts as content, so a
        // document of '' has content while an empty document does not.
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

}  // namespace yaml
