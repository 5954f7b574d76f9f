// Mapping nodes from their entries as written, shared by the tree builder
// within the yaml package.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "common/error.h"
#include "yaml/yaml.h"

namespace yaml {

// Mappings up to this size find repeated keys by comparing them, which costs
// less than hashing them; both builders use it.
constexpr std::size_t kSmallMapping = 16;

// Builds the mapping of `raw`, its entries as written, where `merge` tells
// which of them are merge keys. Explicit keys win over merged ones
// wherever they stand; of several merged mappings the earlier wins; a
// repeated key keeps the place of its first occurrence with the later
// value. A merge key whose value is neither a mapping nor a sequence of
// mappings fails, placed at `line` (1-based), the mapping's own.
common::Error ResolveMapping(std::vector<std::pair<Node, Node>> raw, const std::vector<bool>& merge,
                             std::size_t line, Node* out);

}  // namespace yaml
