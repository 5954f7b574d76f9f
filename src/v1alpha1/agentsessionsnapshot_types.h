// AgentSessionSnapshot: a snapshot of a session.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "v1alpha1/meta_types.h"

namespace v1alpha1 {

using SnapshotPhase = std::string;

// The desired state of a snapshot.
struct AgentSessionSnapshotSpec {
  // SessionRef is the only member visited with kRequired; Strategy and VolumeSnapshotClassName
  // stay empty strings when not given.
  std::string SessionRef;
  std::string Strategy;
  std::string VolumeSnapshotClassName;

  // The visitor gets the document keys in declaration order, so the C++ names never reach
  // documents.
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("sessionRef", s.SessionRef, kRequired, "Name of the AgentSession.");
    v("strategy", s.Strategy, kOmitEmpty, "How the snapshot is taken.");
    v("volumeSnapshotClassName", s.VolumeSnapshotClassName, kOmitEmpty, "Snapshot class of the volume snapshot.");
  }
};

// The observed state of a snapshot.
struct AgentSessionSnapshotStatus {
  // SnapshotPhase is a plain string alias with no fixed set of values.
  SnapshotPhase Phase;
  std::optional<std::vector<Condition>> Conditions;
  std::string VolumeSnapshotName;
  std::optional<v1alpha1::Time> CompletedAt;
  // Size and CompletedAt are optional and stay absent until set.
  std::optional<Quantity> Size;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("phase", s.Phase, kOmitEmpty, "Phase of the snapshot.");
    v("conditions", s.Conditions, kOmitEmpty, "The latest observations of the object's state.");
    v("volumeSnapshotName", s.VolumeSnapshotName, kOmitEmpty, "Name of the volume snapshot taken.");
    v("completedAt", s.CompletedAt, kOmitEmpty, "When the snapshot was complete.");
    v("size", s.Size, kOmitEmpty, "Size of the snapshot.");
  }
};

// A snapshot of a session.
using AgentSessionSnapshot = Object<AgentSessionSnapshotSpec, AgentSessionSnapshotStatus>;
using AgentSessionSnapshotList = ObjectList<AgentSessionSnapshot>;

// The traits make the kind namespaced with the short name asnap, and the empty Columns array
// declares no printer columns.
template <>
struct Resource<AgentSessionSnapshot> {
  static constexpr ResourceScope Scope = ResourceScope::kNamespaced;
  static constexpr std::string_view Description = "A snapshot of a session.";
  static constexpr std::array<std::string_view, 1> ShortNames{"asnap"};
  static constexpr std::array<PrinterColumn, 0> Columns{};
};

}  // namespace v1alpha1

TOLVIN_V1ALPHA1_KIND_CODEC(extern, AgentSessionSnapshot)
