// YAML 1.1 documents read with libyaml into JSON values (through a tree of
// our own where a document needs it), and turned into JSON text: the
// package's face to the others, defined in yaml.cc.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "yaml/node.h"

namespace yaml {

// Parses the first YAML document of `text`. Anchors, aliases and merge keys
// ("<<") are resolved; of a key repeated in one mapping the later value wins
// (at the place of the first). Text without a document gives a null node.
// Errors read "yaml: line L, column C: problem". The first form has a
// budget of its own; the second charges the budget of the file.
common::Result<Node> Parse(std::string_view text);
common::Result<Node> Parse(std::string_view text, ExpansionBudget* budget);

// Whether any document of `text` holds more than the empty value that stands
// for a missing one: false for no text, or only white space, comments,
// directives and document markers; true for "null", "~", "{}" and all else,
// and for text that cannot be read (its reader reports why).
bool HasContent(std::string_view text);

// The text of a scalar used as a mapping key: text as it is, an integer in
// decimal, a boolean as true or false, a float in its shortest form at
// 32-bit precision (.inf, -.inf, .nan for the specials). A null, sequence
// or mapping has no key text and fails.
common::Result<std::string> KeyText(const Node& node);

// Compact JSON text of a parsed node, without a trailing line feed. Keys are
// turned into text by KeyText (when two become the same text the later
// value wins); an infinite or NaN value fails.
common::Result<std::string> NodeToJSON(const Node& node);

// Compact JSON text of a converted value, trimmed of white space.
std::string JSONText(const common::json::Value& v);

// Converts the first YAML document of `text` to JSON text, trimmed of white
// space: plain scalars typed by the YAML 1.1 rules, quoted scalars as text,
// anchors, aliases and merge keys resolved, a repeated key's later value
// winning; mapping keys become text. An empty or comment-only document gives
// "null".
common::Result<std::string> ToJSON(std::string_view text);

// The JSON value of the first YAML document of `text`: what NodeToValue
// gives for Parse, errors included, built without the node tree where the
// document allows (text keys, no merge keys). The second form charges the
// budget of the file.
common::Result<common::json::Value> ParseValue(std::string_view text);
common::Result<common::json::Value> ParseValue(std::string_view text, ExpansionBudget* budget);

// The JSON value of a parsed document, by the same rules as ToJSON; numbers
// that the document typed as floats are marked `source_float`, so that a
// text member can take their float form rather than their digits.
common::Result<common::json::Value> NodeToValue(const Node& node);

}  // namespace yaml
