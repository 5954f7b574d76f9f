// The sovereignty policy document: its records, decoding and validation,
// and the jurisdiction rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "common/json_decode.h"

namespace sovereignty {

// "enforce" or "audit"; empty counts as "enforce".
using Enforcement = std::string;

struct KeyCustody {
  std::string Mode;
  std::string SigningKeyURI;
  std::string AuditKeyURI;

  // The object form; the member also has a short string form (policy.cc).
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("mode", s.Mode);
    v("signingKeyURI", s.SigningKeyURI);
    v("auditKeyURI", s.AuditKeyURI);
  }
};

struct Telemetry {
  bool Enabled = false;
  std::vector<std::string> Endpoints;

  // The object form; the member also has the short string form "off".
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("enabled", s.Enabled);
    v("endpoints", s.Endpoints);
  }
};

// "keyCustody" and "telemetry" also take a short string form.
common::Error DecodeJSON(common::json::Decoder& d, const common::json::Value& v, KeyCustody* out);
common::Error DecodeJSON(common::json::Decoder& d, const common::json::Value& v, Telemetry* out);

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

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("jurisdiction", s.Jurisdiction);
    v("allowedJurisdictions", s.AllowedJurisdictions);
    v("allowedRegistries", s.AllowedRegistries);
    v("requireDigest", s.RequireDigest);
    v("allowedEgressHosts", s.AllowedEgressHosts);
    v("allowedEgressCIDRs", s.AllowedEgressCIDRs);
    v("requireTLSExternal", s.RequireTLSExternal);
    v("requireAttestationFor", s.RequireAttestationFor);
    v("keyCustody", s.KeyCustody);
    v("telemetry", s.Telemetry);
    v("auditRetentionDays", s.AuditRetentionDays);
    v("enforcement", s.Enforcement);
  }
};

// Reading and validation (policy_load.cc). A check that runs many items
// against one policy indexes it once (index.h).
// Decodes and validates one policy document (bare, or wrapped under "spec").
common::Result<Policy> ParsePolicy(std::string_view bytes);
// The same for a document already read into a JSON value.
common::Result<Policy> ParsePolicy(const common::json::Value& doc);
// Reads the whole file and parses it; a read failure is returned unchanged.
// A file larger than common::fs::kMaxDocumentFile is refused.
common::Result<Policy> LoadPolicy(const std::string& path);

// Whether `allowed` admits `declared` (equal, or a sub-jurisdiction).
bool JurisdictionAllows(std::string_view allowed, std::string_view declared);
bool JurisdictionAllowed(const std::vector<std::string>& allowed, std::string_view declared);

// Enforcement of a policy that may be missing: "enforce" when there is none.
sovereignty::Enforcement EffectiveEnforcement(const Policy* policy);
// Validate of a policy that may be missing: "sovereignty: nil policy" when there is none.
common::Error Validate(const Policy* policy);

}  // namespace sovereignty
