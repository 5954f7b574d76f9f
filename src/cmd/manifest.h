// The checksum half of verify-bundle: the SHA256SUMS manifest of a bundle
// directory and the digests of the files it lists.
#pragma once

#include <iosfwd>
#include <string>

#include "common/error.h"

namespace cli {

inline constexpr const char* kManifestName = "SHA256SUMS";

// How the listed files are read: in batches through the kernel's ring where
// it is offered (each file on its own otherwise), or each on its own.
enum class ManifestReads { kBatched, kOneByOne };

// Reads the manifest of `dir` and checks every file it lists: one "FAIL"
// line per fault, then the "checksums:" summary, on `out`. The result is the
// number of failures; an error when the manifest cannot be opened or read.
// The verdicts do not depend on `reads`.
common::Result<int> checkManifest(const std::string& dir, std::ostream& out,
                                  ManifestReads reads = ManifestReads::kBatched);

}  // namespace cli
