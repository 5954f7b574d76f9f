// The image check: an image reference against the allowed registry
// prefixes (through the policy's index) and the digest rule.
#include "sovereignty/image.h"

#include <string>
#include <vector>

#include "common/format.h"

namespace sovereignty {

std::vector<Violation> CheckImage(const Policy& policy, const PolicyIndex& index, std::string_view ref) {
  auto parsed = ParseImage(ref);
  if (!parsed.ok()) return {Violation{"invalid-image", "image", parsed.err.Message()}};
  const ImageRef& image = parsed.value;
  std::vector<Violation> out;
  if (policy.AllowedRegistries) {
    // Whole path segments only: "ghcr.io/acme" must not admit "ghcr.io/acme-evil".
    if (!index.RegistryAllowed(image.Name())) {
      out.push_back({"registry-not-allowed", "image",
                     common::Sprintf("image %q (registry %s) is not from an allowed registry %v", ref,
                                     image.Registry, *policy.AllowedRegistries)});
    }
  }
  if (!image.Digest.empty() && !validSHA256Digest(image.Digest)) {
    out.push_back({"invalid-image", "image",
                   common::Sprintf("image %q has a malformed digest (want sha256:<64 hex>)", ref)});
  } else if (policy.RequireDigest && image.Digest.empty()) {
    out.push_back({"digest-required", "image", common::Sprintf("image %q must be pinned by digest (@sha256:...)", ref)});
  }
  return out;
}

std::vector<Violation> CheckImage(const Policy& policy, std::string_view ref) {
  return CheckImage(policy, IndexPolicy(policy), ref);
}

}  // namespace sovereignty
