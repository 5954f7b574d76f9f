// Container image references, read by the Docker conventions.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace sovereignty {

// The default registry of image references without a registry part, and the
// two other names under which it is known.
inline constexpr std::string_view kDefaultRegistry = "docker.io";
inline constexpr std::string_view kDefaultRegistryIndex = "index.docker.io";
inline constexpr std::string_view kDefaultRegistryAPI = "registry-1.docker.io";

// A container image reference, normalised.
struct ImageRef {
  std::string Registry;
  std::string Repository;
  std::string Tag;
  std::string Digest;

  // Registry + "/" + Repository.
  std::string Name() const;
};
common::Result<ImageRef> ParseImage(std::string_view ref);


// An allowedRegistries entry as a registry prefix (possibly empty), in the
// form ImageRef::Name gives: trimmed, the registry host lower case and
// canonical, no trailing "/".
std::string normaliseRegistryPrefix(std::string_view entry);
// "sha256:" followed by exactly 64 lower-case hexadecimal digits.
bool validSHA256Digest(std::string_view digest);

}  // namespace sovereignty
