// Container image references and the check of an image against a policy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "sovereignty/policy.h"
#include "sovereignty/violation.h"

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

// Checks one image reference; every violation has the field "image".
std::vector<Violation> CheckImage(const Policy& policy, std::string_view ref);

}  // namespace sovereignty
