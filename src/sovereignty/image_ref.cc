// Container image references, read by the Docker conventions (default
// registry, official images under "library/"), and the registry prefixes of
// a policy's allowedRegistries in the same form.
#include "sovereignty/image_ref.h"

#include <string>

#include "common/ascii.h"
#include "common/format.h"
#include "common/text.h"

namespace sovereignty {

namespace {

// Folds the two alias names of the default registry into kDefaultRegistry, so "index.docker.io"
// and "registry-1.docker.io" both give "docker.io"; callers pass a host already in lower case, and
// any other host comes back unchanged.
std::string canonicalRegistry(std::string host) {
  if (host == kDefaultRegistryIndex || host == kDefaultRegistryAPI) return std::string(kDefaultRegistry);
  return host;
}

}  // namespace

std::string ImageRef::Name() const { return Registry + "/" + Repository; }

// Reads, in order, a digest after the first "@", a tag after a last ":" that follows every "/",
// then a registry host; for "registry.example.com:5000" the colon follows no slash, so "5000" is
// the tag and the name becomes "library/registry.example.com" on the default registry.
common::Result<ImageRef> ParseImage(std::string_view ref) {
  std::string_view s = common::TrimWhiteSpace(ref);
  if (s.empty()) return common::Error::New("empty image reference");
  if (s.find_first_of(" \t\n") != std::string_view::npos || common::Contains(s, "://")) {
    return common::Errorf("invalid image reference %q", ref);
  }
  ImageRef out;
  std::string_view name = s;
  if (std::size_t at = s.find('@'); at != std::string_view::npos) {
    std::string_view digest = s.substr(at + 1);
    // Only a ":" is required here; CheckImage judges the digest itself, so "sha512:ABC" parses.
    if (digest.find(':') == std::string_view::npos) return common::Errorf("invalid digest in %q", ref);
    out.Digest = std::string(digest);
    name = s.substr(0, at);
  }
  std::size_t colon = name.rfind(':');
  std::size_t slash = name.rfind('/');
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon > slash)) {
    std::string_view tag = name.substr(colon + 1);
    if (tag.empty()) return common::Errorf("empty tag in %q", ref);
    out.Tag = std::string(tag);
    name = name.substr(0, colon);
  }
  std::string repository;
  std::size_t first = name.find('/');
  if (first != std::string_view::npos) {
    std::string_view head = name.substr(0, first);
    // The first segment is a registry host only if it holds "." or ":" or is exactly "localhost";
    // "acme/agent" stays a namespace on the default registry.
    if (head.find_first_of(".:") != std::string_view::npos || head == "localhost") {
      out.Registry = common::ToLower(head);
      repository = std::string(name.substr(first + 1));
    }
  }
  if (out.Registry.empty()) {
    out.Registry = std::string(kDefaultRegistry);
    repository = std::string(name);
  }
  out.Registry = canonicalRegistry(out.Registry);
  // Runs after canonicalRegistry, so "nginx", "docker.io/nginx" and "index.docker.io/nginx" all
  // become "library/nginx".
  if (out.Registry == kDefaultRegistry && !repository.empty() && repository.find('/') == std::string::npos) {
    repository = "library/" + repository;
  }
  if (repository.empty() || repository.front() == '/' || repository.back() == '/' ||
      common::Contains(repository, "//")) {
    return common::Errorf("invalid repository in %q", ref);
  }
  // Repository case is refused rather than folded; only the registry host was lowered.
  if (common::ToLower(repository) != repository) return common::Errorf("repository must be lowercase in %q", ref);
  out.Repository = std::move(repository);
  return out;
}

// Only the host part is lowered and canonicalised; the path keeps its case and gets no "library/",
// and an entry of "" or "/" gives "".
std::string normaliseRegistryPrefix(std::string_view entry) {
  std::string_view s = common::TrimWhiteSpace(entry);
  if (!s.empty() && s.back() == '/') s.remove_suffix(1);
  std::size_t slash = s.find('/');
  std::string host = canonicalRegistry(common::ToLower(s.substr(0, slash)));
  if (slash == std::string_view::npos) return host;
  return host + "/" + std::string(s.substr(slash + 1));
}

bool validSHA256Digest(std::string_view digest) {
  if (!digest.starts_with("sha256:") || digest.size() != 7 + 64) return false;
  for (char c : digest.substr(7)) {
    if (!common::IsDigit(c) && !(c >= 'a' && c <= 'f')) return false;
  }
  return true;
}

}  // namespace sovereignty
