// Scalar typing, shared by the tree builder within the yaml package.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/error.h"
#include "yaml/yaml.h"

namespace yaml {

// Types a plain (unquoted, untagged) scalar: the null, flag and special
// float words, integers (0x, 0b, 0o or a leading 0 for other bases, "_"
// ignored), floats; time stamps and everything else stay text.
Node ResolvePlain(std::string_view s);

// Whether ResolvePlain keeps `s` as text, judged by its length and first
// byte alone: true for most text, false where the whole must be looked at.
bool PlainIsText(std::string_view s);

// Types a scalar as written: `tag` is its full tag or empty, `plain` tells an
// unquoted scalar, `line` (1-based) places errors. A "!!int", "!!float",
// "!!bool" or "!!null" tag must fit the value; "!!binary" is decoded from
// base64; other tags keep the text. `is_merge` tells a merge key ("<<" or
// "!!merge").
common::Error TypeScalar(std::string_view value, std::string_view tag, bool plain,
                         std::size_t line, Node* n, bool* is_merge);

}  // namespace yaml
