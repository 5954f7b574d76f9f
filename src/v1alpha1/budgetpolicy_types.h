// BudgetPolicy: spending limits by namespace and user.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "v1alpha1/meta_types.h"

namespace v1alpha1 {

using BudgetExceedAction = std::string;

// Spending limits of one namespace or user.
struct BudgetLimits {
  // Each limit is an optional Quantity, so a limit that was not given stays distinct from a limit
  // of zero.
  std::optional<Quantity> PerSessionUSD;
  std::optional<Quantity> PerDayUSD;
  std::optional<Quantity> PerMonthUSD;
  // Currency is a separate code string, such as EUR, and holds no amount itself.
  std::string Currency;
  // MaxConcurrentSessions is optional, so an absent cap differs from a cap of 0.
  std::optional<std::int32_t> MaxConcurrentSessions;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("perSessionUSD", s.PerSessionUSD, kOmitEmpty, "Spending limit per session.");
    v("perDayUSD", s.PerDayUSD, kOmitEmpty, "Spending limit per day.");
    v("perMonthUSD", s.PerMonthUSD, kOmitEmpty, "Spending limit per month.");
    v("currency", s.Currency, kOmitEmpty, "Currency code of the spending, such as EUR.");
    v("maxConcurrentSessions", s.MaxConcurrentSessions, kOmitEmpty, "Most sessions at one time.");
  }
};

// The desired state of a budget policy.
struct BudgetPolicySpec {
  // Both maps are std::map keyed by namespace name or by user, so entries are ordered by key and
  // each key holds one BudgetLimits.
  std::optional<std::map<std::string, BudgetLimits>> Namespaces;
  std::optional<std::map<std::string, BudgetLimits>> Users;
  // BudgetExceedAction is a plain string alias, so the type itself enforces no set of allowed
  // actions.
  BudgetExceedAction OnExceed;
  // Each entry is a percentage of a limit: 80 against a PerDayUSD of 50 stands for 40.
  std::optional<std::vector<std::int32_t>> AlertAtPercent;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("namespaces", s.Namespaces, kOmitEmpty, "Limits by namespace name.");
    v("users", s.Users, kOmitEmpty, "Limits by user.");
    v("onExceed", s.OnExceed, kOmitEmpty, "What happens when a limit is reached.");
    v("alertAtPercent", s.AlertAtPercent, kOmitEmpty, "Shares of a limit, in percent, at which an alert is raised.");
  }
};

// The observed state of a budget policy.
struct BudgetPolicyStatus {
  std::optional<std::vector<Condition>> Conditions;
  // ObservedGeneration is 64-bit and starts at 0.
  std::int64_t ObservedGeneration = 0;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("conditions", s.Conditions, kOmitEmpty, "The latest observations of the object's state.");
    v("observedGeneration", s.ObservedGeneration, kOmitEmpty,
      "The metadata.generation that the status was set from.");
  }
};

// Spending limits by namespace and user.
using BudgetPolicy = Object<BudgetPolicySpec, BudgetPolicyStatus>;
using BudgetPolicyList = ObjectList<BudgetPolicy>;

// Cluster-wide: its limits are keyed by namespace, so one object spans many.
template <>
struct Resource<BudgetPolicy> {
  static constexpr ResourceScope Scope = ResourceScope::kCluster;
  static constexpr std::string_view Description = "Spending limits by namespace and user.";
  static constexpr std::array<std::string_view, 1> ShortNames{"budget"};
  static constexpr std::array<PrinterColumn, 0> Columns{};
};

}  // namespace v1alpha1

TOLVIN_V1ALPHA1_KIND_CODEC(extern, BudgetPolicy)
