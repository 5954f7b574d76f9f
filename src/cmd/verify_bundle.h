// Helpers of verify-bundle that its tests use directly.
#pragma once

#include <string>

#include "common/error.h"

namespace cli {

// The SHA-256 digest of a file's content as 64 lower-case hexadecimal
// digits. The file is read as a stream, so its size does not bound memory.
common::Result<std::string> fileSHA256(const std::string& path);

// Whether `path` lies inside `dir` (the directory itself included), decided
// lexically on the absolute forms of both.
bool inDir(const std::string& dir, const std::string& path);

}  // namespace cli
