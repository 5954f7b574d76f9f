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
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/flat_map.h"
#include "common/json.h"
#include "common/json_decode.h"
#include "common/json_write.h"

namespace v1alpha1 {

using common::json::kNone;
using common::json::kOmitEmpty;
using common::json::kRequired;

// The description of a member for people, and the values it may take where
// the platform gives meaning to a fixed set of words or a least number. The
// JSON reader and writer see the text alone (a Doc converts to it) and take
// any value; the resource schemas publish the rest.
struct Doc {
  std::string_view Text;
  // The words the member (or each item of a list member) may be; empty:
  // any text.
  std::span<const std::string_view> Words;
  std::optional<std::int64_t> Minimum;

  constexpr Doc() = default;
  constexpr Doc(const char* text) : Text(text) {}
  constexpr operator std::string_view() const { return Text; }

  constexpr Doc OneOf(std::span<const std::string_view> words) const {
    Doc d = *this;
    d.Words = words;
    return d;
  }
  constexpr Doc AtLeast(std::int64_t minimum) const {
    Doc d = *this;
    d.Minimum = minimum;
    return d;
  }
};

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
    v("apiVersion", s.APIVersion, kRequired, "Group and version of the owner.");
    v("kind", s.Kind, kRequired, "Kind of the owner.");
    v("name", s.Name, kRequired, "Name of the owner.");
    v("uid", s.UID, kRequired, "Unique identifier of the owner.");
    v("controller", s.Controller, kOmitEmpty, "Whether the owner is the object's managing controller.");
    v("blockOwnerDeletion", s.BlockOwnerDeletion, kOmitEmpty,
      "Whether foreground deletion of the owner waits for this object.");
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
    v("manager", s.Manager, kOmitEmpty, "Name of the manager that set the fields.");
    v("operation", s.Operation, kOmitEmpty, "Operation that set the fields: Apply or Update.");
    v("apiVersion", s.APIVersion, kOmitEmpty, "Version of the resource the fields were set through.");
    v("time", s.Time, kOmitEmpty, "When the fields were last set.");
    v("fieldsType", s.FieldsType, kOmitEmpty, "Format of fieldsV1; the only one is FieldsV1.");
    v("fieldsV1", s.FieldsV1, kOmitEmpty, "The set of fields, in the FieldsV1 format.");
    v("subresource", s.Subresource, kOmitEmpty, "Subresource through which the fields were set, such as status.");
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
  // Filled once and read: a sorted list rather than a tree, as a document
  // may hold hundreds of thousands of annotations.
  std::optional<common::FlatMap<std::string>> Labels;
  std::optional<common::FlatMap<std::string>> Annotations;
  std::optional<std::vector<OwnerReference>> OwnerReferences;
  std::optional<std::vector<std::string>> Finalizers;
  std::optional<std::vector<ManagedFieldsEntry>> ManagedFields;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("name", s.Name, kOmitEmpty,
      "Name of the object, unique within its namespace, or within the cluster for a cluster-wide kind.");
    v("generateName", s.GenerateName, kOmitEmpty,
      "Prefix from which the cluster makes a unique name when name is left out.");
    v("namespace", s.Namespace, kOmitEmpty, "Namespace of the object; empty for a cluster-wide kind.");
    v("selfLink", s.SelfLink, kOmitEmpty, "URL of the object; set by old clusters only.");
    v("uid", s.UID, kOmitEmpty, "Unique identifier the cluster gives the object.");
    v("resourceVersion", s.ResourceVersion, kOmitEmpty,
      "Version of the object, for optimistic concurrency and watches; set by the cluster.");
    v("generation", s.Generation, kOmitEmpty,
      "Sequence number of the desired state, raised by the cluster on each change of spec.");
    v("creationTimestamp", s.CreationTimestamp, kNone, "When the cluster created the object.");
    v("deletionTimestamp", s.DeletionTimestamp, kOmitEmpty,
      "When deletion of the object was requested; set by the cluster.");
    v("deletionGracePeriodSeconds", s.DeletionGracePeriodSeconds, kOmitEmpty,
      "Seconds the object has to end gracefully once its deletion was requested.");
    v("labels", s.Labels, kOmitEmpty, "Keys and values that selectors match on.");
    v("annotations", s.Annotations, kOmitEmpty,
      "Keys and values for tools and people; selectors do not match on them.");
    v("ownerReferences", s.OwnerReferences, kOmitEmpty, "Objects that own this one; it is removed when they are gone.");
    v("finalizers", s.Finalizers, kOmitEmpty,
      "Names of the controllers that must finish before the object is deleted.");
    v("managedFields", s.ManagedFields, kOmitEmpty, "Which manager last set which fields; kept by the cluster.");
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

  // A list of conditions holds one per type, and is merged by it.
  static constexpr std::string_view ListMapKey = "type";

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

  // An environment holds one entry per name, and is merged by it.
  static constexpr std::string_view ListMapKey = "name";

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
//   static constexpr ResourceScope Scope;
//   static constexpr std::string_view Description;  // what one object is
//   static constexpr std::array<std::string_view, N> ShortNames;  // for kubectl
//   static constexpr std::array<PrinterColumn, N> Columns;
// The kind's name is the one TOLVIN_V1ALPHA1_KINDS gives it.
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
