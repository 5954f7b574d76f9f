// YAML 1.1 documents read with libyaml into a tree of our own, and turned
// into JSON text.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace yaml {

// Converts the first YAML document of `text` to JSON text, trimmed of white
// space: plain scalars typed by the YAML 1.1 rules, quoted scalars as text,
// anchors, aliases and merge keys resolved, a repeated key's later value
// winning; mapping keys become text. An empty or comment-only document gives
// "null".
common::Result<std::string> ToJSON(std::string_view text);

}  // namespace yaml
