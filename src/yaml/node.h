// The node tree of a YAML document and the limits every reading of a
// document keeps: the types the whole yaml package is built on.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

}  // namespace yaml
