// The sovereignty policy engine: the policy document, and the checks of
// endpoints, images and whole agents that yield findings and a report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/json_write.h"

namespace sovereignty {

// One finding of a check.
struct Violation {
  std::string Code;
  std::string Field;
  std::string Message;

  // "FIELD: MESSAGE", or MESSAGE alone when the field is empty.
  std::string String() const;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("code", s.Code);
    v("field", s.Field, common::json::kOmitEmpty);
    v("message", s.Message);
  }
};

// "enforce" or "audit"; empty counts as "enforce".
using Enforcement = std::string;

struct KeyCustody {
  std::string Mode;
  std::string SigningKeyURI;
  std::string AuditKeyURI;
};

struct Telemetry {
  bool Enabled = false;
  std::vector<std::string> Endpoints;
};

// The optional lists tell "not given" (nullopt: no restriction) from
// "given empty" (nothing allowed).
struct Policy {
  std::string Jurisdiction;
  std::optional<std::vector<std::string>> AllowedJurisdictions;
  std::optional<std::vector<std::string>> AllowedRegistries;
  bool RequireDigest = false;
  std::optional<std::vector<std::string>> AllowedEgressHosts;
  std::optional<std::vector<std::string>> AllowedEgressCIDRs;
  bool RequireTLSExternal = false;
  std::vector<std::string> RequireAttestationFor;
  sovereignty::KeyCustody KeyCustody;
  sovereignty::Telemetry Telemetry;
  std::int64_t AuditRetentionDays = 0;
  sovereignty::Enforcement Enforcement;

  // Every broken rule as one error (messages joined by line feeds).
  common::Error Validate() const;
  // True when neither egress list is given.
  bool EgressUnrestricted() const;
  // The jurisdiction codes that constrain a tier, and whether there is a constraint.
  std::pair<std::vector<std::string>, bool> JurisdictionConstraint() const;
  // Enforcement, or "enforce" when it is empty.
  sovereignty::Enforcement EffectiveEnforcement() const;
};

// Decodes and validates one policy document (bare, or wrapped under "spec").
common::Result<Policy> ParsePolicy(std::string_view bytes);
// Reads the whole file and parses it; a read failure is returned unchanged.
common::Result<Policy> LoadPolicy(const std::string& path);

// Checks one endpoint URL; every violation has the field "url".
std::vector<Violation> CheckEndpoint(const Policy& policy, std::string_view url);
// Checks one image reference; every violation has the field "image".
std::vector<Violation> CheckImage(const Policy& policy, std::string_view ref);

// The flat description of an agent.
struct AgentSpecLite {
  std::string Image;
  std::string ModelEndpoint;
  std::vector<std::string> ModelFallbacks;
  std::vector<std::string> ToolURLs;
  std::string TierJurisdiction;
  std::string TierIsolation;
  bool TierAttestationRequired = false;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("image", s.Image);
    v("modelEndpoint", s.ModelEndpoint);
    v("modelFallbacks", s.ModelFallbacks);
    v("toolURLs", s.ToolURLs);
    v("tierJurisdiction", s.TierJurisdiction);
    v("tierIsolation", s.TierIsolation);
    v("tierAttestationRequired", s.TierAttestationRequired);
  }
};

// The result of an agent check.
struct Report {
  bool Compliant = false;
  sovereignty::Enforcement Enforcement;
  std::vector<Violation> Violations;

  // Compliant, or Enforcement exactly "audit".
  bool Admit() const;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("compliant", s.Compliant);
    v("enforcement", s.Enforcement);
    v("violations", s.Violations, common::json::kOmitEmpty);
  }
};

Report CheckAgent(const Policy& policy, const AgentSpecLite& agent);

// Whether `allowed` admits `declared` (equal, or a sub-jurisdiction).
bool JurisdictionAllows(std::string_view allowed, std::string_view declared);
bool JurisdictionAllowed(const std::vector<std::string>& allowed, std::string_view declared);

}  // namespace sovereignty
