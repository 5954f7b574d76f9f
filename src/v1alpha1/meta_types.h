// The Kubernetes value forms that appear inside the platform's resources:
// quantities, durations, time stamps, object and list metadata, status
// conditions, container environment entries and resource requirements.
//
// Lists and maps are optional so that a list that is not given stays
// distinct from one given empty; each record describes its keys once with
// `Fields`, which drives both the JSON reader and the writer.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "common/json_decode.h"
#include "common/json_write.h"

namespace v1alpha1 {

using common::json::kNone;
using common::json::kOmitEmpty;
using common::json::kRequired;

// A resource amount such as "500m", "1.5Gi", "2" or "1e3". The text is kept
// as written (surrounding spaces removed); it is valid by the quantity
// grammar: an optional sign, digits with an optional fraction, and an
// optional suffix that is a binary SI unit (Ki Mi Gi Ti Pi Ei), a decimal SI
// unit (n u m k M G T P E) or a decimal exponent (e or E and a signed
// integer).
struct Quantity {
  std::string Text;

  // Parses `text`; fails when it does not follow the quantity grammar.
  static common::Result<Quantity> Parse(std::string_view text);
  // The text form; "0" for the zero value.
  std::string String() const { return Text.empty() ? "0" : Text; }
  bool IsZero() const { return Text.empty(); }

  friend bool operator==(const Quantity&, const Quantity&) = default;
};

// A JSON string or number holding a quantity; null leaves `out` unchanged.
common::Error DecodeJSON(common::json::Decoder& d, const common::json::Value& v, Quantity* out);
void WriteJSON(common::json::Writer& w, const Quantity& q);

// A span of time in nanoseconds, written as text such as "1h30m" or "250ms".
struct Duration {
  std::int64_t Nanoseconds = 0;

  // Parses a sequence of signed decimal numbers, each with a unit (ns, us,
  // µs, μs, ms, s, m, h), or the plain "0". A bare number has no unit and
  // fails.
  static common::Result<Duration> Parse(std::string_view text);
  // The canonical text form, for example "1h30m0s", "1.5s", "250ms", "0s".
  std::string String() const;

  friend bool operator==(const Duration&, const Duration&) = default;
};

// Only a JSON string holds a duration; a number, JSON or text, fails.
common::Error DecodeJSON(common::json::Decoder& d, const common::json::Value& v, Duration* out);
void WriteJSON(common::json::Writer& w, const Duration& d);

// A time stamp in the RFC 3339 form, such as "2024-05-01T12:00:00Z". The
// text is kept as read; the empty text is the zero time, written as null.
struct Time {
  std::string Text;

  static common::Result<Time> Parse(std::string_view text);
  bool IsZero() const { return Text.empty(); }

  friend bool operator==(const Time&, const Time&) = default;
};

// A JSON string in the RFC 3339 form, or null (the zero time).
common::Error DecodeJSON(common::json::Decoder& d, const common::json::Value& v, Time* out);
void WriteJSON(common::json::Writer& w, const Time& t);

// Names the object that owns another; the garbage collector follows these.
struct OwnerReference {
  std::string APIVersion;
  std::string Kind;
  std::string Name;
  std::string UID;
  std::optional<bool> Controller;
  std::optional<bool> BlockOwnerDeletion;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("apiVersion", s.APIVersion, kRequired);
    v("kind", s.Kind, kRequired);
    v("name", s.Name, kRequired);
    v("uid", s.UID, kRequired);
    v("controller", s.Controller, kOmitEmpty);
    v("blockOwnerDeletion", s.BlockOwnerDeletion, kOmitEmpty);
  }
};

using ManagedFieldsOperationType = std::string;

// Which manager last set which fields of an object.
struct ManagedFieldsEntry {
  std::string Manager;
  ManagedFieldsOperationType Operation;
  std::string APIVersion;
  std::optional<v1alpha1::Time> Time;
  std::string FieldsType;
  // The field set, any JSON value, kept undecoded.
  std::optional<common::json::Value> FieldsV1;
  std::string Subresource;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("manager", s.Manager, kOmitEmpty);
    v("operation", s.Operation, kOmitEmpty);
    v("apiVersion", s.APIVersion, kOmitEmpty);
    v("time", s.Time, kOmitEmpty);
    v("fieldsType", s.FieldsType, kOmitEmpty);
    v("fieldsV1", s.FieldsV1, kOmitEmpty);
    v("subresource", s.Subresource, kOmitEmpty);
  }
};

