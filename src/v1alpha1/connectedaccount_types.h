// ConnectedAccount: a user's account at an outside provider.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "v1alpha1/meta_types.h"

namespace v1alpha1 {

// The desired state of a connected account.
struct ConnectedAccountSpec {
  std::string User;
  std::string Provider;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("user", s.User, kRequired, "The user the account belongs to.");
    v("provider", s.Provider, kRequired, "The outside provider.");
  }
};

// The observed state of a connected account.
struct ConnectedAccountStatus {
  bool Connected = false;
  std::optional<v1alpha1::Time> LastRefreshed;
  std::optional<std::vector<Condition>> Conditions;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("connected", s.Connected, kOmitEmpty, "Whether the account is connected.");
    v("lastRefreshed", s.LastRefreshed, kOmitEmpty, "When the account's credentials were last refreshed.");
    v("conditions", s.Conditions, kOmitEmpty, "The latest observations of the object's state.");
  }
};

// A user's account at an outside provider.
using ConnectedAccount = Object<ConnectedAccountSpec, ConnectedAccountStatus>;
using ConnectedAccountList = ObjectList<ConnectedAccount>;

template <>
struct Resource<ConnectedAccount> {
  static constexpr ResourceScope Scope = ResourceScope::kNamespaced;
  static constexpr std::string_view Description = "A user's account at an outside provider.";
  static constexpr std::array<std::string_view, 1> ShortNames{"acct"};
  static constexpr std::array<PrinterColumn, 0> Columns{};
};

}  // namespace v1alpha1

TOLVIN_V1ALPHA1_KIND_CODEC(extern, ConnectedAccount)
