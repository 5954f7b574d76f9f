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
  // Both are plain strings, so a source that was not given is held as an empty string rather than
  // as an absent optional.
  std::string FromSession;
  std::string FromSnapshot;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("fromSession", s.FromSession, kOmitEmpty, "Name of the session to continue from.");
    v("fromSnapshot", s.FromSnapshot, kOmitEmpty, "Name of the snapshot to start from.");
  }
};

// The task a session starts with.
struct SessionInput {
  // The task can be given inline in Task or through ConfigMapRef; ConfigMapRef and Env are
  // optional and stay absent unless set.
  std::string Task;
  std::optional<LocalObjectReference> ConfigMapRef;
  std::optional<std::vector<EnvVar>> Env;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("task", s.Task, kOmitEmpty, "The task, as text.");
    v("configMapRef", s.ConfigMapRef, kOmitEmpty, "Config map that holds the task.");
    v("env", s.Env, kOmitEmpty, "Environment of the session.");
  }
};

// The desired state of a session.
struct AgentSessionSpec {
  // AgentRef and User are the only members visited with kRequired; as plain strings they start
  // empty in a default-constructed spec.
  std::string AgentRef;
  std::string User;
  std::optional<std::vector<std::string>> Scopes;
  // TTL is an optional Duration, written as text such as 1h.
  std::optional<Duration> TTL;
  bool Suspend = false;
  std::optional<SessionFork> Fork;
  std::optional<SessionInput> Input;
  std::optional<std::vector<std::string>> UserGroups;
  // UserAssertionRef points at a key of a secret rather than holding the assertion itself.
  std::optional<SecretKeyRef> UserAssertionRef;

  // Each document key comes from the first argument, not from the member name, so TTL is written
  // as "ttl" and UserAssertionRef as "userAssertionRef".
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("agentRef", s.AgentRef, kRequired, "Name of the Agent.");
    v("user", s.User, kRequired, "The user the session belongs to.");
    v("scopes", s.Scopes, kOmitEmpty, "Permission scopes of the session.");
    v("ttl", s.TTL, kOmitEmpty, "Lifetime of the session, a duration such as 1h.");
    v("suspend", s.Suspend, kOmitEmpty, "Whether the session is paused.");
    v("fork", s.Fork, kOmitEmpty, "Starts the session from another session or a snapshot.");
    v("input", s.Input, kOmitEmpty, "The task the session starts with.");
    v("userGroups", s.UserGroups, kOmitEmpty, "Groups of the user.");
    v("userAssertionRef", s.UserAssertionRef, kOmitEmpty, "Where a signed assertion of the user's identity is stored.");
  }
};

// The observed state of a session.
struct AgentSessionStatus {
  // SessionPhase is a plain string alias, so any phase text can be stored; the Phase printer
  // column reads it from .status.phase.
  SessionPhase Phase;
  std::optional<std::vector<Condition>> Conditions;
  std::optional<v1alpha1::Time> StartTime;
  std::optional<v1alpha1::Time> ExpiresAt;
  std::string PodName;
  std::string Endpoint;
  // ObservedGeneration starts at 0, the value it holds until a status is written from a
  // generation.
  std::int64_t ObservedGeneration = 0;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("phase", s.Phase, kOmitEmpty, "Phase of the session's life.");
    v("conditions", s.Conditions, kOmitEmpty, "The latest observations of the object's state.");
    v("startTime", s.StartTime, kOmitEmpty, "When the session started.");
    v("expiresAt", s.ExpiresAt, kOmitEmpty, "When the session ends.");
    v("podName", s.PodName, kOmitEmpty, "Pod that runs the session.");
    v("endpoint", s.Endpoint, kOmitEmpty, "URL at which the session is reached.");
    v("observedGeneration", s.ObservedGeneration, kOmitEmpty,
      "The metadata.generation that the status was set from.");
  }
};

// One user's session with an agent.
using AgentSession = Object<AgentSessionSpec, AgentSessionStatus>;
using AgentSessionList = ObjectList<AgentSession>;

// The column paths repeat the keys "agentRef", "user" and "phase" from the Fields lists, so
// renaming one of those keys means changing its path here too.
template <>
struct Resource<AgentSession> {
  static constexpr ResourceScope Scope = ResourceScope::kNamespaced;
  static constexpr std::string_view Description = "One user's session with an agent.";
  static constexpr std::array<std::string_view, 1> ShortNames{"asess"};
  // The array length is part of the type, so a fourth column also needs the 3 raised to 4.
  static constexpr std::array<PrinterColumn, 3> Columns{{
      PrinterColumn{"Agent", "string", ".spec.agentRef", ""},
      PrinterColumn{"User", "string", ".spec.user", ""},
      PrinterColumn{"Phase", "string", ".status.phase", ""},
  }};
};

}  // namespace v1alpha1

TOLVIN_V1ALPHA1_KIND_CODEC(extern, AgentSession)
