// AgentRevocation: withdraws sessions or agents.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "v1alpha1/meta_types.h"

namespace v1alpha1 {

using RevocationAction = std::string;

// What a revocation applies to.
struct RevocationMatch {
  // Each match list is optional, so a list that was left out stays distinct from one that was
  // given empty.
  std::optional<std::vector<std::string>> Sessions;
  std::optional<std::vector<std::string>> Agents;
  std::optional<std::vector<std::string>> Users;
  std::optional<std::vector<std::string>> JTIs;
  // All is a plain bool defaulting to false, so matching every session takes an explicit true.
  bool All = false;

  // Fields passes each member to the visitor v with its document key, a flag and a description, in
  // declaration order; because S is a template parameter, one definition serves both const and
  // mutable objects.
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("sessions", s.Sessions, kOmitEmpty, "Names of the sessions revoked.");
    v("agents", s.Agents, kOmitEmpty, "Names of the agents whose sessions are revoked.");
    v("users", s.Users, kOmitEmpty, "Users whose sessions are revoked.");
    v("jtis", s.JTIs, kOmitEmpty, "Token identifiers (jti claims) revoked.");
    v("all", s.All, kOmitEmpty, "Whether every session is revoked.");
  }
};

// The desired state of a revocation.
struct AgentRevocationSpec {
  // Match is the only member of the spec visited with kNone instead of kOmitEmpty.
  RevocationMatch Match;
  // RevocationAction is a plain string alias, so no set of allowed values is enforced by the type.
  RevocationAction Action;
  std::string Reason;
  // Left absent, ExpiresAt means the revocation never lapses.
  std::optional<v1alpha1::Time> ExpiresAt;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("match", s.Match, kNone, "What the revocation applies to.");
    v("action", s.Action, kOmitEmpty, "What happens to what matches.");
    v("reason", s.Reason, kOmitEmpty, "Why, for people and the audit record.");
    v("expiresAt", s.ExpiresAt, kOmitEmpty, "When the revocation lapses; left out: never.");
  }
};

// The observed state of a revocation.
struct AgentRevocationStatus {
  std::optional<std::vector<Condition>> Conditions;
  std::int32_t RevokedSessions = 0;
  std::int64_t ObservedGeneration = 0;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("conditions", s.Conditions, kOmitEmpty, "The latest observations of the object's state.");
    v("revokedSessions", s.RevokedSessions, kOmitEmpty, "Number of sessions revoked.");
    v("observedGeneration", s.ObservedGeneration, kOmitEmpty,
      "The metadata.generation that the status was set from.");
  }
};

// Withdraws sessions or agents.
using AgentRevocation = Object<AgentRevocationSpec, AgentRevocationStatus>;
using AgentRevocationList = ObjectList<AgentRevocation>;

// The traits make the kind namespaced with the short name arev, and its zero-length Columns array
// declares no printer columns.
template <>
struct Resource<AgentRevocation> {
  static constexpr ResourceScope Scope = ResourceScope::kNamespaced;
  static constexpr std::string_view Description = "Withdraws sessions or agents.";
  static constexpr std::array<std::string_view, 1> ShortNames{"arev"};
  static constexpr std::array<PrinterColumn, 0> Columns{};
};

}  // namespace v1alpha1

TOLVIN_V1ALPHA1_KIND_CODEC(extern, AgentRevocation)
