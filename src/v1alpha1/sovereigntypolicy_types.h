// SovereigntyPolicy: the data-sovereignty rules that agents must satisfy.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "v1alpha1/meta_types.h"
#include "v1alpha1/trusttier_types.h"

namespace v1alpha1 {

// Who holds the keys of sealed data. Any text: the platform's modes (such as
// customer-managed) are not the short forms of a policy document's
// keyCustody, and the tool gives them no meaning.
using KeyCustody = std::string;
// What telemetry may leave the jurisdiction. Any text: the tool gives it no
// meaning.
using TelemetryMode = std::string;
// Whether violations block ("enforce") or are only reported ("audit").
using EnforcementMode = std::string;
// The enforcement modes; the policy reading takes no other word, and empty
// counts as enforce.
inline constexpr std::array<std::string_view, 2> kEnforcementModes{"enforce", "audit"};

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
    v("jurisdiction", s.Jurisdiction, kOmitEmpty, "The policy's own jurisdiction code.");
    v("allowedJurisdictions", s.AllowedJurisdictions, kOmitEmpty,
      "Jurisdiction codes in which tiers may run. Left out: no restriction; empty: none allowed.");
    v("allowedRegistries", s.AllowedRegistries, kOmitEmpty,
      "Registries from which agent images may come. Left out: no restriction; empty: none allowed.");
    v("allowedEgressHosts", s.AllowedEgressHosts, kOmitEmpty,
      "Hosts or host patterns that agents may reach. Left out: no restriction; empty: none allowed.");
    v("allowedEgressCIDRs", s.AllowedEgressCIDRs, kOmitEmpty,
      "Address ranges in CIDR notation that agents may reach. Left out: no restriction; empty: none allowed.");
    v("requireAttestationFor", s.RequireAttestationFor, kOmitEmpty,
      Doc("Isolation classes whose trust tiers must attest their workloads.").OneOf(kIsolationLevels));
    v("keyCustody", s.KeyCustody, kOmitEmpty, "Key custody mode: who holds the keys of sealed data.");
    v("telemetry", s.Telemetry, kOmitEmpty, "Telemetry mode: what telemetry may leave the jurisdiction.");
    v("auditRetentionDays", s.AuditRetentionDays, kOmitEmpty,
      Doc("Days for which audit records are retained.").AtLeast(0));
    v("enforcement", s.Enforcement, kOmitEmpty,
      Doc("Whether violations block (enforce) or are only reported (audit); left out: enforce.")
          .OneOf(kEnforcementModes));
  }
};

// The observed state of a sovereignty policy.
struct SovereigntyPolicyStatus {
  std::int32_t Violations = 0;
  std::optional<Time> LastEvaluated;
  std::optional<std::vector<Condition>> Conditions;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("violations", s.Violations, kOmitEmpty, "Number of violations found.");
    v("lastEvaluated", s.LastEvaluated, kOmitEmpty, "When the policy was last evaluated.");
    v("conditions", s.Conditions, kOmitEmpty, "The latest observations of the object's state.");
  }
};

// A data-sovereignty policy.
using SovereigntyPolicy = Object<SovereigntyPolicySpec, SovereigntyPolicyStatus>;
using SovereigntyPolicyList = ObjectList<SovereigntyPolicy>;

// In a namespace: a policy governs the agents beside it, which name it by
// name alone (spec.policyRef).
template <>
struct Resource<SovereigntyPolicy> {
  static constexpr ResourceScope Scope = ResourceScope::kNamespaced;
  static constexpr std::string_view Description = "The data-sovereignty rules that agents must satisfy.";
  static constexpr std::array<std::string_view, 1> ShortNames{"sovpol"};
  static constexpr std::array<PrinterColumn, 2> Columns{{
      PrinterColumn{"Enforcement", "string", ".spec.enforcement",
                    "Whether violations block (enforce) or are only reported (audit)."},
      PrinterColumn{"Jurisdiction", "string", ".spec.jurisdiction", ""},
  }};
};

}  // namespace v1alpha1

TOLVIN_V1ALPHA1_KIND_CODEC(extern, SovereigntyPolicy)
