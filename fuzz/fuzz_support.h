// Shared pieces of the fuzz targets: the property check that stops a run,
// and the fixed policy and agent the checks are run against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/json_write.h"

// Stops the run, naming the broken property, so that libFuzzer keeps the
// input and the corpus replay fails.
#define FUZZ_CHECK(cond)                                                                  \
  do {                                                                                    \
    if (!(cond)) {                                                                        \
      std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)

namespace fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Cuts `text` at every `sep`; the pieces keep everything else.
inline std::vector<std::string> Split(std::string_view text, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(sep, start);
    out.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// The readers keep the bytes of a string as they stand, invalid UTF-8
// included, and the writer puts \ufffd in the place of invalid bytes. A text
// written from such a string therefore reads back as U+FFFD and is written
// differently once more (as the character itself); only from then on does it
// stay the same. Whether `written` may be such a text:
inline bool WriterReplacedBytes(std::string_view written) { return written.find("\\ufffd") != std::string_view::npos; }

// Checks that `write(read(text))` gives `text` back, where `text` was written
// by `write`: exactly, or after one more round when the writer replaced
// invalid bytes. `read` returns false when the text does not read.
template <class Read, class Write>
void CheckRewrite(const std::string& text, Read read, Write write) {
  auto value = read(text);
  FUZZ_CHECK(value.has_value());
  std::string again = write(*value);
  if (again == text) return;
  FUZZ_CHECK(WriterReplacedBytes(text));
  auto next = read(again);
  FUZZ_CHECK(next.has_value());
  FUZZ_CHECK(write(*next) == again);
}

// One JSON value and nothing but white space after it, as a tree.
inline std::optional<common::json::Value> ReadJSON(const std::string& text) {
  common::json::Value v;
  if (common::json::Parse(text, common::json::Trailing::kWhiteSpaceOnly, &v)) return std::nullopt;
  return v;
}
inline std::string WriteJSON(const common::json::Value& v) { return common::json::Compact(v); }

// A policy that restricts every list, so that the checks take their longer
// paths.
inline constexpr std::string_view kStrictPolicy = R"({
  "jurisdiction": "EU",
  "allowedJurisdictions": ["EU", "CH"],
  "allowedRegistries": ["registry.eu.example.com", "ghcr.io/example-org", "docker.io/library"],
  "requireDigest": true,
  "allowedEgressHosts": ["llm.eu.example.com", "*.tools.eu.example.com", "*.svc.cluster.local", "api-*.example.org"],
  "allowedEgressCIDRs": ["10.0.0.0/8", "192.168.0.0/16", "fd00::/8"],
  "requireTLSExternal": true,
  "requireAttestationFor": ["confidential"],
  "enforcement": "enforce"
})";

// An agent whose every field is set, for checks of a fuzzed policy.
inline constexpr std::string_view kSampleAgent = R"({
  "image": "registry.eu.example.com/agents/support@sha256:3b5a1f0c9e8d7c6b5a4f3e2d1c0b9a8f7e6d5c4b3a2f1e0d9c8b7a6f5e4d3c2b",
  "modelEndpoint": "https://llm.eu.example.com/v1",
  "modelFallbacks": ["http://llm-fallback.inference.svc.cluster.local:8080/v1", "http://10.1.2.3/v1"],
  "toolURLs": ["https://search.tools.eu.example.com/mcp", "https://user:pw@[fd00::1]:8443/x"],
  "tierJurisdiction": "EU-DE",
  "tierIsolation": "confidential",
  "tierAttestationRequired": false
})";

}  // namespace fuzz