// The metadata of every object: exactly the keys Kubernetes defines.
struct ObjectMeta {
  std::string Name;
  std::string GenerateName;
  std::string Namespace;
  std::string SelfLink;
  std::string UID;
  std::string ResourceVersion;
  std::int64_t Generation = 0;
  Time CreationTimestamp;
  std::optional<Time> DeletionTimestamp;
  std::optional<std::int64_t> DeletionGracePeriodSeconds;
  std::optional<std::map<std::string, std::string>> Labels;
  std::optional<std::map<std::string, std::string>> Annotations;
  std::optional<std::vector<OwnerReference>> OwnerReferences;
  std::optional<std::vector<std::string>> Finalizers;
  std::optional<std::vector<ManagedFieldsEntry>> ManagedFields;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("name", s.Name, kOmitEmpty);
    v("generateName", s.GenerateName, kOmitEmpty);
    v("namespace", s.Namespace, kOmitEmpty);
    v("selfLink", s.SelfLink, kOmitEmpty);
    v("uid", s.UID, kOmitEmpty);
    v("resourceVersion", s.ResourceVersion, kOmitEmpty);
    v("generation", s.Generation, kOmitEmpty);
    v("creationTimestamp", s.CreationTimestamp);
    v("deletionTimestamp", s.DeletionTimestamp, kOmitEmpty);
    v("deletionGracePeriodSeconds", s.DeletionGracePeriodSeconds, kOmitEmpty);
    v("labels", s.Labels, kOmitEmpty);
    v("annotations", s.Annotations, kOmitEmpty);
    v("ownerReferences", s.OwnerReferences, kOmitEmpty);
    v("finalizers", s.Finalizers, kOmitEmpty);
    v("managedFields", s.ManagedFields, kOmitEmpty);
  }
};

// The metadata of a list of objects.
struct ListMeta {
  std::string SelfLink;
  std::string ResourceVersion;
  std::string Continue;
  std::optional<std::int64_t> RemainingItemCount;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("selfLink", s.SelfLink, kOmitEmpty);
    v("resourceVersion", s.ResourceVersion, kOmitEmpty);
    v("continue", s.Continue, kOmitEmpty);
    v("remainingItemCount", s.RemainingItemCount, kOmitEmpty);
  }
};

using ConditionStatus = std::string;

// One aspect of an object's observed state.
struct Condition {
  std::string Type;
  ConditionStatus Status;
  std::int64_t ObservedGeneration = 0;
  Time LastTransitionTime;
  std::string Reason;
  std::string Message;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("type", s.Type, kRequired, "Type of the condition, in CamelCase or in foo.example.com/CamelCase.");
    v("status", s.Status, kRequired, "Status of the condition: True, False or Unknown.");
    v("observedGeneration", s.ObservedGeneration, kOmitEmpty,
      "The metadata.generation that the condition was set from.");
    v("lastTransitionTime", s.LastTransitionTime, kRequired,
      "When the condition last changed from one status to another.");
    v("reason", s.Reason, kRequired, "Programmatic identifier of the reason for the last transition, in CamelCase.");
    v("message", s.Message, kRequired, "Message for people about the transition.");
  }
};

// Selects a field of the pod, such as metadata.name.
struct ObjectFieldSelector {
  std::string APIVersion;
  std::string FieldPath;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("apiVersion", s.APIVersion, kOmitEmpty, "Version of the schema the field path is written in.");
    v("fieldPath", s.FieldPath, kRequired, "Path of the field to select, such as metadata.name.");
  }
};

// Selects a container resource, such as limits.cpu, scaled by a divisor.
struct ResourceFieldSelector {
  std::string ContainerName;
  std::string Resource;
  Quantity Divisor;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("containerName", s.ContainerName, kOmitEmpty, "Container name.");
    v("resource", s.Resource, kRequired, "Resource to select, such as limits.cpu.");
    v("divisor", s.Divisor, kOmitEmpty, "Output format of the exposed resources.");
  }
};

// Selects a key of a config map.
struct ConfigMapKeySelector {
  std::string Name;
  std::string Key;
  std::optional<bool> Optional;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("name", s.Name, kOmitEmpty, "Name of the config map.");
    v("key", s.Key, kRequired, "The key to select.");
    v("optional", s.Optional, kOmitEmpty, "Whether the config map or its key may be missing.");
  }
};

// Selects a key of a secret.
struct SecretKeySelector {
  std::string Name;
  std::string Key;
  std::optional<bool> Optional;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("name", s.Name, kOmitEmpty, "Name of the secret.");
    v("key", s.Key, kRequired, "The key of the secret to select.");
    v("optional", s.Optional, kOmitEmpty, "Whether the secret or its key may be missing.");
  }
};

