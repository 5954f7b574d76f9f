/*
 * Parses and formats apiVersion strings and keeps a set of group, version and kind triples as a
 * registry. One SchemeBuilder for tolvin.dev/v1alpha1, created on first use, records a step for
 * every kind listed in TOLVIN_V1ALPHA1_KINDS while static objects are initialized. AddToScheme
 * later replays those steps into a caller's Scheme, and each step adds its kind, the kind's List
 * kind and the standard option kinds. The exported flag at the end keeps that initializer in the
 * linked program.
 */
#include "v1alpha1/groupversion_info.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/format.h"

namespace v1alpha1 {

namespace schema {

using common::Error;

std::string GroupVersion::String() const {
  if (Group.empty()) return Version;
  return Group + "/" + Version;
}

common::Result<GroupVersion> ParseGroupVersion(std::string_view api_version) {
  // Both an empty string and a lone "/" return an empty GroupVersion without an error, so neither
  // can be told apart from an apiVersion that was never set.
  if (api_version.empty() || api_version == "/") return GroupVersion{};
  std::size_t slash = api_version.find('/');
  // With no slash the whole string is the version: "v1" yields group "" and version "v1".
  if (slash == std::string_view::npos) return GroupVersion{"", std::string(api_version)};
  // A second slash after the first is rejected, so "a/b/c" fails; "tolvin.dev/v1alpha1" has its
  // only slash at index 10 and splits into tolvin.dev and v1alpha1, while "g/" and "/v" split into
  // an empty version or an empty group.
  if (api_version.find('/', slash + 1) != std::string_view::npos) {
    return Error::New(common::Sprintf("unexpected GroupVersion string: %s", api_version));
  }
  return GroupVersion{std::string(api_version.substr(0, slash)), std::string(api_version.substr(slash + 1))};
}

GroupVersionKind FromAPIVersionAndKind(std::string_view api_version, std::string_view kind) {
  common::Result<GroupVersion> gv = ParseGroupVersion(api_version);
  // A parse failure is not passed on: the result keeps the kind and drops both group and version,
  // so "a/b/c" with kind Agent yields {"", "", "Agent"}.
  if (!gv.ok()) return GroupVersionKind{"", "", std::string(kind)};
  return GroupVersionKind{gv.value.Group, gv.value.Version, std::string(kind)};
}

void Scheme::AddKnownType(const GroupVersion& gv, std::string kind) {
  // kinds_ is a std::set, so inserting a triple again has no effect; this matters because every
  // registration step calls AddStandardKinds again for the same group and version.
  kinds_.insert(GroupVersionKind{gv.Group, gv.Version, std::move(kind)});
}

void Scheme::AddStandardKinds(const GroupVersion& gv) {
  for (const char* kind : {"ListOptions", "GetOptions", "DeleteOptions", "CreateOptions", "UpdateOptions",
                           "PatchOptions", "WatchEvent"}) {
    AddKnownType(gv, kind);
  }
}

std::vector<std::string> Scheme::KnownKinds(const GroupVersion& gv) const {
  std::vector<std::string> out;
  for (const GroupVersionKind& gvk : kinds_) {
    // This scans every entry, and because the set orders by Group, then Version, then Kind, the
    // matches come out already sorted by kind name.
    if (gvk.Group == gv.Group && gvk.Version == gv.Version) out.push_back(gvk.Kind);
  }
  return out;
}

void SchemeBuilder::Register(std::string kind) {
  // The name is copied into kinds_ here before the lambda capture moves it, so this line must stay
  // ahead of the capture.
  kinds_.push_back(kind);
  // gv_ is captured by value, so each step keeps the group and version the builder held when
  // Register ran.
  steps_.push_back([gv = gv_, kind = std::move(kind)](Scheme* scheme) {
    scheme->AddKnownType(gv, kind);
    scheme->AddKnownType(gv, kind + "List");
    scheme->AddStandardKinds(gv);
    // These steps cannot fail and always return an empty Error.
    return Error();
  });
}

Error SchemeBuilder::AddToScheme(Scheme* scheme) const {
  for (const Step& step : steps_) {
    Error e = step(scheme);
    // The first non-empty Error ends the loop, and kinds added by earlier steps stay in the
    // scheme.
    if (e) return e;
  }
  return Error();
}

}  // namespace schema

namespace {

schema::SchemeBuilder& Builder() {
  // As a function-local static the builder is built on first call, so Register calls made while
  // other statics are initialized never reach an unconstructed object.
  static schema::SchemeBuilder builder(schema::GroupVersion{std::string(kGroupName), std::string(kVersion)});
  return builder;
}

// Records one registration step per kind when the program starts.
const bool kRegistered = [] {
// Each entry expands to a Register call with its stringized name: X(Agent) becomes
// Builder().Register("Agent"), in the order of TOLVIN_V1ALPHA1_KINDS.
#define TOLVIN_V1ALPHA1_REGISTER(KIND) Builder().Register(#KIND);
  TOLVIN_V1ALPHA1_KINDS(TOLVIN_V1ALPHA1_REGISTER)
#undef TOLVIN_V1ALPHA1_REGISTER
  return true;
}();

}  // namespace

const schema::SchemeBuilder& GetSchemeBuilder() { return Builder(); }

// Each recorded step runs against the given scheme, adding every kind, its List kind and the
// standard kinds under tolvin.dev/v1alpha1.
common::Error AddToScheme(schema::Scheme* scheme) { return Builder().AddToScheme(scheme); }

}  // namespace v1alpha1

// Referenced from the link line of every program that links this package,
// so that the registration above is part of the program even when nothing
// else of this file is used.
extern "C" const bool tolvin_v1alpha1_registered = v1alpha1::kRegistered;
