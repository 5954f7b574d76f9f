// Host patterns of the egress lists and the host normalisation that
// matching applies to both sides.
#pragma once

#include <string>
#include <string_view>

namespace sovereignty {

// Host pattern matching: "*", "*.domain", an exact name, or a glob.
bool HostMatches(std::string_view pattern, std::string_view host);

// A host pattern as matching reads it: trimmed, lower case, one trailing dot
// removed; a view of `pattern`, or of the lowered copy kept in `lowered`.
std::string_view normaliseHostPattern(std::string_view pattern, std::string* lowered);
std::string_view dropTrailingDot(std::string_view s);
// A host as matching reads it: lower case, one trailing dot removed. The
// result is a view of `host` when lowering changes nothing (plain lower-case
// ASCII, the common case), else of the lowered copy kept in `lowered`.
std::string_view normaliseHost(std::string_view host, std::string* lowered);
// Whether the text holds a glob character ("*", "?" or "[").
bool hasGlobChars(std::string_view s);
// Whole-text glob match of a normalised pattern against a host.
bool globMatch(std::string_view pattern, std::string_view text);
// A lower-case, trimmed pattern whose leading "*" is not a whole label.
bool crossesLabel(std::string_view pattern);

}  // namespace sovereignty
