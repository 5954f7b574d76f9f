// YAML 1.1 documents read with libyaml into JSON values (through a tree of
// our own where a document needs it), and turned into JSON text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/json.h"

namespace yaml {

// Collections nested deeper than this are refused, aliases included: the
// bound of the JSON reader, since every document becomes a JSON value.
constexpr int kMaxDepth = common::json::kMaxDepth;
// What copying anchored nodes (for aliases and anchors) may add to one
// file, in estimated bytes; a document of nested aliases that would expand
// beyond this is refused instead of exhausting memory.
constexpr std::size_t kMaxAliasExpansion = std::size_t{32} << 20;

// The alias expansion charged so far. The documents of one file share one
// budget, so that the work a file can cause is bounded by its size times a
// constant, whatever the number of its documents.
struct ExpansionBudget {
  std::size_t used = 0;  // never above kMaxAliasExpansion
};

enum class Kind { kNull, kBool, kInt, kFloat, kString, kSequence, kMapping };

struct Entry;

// One node of a parsed document, with its scalar typed.
struct Node {
  Kind kind = Kind::kNull;
  bool boolean = false;  // kBool
  double number = 0;     // kFloat
  // kString: the content. kInt: the value in decimal digits, with a leading
  // "-" when negative (an integer may exceed int64 up to the uint64 range).
  std::string text;
  std::vector<Node> items;                     // kSequence
  std::vector<Entry> entries;  // kMapping: merges applied, keys unique
};

// One mapping entry: its key (`first`) and value (`second`).
struct Entry {
  Node first;
  Node second;
};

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
