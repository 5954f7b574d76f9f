// MemoryStore: a memory store for the agents it lists.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "v1alpha1/meta_types.h"
#include "v1alpha1/shared_types.h"

namespace v1alpha1 {

// Where a memory store keeps its entries.
struct MemoryBackend {
  std::string Type;
  std::string Endpoint;
  std::optional<SecretKeyRef> CredentialsSecretRef;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    // The only key of the backend flagged kNone, not kOmitEmpty.
    v("type", s.Type, kNone, "Kind of storage.");
    v("endpoint", s.Endpoint, kOmitEmpty, "URL of the storage service.");
    v("credentialsSecretRef", s.CredentialsSecretRef, kOmitEmpty, "Where the storage credentials are stored.");
  }
};

// The desired state of a memory store.
struct MemoryStoreSpec {
  // Held as an optional so that an empty list stays distinct from an absent one, even though the
  // key is flagged kRequired.
  std::optional<std::vector<std::string>> Agents;
  std::string Jurisdiction;
  std::optional<MemoryBackend> Backend;
  // Limits and TTL start at zero in a record built by default.
  std::int32_t TTLDays = 0;
  std::string DLPProfile;
  std::int64_t MaxValueBytes = 0;
  std::int32_t MaxEntriesPerUser = 0;
  // Starts false in a record built by default.
  bool AllowUnverifiedPrincipal = false;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("agents", s.Agents, kRequired, "Names of the agents that use the store.");
    // The second key of the spec flagged kRequired, beside agents.
    v("jurisdiction", s.Jurisdiction, kRequired, "Jurisdiction code where the entries are kept.");
    v("backend", s.Backend, kOmitEmpty, "Where the store keeps its entries.");
    v("ttlDays", s.TTLDays, kOmitEmpty, "Days an entry is kept.");
    v("dlpProfile", s.DLPProfile, kOmitEmpty, "Data-loss-prevention profile name.");
    v("maxValueBytes", s.MaxValueBytes, kOmitEmpty, "Largest value, in bytes.");
    v("maxEntriesPerUser", s.MaxEntriesPerUser, kOmitEmpty, "Most entries per user.");
    v("allowUnverifiedPrincipal", s.AllowUnverifiedPrincipal, kOmitEmpty,
      "Whether callers whose identity is not verified may use the store.");
  }
};

// The observed state of a memory store.
struct MemoryStoreStatus {
  std::optional<std::vector<Condition>> Conditions;
  std::int64_t Entries = 0;
  std::int64_t ObservedGeneration = 0;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("conditions", s.Conditions, kOmitEmpty, "The latest observations of the object's state.");
    v("entries", s.Entries, kOmitEmpty, "Number of entries stored.");
    v("observedGeneration", s.ObservedGeneration, kOmitEmpty,
      "The metadata.generation that the status was set from.");
  }
};

// A memory store for the agents it lists.
using MemoryStore = Object<MemoryStoreSpec, MemoryStoreStatus>;
using MemoryStoreList = ObjectList<MemoryStore>;

// Sets how a cluster serves MemoryStore: in namespaces, with the short name mem. The Columns array
// has zero length, so no printer columns are declared.
template <>
struct Resource<MemoryStore> {
  static constexpr ResourceScope Scope = ResourceScope::kNamespaced;
  static constexpr std::string_view Description = "A memory store for the agents it lists.";
  static constexpr std::array<std::string_view, 1> ShortNames{"mem"};
  static constexpr std::array<PrinterColumn, 0> Columns{};
};

}  // namespace v1alpha1

// Declares the MemoryStore and MemoryStoreList reader and writer as extern instantiations, whose
// single definition is compiled in kinds.cc.
TOLVIN_V1ALPHA1_KIND_CODEC(extern, MemoryStore)
