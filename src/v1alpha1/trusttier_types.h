// TrustTier: the isolation and jurisdiction class an agent runs in.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "v1alpha1/meta_types.h"

namespace v1alpha1 {

// An isolation class, such as "gvisor", "microvm" or "confidential".
using IsolationLevel = std::string;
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
    v("runtimeClassName", s.RuntimeClassName);
    v("isolation", s.Isolation);
    v("sandboxTemplateName", s.SandboxTemplateName, kOmitEmpty);
    v("warmPoolSize", s.WarmPoolSize, kOmitEmpty);
    v("warmPoolNamespaces", s.WarmPoolNamespaces, kOmitEmpty);
    v("attestationRequired", s.AttestationRequired, kOmitEmpty);
    v("jurisdiction", s.Jurisdiction, kOmitEmpty);
    v("allowedNodeLabels", s.AllowedNodeLabels, kOmitEmpty);
    v("egress", s.Egress, kOmitEmpty);
    v("defaultResources", s.DefaultResources);
    v("maxSessionTTL", s.MaxSessionTTL, kOmitEmpty);
    v("allowedProviderTools", s.AllowedProviderTools, kOmitEmpty);
  }
};

// The observed state of a trust tier.
struct TrustTierStatus {
  std::optional<std::vector<Condition>> Conditions;
  std::int32_t WarmPoolReady = 0;
  std::int64_t ObservedGeneration = 0;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("conditions", s.Conditions, kOmitEmpty);
    v("warmPoolReady", s.WarmPoolReady, kOmitEmpty);
    v("observedGeneration", s.ObservedGeneration, kOmitEmpty);
  }
};

// An isolation and jurisdiction class for agents.
using TrustTier = Object<TrustTierSpec, TrustTierStatus>;
using TrustTierList = ObjectList<TrustTier>;

}  // namespace v1alpha1

TOLVIN_V1ALPHA1_KIND_CODEC(extern, TrustTier)