// Where an environment entry's value comes from.
struct EnvVarSource {
  std::optional<ObjectFieldSelector> FieldRef;
  std::optional<ResourceFieldSelector> ResourceFieldRef;
  std::optional<ConfigMapKeySelector> ConfigMapKeyRef;
  std::optional<SecretKeySelector> SecretKeyRef;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("fieldRef", s.FieldRef, kOmitEmpty, "Selects a field of the pod.");
    v("resourceFieldRef", s.ResourceFieldRef, kOmitEmpty, "Selects a resource of the container.");
    v("configMapKeyRef", s.ConfigMapKeyRef, kOmitEmpty, "Selects a key of a config map.");
    v("secretKeyRef", s.SecretKeyRef, kOmitEmpty, "Selects a key of a secret.");
  }
};

// One entry of a container's environment.
struct EnvVar {
  std::string Name;
  std::string Value;
  std::optional<EnvVarSource> ValueFrom;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("name", s.Name, kRequired, "Name of the environment variable.");
    v("value", s.Value, kOmitEmpty, "Value of the variable; $(VAR) references are expanded.");
    v("valueFrom", s.ValueFrom, kOmitEmpty, "Source of the value when value is empty.");
  }
};

// Amounts by resource name, such as cpu or memory.
using ResourceList = std::map<std::string, Quantity>;

// A dynamic resource claim a container uses.
struct ResourceClaim {
  std::string Name;
  std::string Request;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("name", s.Name, kRequired, "Name of one entry of the pod's resource claims.");
    v("request", s.Request, kOmitEmpty, "Name of a request within the claim.");
  }
};

// A container's resource limits, requests and claims.
struct ResourceRequirements {
  std::optional<ResourceList> Limits;
  std::optional<ResourceList> Requests;
  std::optional<std::vector<ResourceClaim>> Claims;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("limits", s.Limits, kOmitEmpty, "The most compute resources allowed.");
    v("requests", s.Requests, kOmitEmpty, "The least compute resources required.");
    v("claims", s.Claims, kOmitEmpty, "Dynamically allocated resources used by the container.");
  }
};

// A resource of the group: its type information at the top level, its
// metadata, its desired state and its observed state. Every kind is this
// record with its own spec and status.
template <class SpecT, class StatusT>
struct Object {
  std::string Kind;
  std::string APIVersion;
  ObjectMeta Metadata;
  SpecT Spec;
  StatusT Status;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("kind", s.Kind, kOmitEmpty, "The kind's name, for example Agent.");
    v("apiVersion", s.APIVersion, kOmitEmpty, "Group and version, such as tolvin.dev/v1alpha1.");
    v("metadata", s.Metadata);
    v("spec", s.Spec, kNone, "The desired state.");
    v("status", s.Status, kNone, "The observed state.");
  }

  // An independent copy: records hold every member by value.
  Object DeepCopy() const { return *this; }
};

// Where a kind's objects live in a cluster: in a namespace, or once for the
// whole cluster.
enum class ResourceScope { kNamespaced, kCluster };

// A column that kubectl get shows for a kind: its heading, the OpenAPI type
// of its value, and the JSON path of the value in an object.
struct PrinterColumn {
  std::string_view Name;
  std::string_view Type;
  std::string_view JSONPath;
  std::string_view Description;
};

// How a cluster serves a kind, beside its record description: each kind's
// header specialises this with
//   static constexpr std::string_view Kind;         // the kind's name
//   static constexpr ResourceScope Scope;
//   static constexpr std::string_view Description;  // what one object is
//   static constexpr std::array<PrinterColumn, N> Columns;
template <class T>
struct Resource;

// The List kind of a resource kind.
template <class ItemT>
struct ObjectList {
  std::string Kind;
  std::string APIVersion;
  ListMeta Metadata;
  std::optional<std::vector<ItemT>> Items;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("kind", s.Kind, kOmitEmpty);
    v("apiVersion", s.APIVersion, kOmitEmpty);
    v("metadata", s.Metadata);
    v("items", s.Items, kRequired);
  }

  ObjectList DeepCopy() const { return *this; }
};

}  // namespace v1alpha1

// The JSON reader and writer of a kind and of its List kind. Each kind's
// header declares them with `extern` after the kind, so that they are
// compiled once, in kinds.cc, and not again in every file that reads or
// writes the kind; kinds.cc defines them with an empty first argument.
#define TOLVIN_V1ALPHA1_KIND_CODEC(EXTERN, KIND)                                                          \
  EXTERN template common::Error common::json::Decoder::Decode<v1alpha1::KIND>(const common::json::Value&,    \
                                                                               v1alpha1::KIND*);             \
  EXTERN template common::Error common::json::Decoder::Decode<v1alpha1::KIND##List>(                         \
      const common::json::Value&, v1alpha1::KIND##List*);                                                    \
  EXTERN template void common::json::Write<v1alpha1::KIND>(common::json::Writer&, const v1alpha1::KIND&);    \
  EXTERN template void common::json::Write<v1alpha1::KIND##List>(common::json::Writer&, const v1alpha1::KIND##List&);
