// Reading libyaml's events, shared by the tree builder and the cursor of the
// yaml package: the parser loop, its error texts, anchors' names, nesting
// and the alias budget.
#pragma once

#include <yaml.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/format.h"
#include "yaml/node.h"

namespace yaml {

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
