// The API group and version of the platform's resources, the type
// information every kind carries (apiVersion and kind), and the registration
// of the kinds with a type registry.
#pragma once

#include <concepts>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/error.h"

namespace v1alpha1 {

namespace schema {

// An API group and version, such as tolvin.dev/v1alpha1.
struct GroupVersion {
  std::string Group;
  std::string Version;

  // "group/version", or the version alone when the group is empty.
  std::string String() const;
  bool Empty() const { return Group.empty() && Version.empty(); }

  friend bool operator==(const GroupVersion&, const GroupVersion&) = default;
  friend auto operator<=>(const GroupVersion&, const GroupVersion&) = default;
};

// Splits an apiVersion into group and version: "g/v" has both, "v" only the
// version, "" and "/" neither. More than one slash is an error.
common::Result<GroupVersion> ParseGroupVersion(std::string_view api_version);

// An API group, version and kind.
struct GroupVersionKind {
  std::string Group;
  std::string Version;
  std::string Kind;

  GroupVersion GroupVersionOf() const { return {Group, Version}; }
  bool Empty() const { return Group.empty() && Version.empty() && Kind.empty(); }

  friend bool operator==(const GroupVersionKind&, const GroupVersionKind&) = default;
  friend auto operator<=>(const GroupVersionKind&, const GroupVersionKind&) = default;
};

// The group, version and kind named by a document's apiVersion and kind; an
// apiVersion that cannot be split yields the kind alone.
GroupVersionKind FromAPIVersionAndKind(std::string_view api_version, std::string_view kind);

// A registry of kinds by group, version and kind.
class Scheme {
 public:
  // Adds `kind` under `gv`; adding a kind twice keeps one entry.
  void AddKnownType(const GroupVersion& gv, std::string kind);
  // Adds the request-option and watch-event kinds every group and version
  // has: ListOptions, GetOptions, DeleteOptions, CreateOptions,
  // UpdateOptions, PatchOptions and WatchEvent.
  void AddStandardKinds(const GroupVersion& gv);

  bool Recognizes(const GroupVersionKind& gvk) const { return kinds_.count(gvk) > 0; }
  // The kinds known under `gv`, sorted by name.
  std::vector<std::string> KnownKinds(const GroupVersion& gv) const;
  std::size_t Size() const { return kinds_.size(); }

 private:
  std::set<GroupVersionKind> kinds_;
};

// Collects registration steps for one group and version and applies them
// to a scheme on request.
class SchemeBuilder {
 public:
  using Step = std::function<common::Error(Scheme*)>;

  explicit SchemeBuilder(GroupVersion gv) : gv_(std::move(gv)) {}

  const GroupVersion& GroupVersionOf() const { return gv_; }
  // Records a step that adds `kind` and its List kind, together with the
  // standard kinds of the group and version.
  void Register(std::string kind);
  // The kinds of the recorded steps, in the order they were recorded.
  const std::vector<std::string>& RegisteredKinds() const { return kinds_; }
  // Runs every step in order; stops at the first failure.
  common::Error AddToScheme(Scheme* scheme) const;

 private:
  GroupVersion gv_;
  std::vector<std::string> kinds_;
  std::vector<Step> steps_;
};

}  // namespace schema

// Every kind of the group, in the order the kinds register: X(KIND) for the
// record type v1alpha1::KIND, whose List kind is v1alpha1::KIND##List and
// whose name in documents is #KIND. Everything that needs all kinds expands
// this list.
#define TOLVIN_V1ALPHA1_KINDS(X) \
  X(A2APeer)                     \
  X(Agent)                       \
  X(AgentRevocation)             \
  X(AgentSession)                \
  X(AgentSessionSnapshot)        \
  X(BudgetPolicy)                \
  X(ConnectedAccount)            \
  X(MCPServer)                   \
  X(MemoryStore)                 \
  X(SovereigntyPolicy)           \
  X(Tenant)                      \
  X(ToolPolicy)                  \
  X(TrustTier)

// The API group of the platform's resources.
inline constexpr std::string_view kGroupName = "tolvin.dev";
// The version of the resources in this package.
inline constexpr std::string_view kVersion = "v1alpha1";
// The category every kind of the group belongs to: `kubectl get tolvin`
// lists the objects of all of them.
inline constexpr std::string_view kCategory = "tolvin";

// The group and version of every kind in this package.
inline const schema::GroupVersion GroupVersion{std::string(kGroupName), std::string(kVersion)};

// The builder that every kind of this package registers with when the
// program starts. The tool itself never applies it: resource documents are
// read by their kind alone.
const schema::SchemeBuilder& GetSchemeBuilder();

// Adds every kind of this package to `scheme`.
common::Error AddToScheme(schema::Scheme* scheme);

// A kind or List kind: it carries its type information at its top level.
template <class T>
concept TypedObject = requires(T& t) {
  { t.Kind } -> std::convertible_to<std::string>;
  { t.APIVersion } -> std::convertible_to<std::string>;
};

// The group, version and kind that an object's apiVersion and kind name.
template <TypedObject T>
schema::GroupVersionKind GetGroupVersionKind(const T& obj) {
  return schema::FromAPIVersionAndKind(obj.APIVersion, obj.Kind);
}

// Writes apiVersion as "group/version" (the version alone when the group is
// empty) and kind; all three empty clear both.
template <TypedObject T>
void SetGroupVersionKind(T* obj, const schema::GroupVersionKind& gvk) {
  obj->APIVersion = gvk.GroupVersionOf().String();
  obj->Kind = gvk.Kind;
}

}  // namespace v1alpha1
