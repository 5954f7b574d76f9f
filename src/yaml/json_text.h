// JSON text that YAML reads alike: a YAML document in JSON form may be read
// by the JSON reader alone where that provably gives the value the YAML
// reading gives (ParseValue).
#pragma once

#include <string_view>

#include "common/json_text_cursor.h"

namespace yaml {

// Reads `text` with the JSON reader into cursor `out` when its first YAML
// document is the whole text and ParseValue would give exactly the value
// the cursor reads; false, the cursor unspecified, for any text where that
// is not certain. Taken:
// one JSON object, of printable ASCII and line feeds only, whose strings use
// no escapes but \" \\ \n \t, whose numbers are integers of at most 18
// digits (not -0), whose keys stand on the line of their colon within
// 1000 characters, with no key repeated in one object and nesting at most
// 64 deep. Anything else (floats and exponents, which YAML 1.1 reads
// otherwise; tabs and carriage returns; other escapes; non-ASCII) is
// declined, to be read as YAML.
bool ReadJSONAsYAMLWould(std::string_view text, common::json::TextCursor* out);

}  // namespace yaml
