// TrustTier: the isolation and jurisdiction class an agent runs in.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "v1alpha1/meta_types.h"

namespace v1alpha1 {

// An isolation class.
using IsolationLevel = std::string;
// The isolation classes the platform gives meaning to; the policy reading
// takes no other class in requireAttestationFor.
inline constexpr std::array<std::string_view, 3> kIsolationLevels{"gvisor", "microvm", "confidential"};
// How a tier's workloads may reach the network.
using EgressMode = std::string;

// The desired state of a trust tier.
struct TrustTierSpec {
  std::string RuntimeClassName;
  IsolationLevel Isolation;
  std::string SandboxTemplateName;
  std::int32_t WarmPoolSize = 0;
  std::optional<std::vector<std::string>> WarmPoolNamespaces;
  bool AttestationRequired = false;
  std::string Jurisdiction;
  std::optional<std::map<std::string, std::string>> AllowedNodeLabels;
  EgressMode Egress;
  ResourceRequirements DefaultResources;
  std::optional<Duration> MaxSessionTTL;
  std::optional<std::vector<std::string>> AllowedProviderTools;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("runtimeClassName", s.RuntimeClassName, kRequired, "Container runtime class.");
    v("isolation", s.Isolation, kRequired, Doc("Isolation class of the tier.").OneOf(kIsolationLevels));
    v("sandboxTemplateName", s.SandboxTemplateName, kOmitEmpty, "Sandbox template.");
    v("warmPoolSize", s.WarmPoolSize, kOmitEmpty, "Size of the pool of prepared sandboxes.");
    v("warmPoolNamespaces", s.WarmPoolNamespaces, kOmitEmpty, "Namespaces served by the pool.");
    v("attestationRequired", s.AttestationRequired, kOmitEmpty, "Whether the tier attests its workloads.");
    v("jurisdiction", s.Jurisdiction, kOmitEmpty, "Jurisdiction code where the tier runs.");
    v("allowedNodeLabels", s.AllowedNodeLabels, kOmitEmpty, "Node labels the tier may be placed on.");
    v("egress", s.Egress, kOmitEmpty, "Egress mode.");
    v("defaultResources", s.DefaultResources, kNone, "Default container resources.");
    v("maxSessionTTL", s.MaxSessionTTL, kOmitEmpty, "Longest session lifetime, a duration such as 12h.");
    v("allowedProviderTools", s.AllowedProviderTools, kOmitEmpty, "Provider-side tools allowed in the tier.");
  }
};

// The observed state of a trust tier.
struct TrustTierStatus {
  std::optional<std::vector<Condition>> Conditions;
  std::int32_t WarmPoolReady = 0;
  std::int64_t ObservedGeneration = 0;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("conditions", s.Conditions, kOmitEmpty, "The latest observations of the object's state.");
    v("warmPoolReady", s.WarmPoolReady, kOmitEmpty, "Number of prepared sandboxes ready in the pool.");
    v("observedGeneration", s.ObservedGeneration, kOmitEmpty,
      "The metadata.generation that the status was set from.");
  }
};

// An isolation and jurisdiction class for agents.
using TrustTier = Object<TrustTierSpec, TrustTierStatus>;
using TrustTierList = ObjectList<TrustTier>;

// Cluster-wide: agents of any namespace name their tier by name alone, and a
// tier's warm pool serves several namespaces.
template <>
struct Resource<TrustTier> {
  static constexpr ResourceScope Scope = ResourceScope::kCluster;
  static constexpr std::string_view Description = "The isolation and jurisdiction class an agent runs in.";
  static constexpr std::array<std::string_view, 1> ShortNames{"tier"};
  static constexpr std::array<PrinterColumn, 2> Columns{{
      PrinterColumn{"Isolation", "string", ".spec.isolation", "Isolation class of the tier."},
      PrinterColumn{"Jurisdiction", "string", ".spec.jurisdiction", "Jurisdiction code where the tier runs."},
  }};
};

}  // namespace v1alpha1

TOLVIN_V1ALPHA1_KIND_CODEC(extern, TrustTier)
