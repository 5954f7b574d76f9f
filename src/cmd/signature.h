// The signature half of verify-bundle: cosign verify-blob over the manifest.
#pragma once

#include <iosfwd>
#include <string>

#include "cmd/handlers.h"

namespace cli {

// Finds the signature material in `dir`, runs cosign on `manifest` and
// reports one "signature:" line on `out`, then applies the require rules.
// Adds each failure to `failed`.
void verifySignature(const std::string& dir, const std::string& manifest, bool requireSignature, std::ostream& out,
                     const FindExecutableFunc& look, const sigOpts& opts, int* failed);

// Whether `path` lies inside `dir` (the directory itself included), decided
// lexically on the absolute forms of both.
bool inDir(const std::string& dir, const std::string& path);

}  // namespace cli
