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
  // ConditionOperator is a plain std::string alias. Unlike the enforcement field in
  // SovereigntyPolicySpec, Fields gives no OneOf list here, so the schema does not limit the
  // operator words.
  ConditionOperator Operator;
  std::optional<std::vector<std::string>> Values;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    // Path and Operator carry kNone rather than kRequired or kOmitEmpty. Values is the only member
    // here that is optional.
    v("path", s.Path, kNone, "Path of the argument in the call.");
    v("operator", s.Operator, kNone, "How the argument is compared with the values.");
    v("values", s.Values, kOmitEmpty, "Values the argument is compared with.");
  }
};

// A test on the context of a tool call.
struct RuleCondition {
  std::string Key;
  ConditionOperator Operator;
  std::optional<std::vector<std::string>> Values;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("key", s.Key, kNone, "Key of the context value tested.");
    v("operator", s.Operator, kNone, "How the context value is compared with the values.");
    v("values", s.Values, kOmitEmpty, "Values the context value is compared with.");
  }
};

// When a rule applies.
struct RuleSchedule {
  // The time zone and the window strings are plain text. Their form is not checked in this header.
  std::string Timezone;
  std::optional<std::vector<std::string>> Windows;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("timezone", s.Timezone, kOmitEmpty, "Time zone of the windows, such as Europe/Berlin.");
    v("windows", s.Windows, kOmitEmpty, "Time windows in which the rule applies.");
  }
};

// Human approval a call waits for.
struct RuleApproval {
  std::optional<std::vector<std::string>> Approvers;
  // Defaults to 0. Unlike auditRetentionDays in the sovereignty policy, no AtLeast bound is
  // declared for it.
  std::int32_t TimeoutSeconds = 0;
  std::string Channel;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("approvers", s.Approvers, kOmitEmpty, "Who may approve.");
    v("timeoutSeconds", s.TimeoutSeconds, kOmitEmpty, "Seconds to wait for approval.");
    v("channel", s.Channel, kOmitEmpty, "Where approval is asked for.");
  }
};

// What the calling agent must run on.
struct RuleSubstrate {
  // Both members are plain string aliases with no allowed-word list, even though
  // requireAttestationFor in the sovereignty policy limits isolation classes with
  // kIsolationLevels.
  SubstrateIsolation Isolation;
  SubstrateAttestation Attestation;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("isolation", s.Isolation, kOmitEmpty, "Isolation class the calling agent must run in.");
    v("attestation", s.Attestation, kOmitEmpty, "Attestation the calling agent's runtime must have.");
  }
};

// One rule for agents' tool calls.
struct ToolPolicyRule {
  // Name and Action are the only members of a rule marked kNone. All the others are kOmitEmpty.
  std::string Name;
  std::optional<std::vector<std::string>> Servers;
  std::optional<std::vector<std::string>> Tools;
  PolicyAction Action;
  // The member has the same name as its type, so the type is written as v1alpha1::ArgMatch.
  // Without the qualifier, the name would refer to the member inside the class.
  std::optional<std::vector<v1alpha1::ArgMatch>> ArgMatch;
  // Defaults to 0, and no bound is declared for it in Fields.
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
    v("name", s.Name, kNone, "Name of the rule.");
    v("servers", s.Servers, kOmitEmpty, "Tool servers the rule applies to.");
    v("tools", s.Tools, kOmitEmpty, "Tools the rule applies to.");
    v("action", s.Action, kNone, "What happens to a call the rule matches.");
    v("argMatch", s.ArgMatch, kOmitEmpty, "Tests on the call's arguments.");
    v("maxCallsPerMinute", s.MaxCallsPerMinute, kOmitEmpty, "Call rate limit.");
    v("reason", s.Reason, kOmitEmpty, "Why, for people and the audit record.");
    v("principals", s.Principals, kOmitEmpty, "Callers the rule applies to.");
    v("scopes", s.Scopes, kOmitEmpty, "Scopes the rule applies to.");
    v("when", s.When, kOmitEmpty, "Tests on the call's context.");
    v("schedule", s.Schedule, kOmitEmpty, "When the rule applies.");
    v("sessionTaints", s.SessionTaints, kOmitEmpty, "Session taints the rule applies to.");
    v("sinks", s.Sinks, kOmitEmpty, "Data sinks the rule applies to.");
    v("approval", s.Approval, kOmitEmpty, "Human approval the call waits for.");
    v("substrate", s.Substrate, kOmitEmpty, "What the calling agent must run on.");
  }
};

// The desired state of a tool policy.
struct ToolPolicySpec {
  std::optional<std::vector<std::string>> Agents;
  // As with ArgMatch, the member shares its type's name, so the alias is qualified with
  // v1alpha1::.
  v1alpha1::DefaultAction DefaultAction;
  // Rules is kept as a vector because its order carries meaning, as the field description says.
  std::optional<std::vector<ToolPolicyRule>> Rules;
  PolicyEnforcement Enforcement;
  bool DryRunFallback = false;
  // ToolLabels maps a tool name to a list of labels. ToolPins maps a tool name to exactly one
  // digest string.
  std::optional<std::map<std::string, std::vector<std::string>>> ToolLabels;
  std::optional<std::map<std::string, std::string>> ToolPins;
  // The policy text is kept as a single string and is not parsed in this header.
  std::string Cedar;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("agents", s.Agents, kOmitEmpty, "Names of the agents the policy applies to.");
    v("defaultAction", s.DefaultAction, kOmitEmpty, "What happens to a call that no rule matches.");
    v("rules", s.Rules, kOmitEmpty, "The rules, in order.");
    v("enforcement", s.Enforcement, kOmitEmpty, "Whether the rules block calls or are only reported.");
    v("dryRunFallback", s.DryRunFallback, kOmitEmpty,
      "Whether calls are only reported while the policy cannot be evaluated.");
    v("toolLabels", s.ToolLabels, kOmitEmpty, "Labels of tools, by tool name.");
    v("toolPins", s.ToolPins, kOmitEmpty, "Pinned digests of the tools' descriptions, by tool name.");
    v("cedar", s.Cedar, kOmitEmpty, "Policy text.");
  }
};

// The observed state of a tool policy.
struct ToolPolicyStatus {
  std::optional<std::vector<Condition>> Conditions;
  // A plain int32 count, written with the status alongside the conditions and the generation.
  std::int32_t RuleCount = 0;
  std::int64_t ObservedGeneration = 0;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("conditions", s.Conditions, kOmitEmpty, "The latest observations of the object's state.");
    v("ruleCount", s.RuleCount, kOmitEmpty, "Number of rules.");
    v("observedGeneration", s.ObservedGeneration, kOmitEmpty,
      "The metadata.generation that the status was set from.");
  }
};

// Rules for agents' tool calls.
using ToolPolicy = Object<ToolPolicySpec, ToolPolicyStatus>;
using ToolPolicyList = ObjectList<ToolPolicy>;

// Tool policies are namespaced, have the short name "toolpol", and declare no extra printer
// columns.
template <>
struct Resource<ToolPolicy> {
  static constexpr ResourceScope Scope = ResourceScope::kNamespaced;
  static constexpr std::string_view Description = "Rules for agents' tool calls.";
  static constexpr std::array<std::string_view, 1> ShortNames{"toolpol"};
  static constexpr std::array<PrinterColumn, 0> Columns{};
};

}  // namespace v1alpha1

TOLVIN_V1ALPHA1_KIND_CODEC(extern, ToolPolicy)
