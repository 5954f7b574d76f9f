// The fixed policy and agent that the targets check fuzzed input against.
#pragma once

#include <string_view>

#include "common/json_decode.h"
#include "fuzz_support.h"
#include "sovereignty/agent.h"
#include "sovereignty/policy.h"

namespace fuzz {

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

inline const sovereignty::Policy& StrictPolicy() {
  static const sovereignty::Policy policy = [] {
    common::Result<sovereignty::Policy> p = sovereignty::ParsePolicy(kStrictPolicy);
    FUZZ_CHECK(p.ok());
    return p.value;
  }();
  return policy;
}

inline const sovereignty::AgentSpecLite& SampleAgent() {
  static const sovereignty::AgentSpecLite agent = [] {
    sovereignty::AgentSpecLite a;
    FUZZ_CHECK(!common::json::ReadText(kSampleAgent, &a, {.strict = true}));
    return a;
  }();
  return agent;
}

}  // namespace fuzz
