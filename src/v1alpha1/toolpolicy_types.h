// ToolPolicy: rules for agents' tool calls.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "v1alpha1/meta_types.h"

namespace v1alpha1 {

using DefaultAction = std::string;
using PolicyAction = std::string;
using ConditionOperator = std::string;
using SubstrateIsolation = std::string;
using SubstrateAttestation = std::string;
using PolicyEnforcement = std::string;

// A test on one argument of a tool call.
struct ArgMatch {
  std::string Path;
  ConditionOperator Operator;
  std::optional<std::vector<std::string>> Values;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("path", s.Path);
    v("operator", s.Operator);
    v("values", s.Values, kOmitEmpty);
  }
};

// A test on the context of a tool call.
struct RuleCondition {
  std::string Key;
  ConditionOperator Operator;
  std::optional<std::vector<std::string>> Values;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("key", s.Key);
    v("operator", s.Operator);
    v("values", s.Values, kOmitEmpty);
  }
};

// When a rule applies.
struct RuleSchedule {
  std::string Timezone;
  std::optional<std::vector<std::string>> Windows;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("timezone", s.Timezone, kOmitEmpty);
    v("windows", s.Windows, kOmitEmpty);
  }
};

// Human approval a call waits for.
struct RuleApproval {
  std::optional<std::vector<std::string>> Approvers;
  std::int32_t TimeoutSeconds = 0;
  std::string Channel;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("approvers", s.Approvers, kOmitEmpty);
    v("timeoutSeconds", s.TimeoutSeconds, kOmitEmpty);
    v("channel", s.Channel, kOmitEmpty);
  }
};

// What the calling agent must run on.
struct RuleSubstrate {
  SubstrateIsolation Isolation;
  SubstrateAttestation Attestation;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("isolation", s.Isolation, kOmitEmpty);
    v("attestation", s.Attestation, kOmitEmpty);
  }
};

// One rule for agents' tool calls.
struct ToolPolicyRule {
  std::string Name;
  std::optional<std::vector<std::string>> Servers;
  std::optional<std::vector<std::string>> Tools;
  PolicyAction Action;
  std::optional<std::vector<v1alpha1::ArgMatch>> ArgMatch;
  std::int32_t MaxCallsPerMinute = 0;
  std::string Reason;
  std::optional<std::vector<std::string>> Principals;
  std::optional<std::vector<std::string>> Scopes;
  std::optional<std::vector<RuleCondition>> When;
  std::optional<RuleSchedule> Schedule;
  std::optional<std::vector<std::string>> SessionTaints;
  std::optional<std::vector<std::string>> Sinks;
  std::optional<RuleApproval> Approval;
  std::optional<RuleSubstrate> Substrate;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("name", s.Name);
    v("servers", s.Servers, kOmitEmpty);
    v("tools", s.Tools, kOmitEmpty);
    v("action", s.Action);
    v("argMatch", s.ArgMatch, kOmitEmpty);
    v("maxCallsPerMinute", s.MaxCallsPerMinute, kOmitEmpty);
    v("reason", s.Reason, kOmitEmpty);
    v("principals", s.Principals, kOmitEmpty);
    v("scopes", s.Scopes, kOmitEmpty);
    v("when", s.When, kOmitEmpty);
    v("schedule", s.Schedule, kOmitEmpty);
    v("sessionTaints", s.SessionTaints, kOmitEmpty);
    v("sinks", s.Sinks, kOmitEmpty);
    v("approval", s.Approval, kOmitEmpty);
    v("substrate", s.Substrate, kOmitEmpty);
  }
};

// The desired state of a tool policy.
struct ToolPolicySpec {
  std::optional<std::vector<std::string>> Agents;
  v1alpha1::DefaultAction DefaultAction;
  std::optional<std::vector<ToolPolicyRule>> Rules;
  PolicyEnforcement Enforcement;
  bool DryRunFallback = false;
  std::optional<std::map<std::string, std::vector<std::string>>> ToolLabels;
  std::optional<std::map<std::string, std::string>> ToolPins;
  std::string Cedar;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("agents", s.Agents, kOmitEmpty);
    v("defaultAction", s.DefaultAction, kOmitEmpty);
    v("rules", s.Rules, kOmitEmpty);
    v("enforcement", s.Enforcement, kOmitEmpty);
    v("dryRunFallback", s.DryRunFallback, kOmitEmpty);
    v("toolLabels", s.ToolLabels, kOmitEmpty);
    v("toolPins", s.ToolPins, kOmitEmpty);
    v("cedar", s.Cedar, kOmitEmpty, "Policy text.");
  }
};

// The observed state of a tool policy.
struct ToolPolicyStatus {
  std::optional<std::vector<Condition>> Conditions;
  std::int32_t RuleCount = 0;
  std::int64_t ObservedGeneration = 0;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("conditions", s.Conditions, kOmitEmpty, "The latest observations of the object's state.");
    v("ruleCount", s.RuleCount, kOmitEmpty);
    v("observedGeneration", s.ObservedGeneration, kOmitEmpty,
      "The metadata.generation that the status was set from.");
  }
};

// Rules for agents' tool calls.
using ToolPolicy = Object<ToolPolicySpec, ToolPolicyStatus>;
using ToolPolicyList = ObjectList<ToolPolicy>;

template <>
struct Resource<ToolPolicy> {
  static constexpr std::string_view Kind = "ToolPolicy";
  static constexpr ResourceScope Scope = ResourceScope::kNamespaced;
  static constexpr std::string_view Description = "Rules for agents' tool calls.";
  static constexpr std::array<PrinterColumn, 0> Columns{};
};

}  // namespace v1alpha1

TOLVIN_V1ALPHA1_KIND_CODEC(extern, ToolPolicy)
