// Tenant: a tenant of the platform.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "v1alpha1/meta_types.h"
#include "v1alpha1/shared_types.h"

namespace v1alpha1 {

// Who administers a tenant.
struct TenantAdmin {
  std::string OIDCIssuer;
  std::string OIDCAudience;
  std::optional<std::vector<std::string>> Roles;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("oidcIssuer", s.OIDCIssuer, kOmitEmpty);
    v("oidcAudience", s.OIDCAudience, kOmitEmpty);
    v("roles", s.Roles, kOmitEmpty);
  }
};

// The desired state of a tenant.
struct TenantSpec {
  std::optional<std::vector<std::string>> Namespaces;
  std::string DisplayName;
  std::string TrustDomain;
  std::optional<SecretKeyRef> SigningKeySecretRef;
  std::string AuditWormPrefix;
  std::optional<TenantAdmin> Admin;
  std::optional<ResourceList> Quotas;
  std::optional<std::vector<std::string>> AllowSharingWith;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("namespaces", s.Namespaces, kRequired);
    v("displayName", s.DisplayName, kOmitEmpty);
    v("trustDomain", s.TrustDomain, kOmitEmpty);
    v("signingKeySecretRef", s.SigningKeySecretRef, kOmitEmpty);
    v("auditWormPrefix", s.AuditWormPrefix, kOmitEmpty);
    v("admin", s.Admin, kOmitEmpty);
    v("quotas", s.Quotas, kOmitEmpty);
    v("allowSharingWith", s.AllowSharingWith, kOmitEmpty);
  }
};

// The observed state of a tenant.
struct TenantStatus {
  std::optional<std::vector<Condition>> Conditions;
  std::int64_t ObservedGeneration = 0;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("conditions", s.Conditions, kOmitEmpty, "The latest observations of the object's state.");
    v("observedGeneration", s.ObservedGeneration, kOmitEmpty,
      "The metadata.generation that the status was set from.");
  }
};

// A tenant of the platform.
using Tenant = Object<TenantSpec, TenantStatus>;
using TenantList = ObjectList<Tenant>;

// Cluster-wide: a tenant owns namespaces and cannot live inside one of them.
template <>
struct Resource<Tenant> {
  static constexpr std::string_view Kind = "Tenant";
  static constexpr ResourceScope Scope = ResourceScope::kCluster;
  static constexpr std::string_view Description = "A tenant of the platform.";
  static constexpr std::array<PrinterColumn, 0> Columns{};
};

}  // namespace v1alpha1

TOLVIN_V1ALPHA1_KIND_CODEC(extern, Tenant)
