// Scalar typing, of a scalar's text and of libyaml's scalar events, shared
// by the tree builder and the cursor within the yaml package.
#pragma once

#include <yaml.h>

#include <cstddef>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "yaml/node.h"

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

// Estimated memory of a node without its children: what the alias budget
// counts, whichever tree is built.
inline std::size_t OwnWeight(const Node& n) { return sizeof(Node) + n.text.size(); }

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

}  // namespace yaml
