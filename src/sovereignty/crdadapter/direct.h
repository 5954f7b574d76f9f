// Reading a resource document of the common form straight from the YAML
// parser's events into its record, without building its JSON value first.
#pragma once

#include <string_view>

#include "sovereignty/crdadapter/decode.h"

namespace crdadapter {

// Reads one document of a resource file (as policyload cuts it) into
// `objs` as the decoding of its converted JSON would, when it has the
// common form: a mapping that begins with "apiVersion" and "kind", whose
// kind is none of "List" and empty, and which holds no anchor, alias, tag,
// merge key or repeated key. Returns false, leaving `objs` as it was, for
// any other document and for one that would fail to decode: those take the
// general path, which gives their exact result or message.
bool ReadDirect(std::string_view doc, Objects* objs);

}  // namespace crdadapter
