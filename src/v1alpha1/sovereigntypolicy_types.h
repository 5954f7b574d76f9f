// SovereigntyPolicy: the data-sovereignty rules that agents must satisfy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "v1alpha1/meta_types.h"
#include "v1alpha1/trusttier_types.h"

namespace v1alpha1 {

// Who holds the keys of sealed data.
using KeyCustody = std::string;
// What telemetry may leave the jurisdiction.
using TelemetryMode = std::string;
// Whether violations block ("enforce") or are only reported ("audit").
using EnforcementMode = std::string;

// The desired state of a sovereignty policy. A list left out means no
// restriction; a list given empty allows nothing.
struct SovereigntyPolicySpec {
  std::string Jurisdiction;
  std::optional<std::vector<std::string>> AllowedJurisdictions;
  std::optional<std::vector<std::string>> AllowedRegistries;
  std::optional<std::vector<std::string>> AllowedEgressHosts;
  std::optional<std::vector<std::string>> AllowedEgressCIDRs;
  std::optional<std::vector<IsolationLevel>> RequireAttestationFor;
  v1alpha1::KeyCustody KeyCustody;
  TelemetryMode Telemetry;
  std::int32_t AuditRetentionDays = 0;
  EnforcementMode Enforcement;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("jurisdiction", s.Jurisdiction, kOmitEmpty);
    v("allowedJurisdictions", s.AllowedJurisdictions, kOmitEmpty);
    v("allowedRegistries", s.AllowedRegistries, kOmitEmpty);
    v("allowedEgressHosts", s.AllowedEgressHosts, kOmitEmpty);
    v("allowedEgressCIDRs", s.AllowedEgressCIDRs, kOmitEmpty);
    v("requireAttestationFor", s.RequireAttestationFor, kOmitEmpty);
    v("keyCustody", s.KeyCustody, kOmitEmpty);
    v("telemetry", s.Telemetry, kOmitEmpty);
    v("auditRetentionDays", s.AuditRetentionDays, kOmitEmpty);
    v("enforcement", s.Enforcement, kOmitEmpty);
  }
};

// The observed state of a sovereignty policy.
struct SovereigntyPolicyStatus {
  std::int32_t Violations = 0;
  std::optional<Time> LastEvaluated;
  std::optional<std::vector<Condition>> Conditions;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("violations", s.Violations, kOmitEmpty);
    v("lastEvaluated", s.LastEvaluated, kOmitEmpty);
    v("conditions", s.Conditions, kOmitEmpty);
  }
};

// A data-sovereignty policy.
using SovereigntyPolicy = Object<SovereigntyPolicySpec, SovereigntyPolicyStatus>;
using SovereigntyPolicyList = ObjectList<SovereigntyPolicy>;

}  // namespace v1alpha1

TOLVIN_V1ALPHA1_KIND_CODEC(extern, SovereigntyPolicy)
