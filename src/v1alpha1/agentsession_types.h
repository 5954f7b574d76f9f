// AgentSession: one user's session with an agent.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "v1alpha1/meta_types.h"
#include "v1alpha1/shared_types.h"

namespace v1alpha1 {

using SessionPhase = std::string;

// Starts a session from another session or a snapshot.
struct SessionFork {
  std::string FromSession;
  std::string FromSnapshot;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("fromSession", s.FromSession, kOmitEmpty);
    v("fromSnapshot", s.FromSnapshot, kOmitEmpty);
  }
};

// The task a session starts with.
struct SessionInput {
  std::string Task;
  std::optional<LocalObjectReference> ConfigMapRef;
  std::optional<std::vector<EnvVar>> Env;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("task", s.Task, kOmitEmpty);
    v("configMapRef", s.ConfigMapRef, kOmitEmpty);
    v("env", s.Env, kOmitEmpty);
  }
};

// The desired state of a session.
struct AgentSessionSpec {
  std::string AgentRef;
  std::string User;
  std::optional<std::vector<std::string>> Scopes;
  std::optional<Duration> TTL;
  bool Suspend = false;
  std::optional<SessionFork> Fork;
  std::optional<SessionInput> Input;
  std::optional<std::vector<std::string>> UserGroups;
  std::optional<SecretKeyRef> UserAssertionRef;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("agentRef", s.AgentRef, kRequired);
    v("user", s.User, kRequired);
    v("scopes", s.Scopes, kOmitEmpty);
    v("ttl", s.TTL, kOmitEmpty);
    v("suspend", s.Suspend, kOmitEmpty);
    v("fork", s.Fork, kOmitEmpty);
    v("input", s.Input, kOmitEmpty);
    v("userGroups", s.UserGroups, kOmitEmpty);
    v("userAssertionRef", s.UserAssertionRef, kOmitEmpty);
  }
};

// The observed state of a session.
struct AgentSessionStatus {
  SessionPhase Phase;
  std::optional<std::vector<Condition>> Conditions;
  std::optional<v1alpha1::Time> StartTime;
  std::optional<v1alpha1::Time> ExpiresAt;
  std::string PodName;
  std::string Endpoint;
  std::int64_t ObservedGeneration = 0;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("phase", s.Phase, kOmitEmpty);
    v("conditions", s.Conditions, kOmitEmpty, "The latest observations of the object's state.");
    v("startTime", s.StartTime, kOmitEmpty);
    v("expiresAt", s.ExpiresAt, kOmitEmpty);
    v("podName", s.PodName, kOmitEmpty);
    v("endpoint", s.Endpoint, kOmitEmpty);
    v("observedGeneration", s.ObservedGeneration, kOmitEmpty,
      "The metadata.generation that the status was set from.");
  }
};

// One user's session with an agent.
using AgentSession = Object<AgentSessionSpec, AgentSessionStatus>;
using AgentSessionList = ObjectList<AgentSession>;

template <>
struct Resource<AgentSession> {
  static constexpr std::string_view Kind = "AgentSession";
  static constexpr ResourceScope Scope = ResourceScope::kNamespaced;
  static constexpr std::string_view Description = "One user's session with an agent.";
  static constexpr std::array<PrinterColumn, 3> Columns{{
      PrinterColumn{"Agent", "string", ".spec.agentRef", ""},
      PrinterColumn{"User", "string", ".spec.user", ""},
      PrinterColumn{"Phase", "string", ".status.phase", ""},
  }};
};

}  // namespace v1alpha1

TOLVIN_V1ALPHA1_KIND_CODEC(extern, AgentSession)
