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

  // Fields passes each member to the visitor v with its JSON name, a presence flag and a
  // description, in the order the visitor receives them.
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("oidcIssuer", s.OIDCIssuer, kOmitEmpty, "OIDC issuer of the administrators' tokens.");
    v("oidcAudience", s.OIDCAudience, kOmitEmpty, "OIDC audience of the administrators' tokens.");
    v("roles", s.Roles, kOmitEmpty, "Roles given to the administrators.");
  }
};

// The desired state of a tenant.
struct TenantSpec {
  // Namespaces is an optional vector, but Fields marks it kRequired. It is the only member of
  // TenantSpec given that flag.
  std::optional<std::vector<std::string>> Namespaces;
  std::string DisplayName;
  std::string TrustDomain;
  // A SecretKeyRef needs both a secret name and a key, since both carry kRequired in
  // SecretKeyRef::Fields.
  std::optional<SecretKeyRef> SigningKeySecretRef;
  std::string AuditWormPrefix;
  std::optional<TenantAdmin> Admin;
  // Quotas reuse ResourceList, which maps names to Quantity values, so each quota value follows
  // the quantity grammar (for example "500m" or "2Gi").
  std::optional<ResourceList> Quotas;
  std::optional<std::vector<std::string>> AllowSharingWith;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("namespaces", s.Namespaces, kRequired, "Namespaces the tenant owns.");
    v("displayName", s.DisplayName, kOmitEmpty, "Name for people.");
    v("trustDomain", s.TrustDomain, kOmitEmpty, "Workload identity trust domain of the tenant.");
    v("signingKeySecretRef", s.SigningKeySecretRef, kOmitEmpty, "Where the tenant's signing key is stored.");
    v("auditWormPrefix", s.AuditWormPrefix, kOmitEmpty,
      "Prefix of the write-once storage that keeps the tenant's audit records.");
    v("admin", s.Admin, kOmitEmpty, "Who administers the tenant.");
    v("quotas", s.Quotas, kOmitEmpty, "Resource quotas of the tenant, by resource name.");
    v("allowSharingWith", s.AllowSharingWith, kOmitEmpty, "Tenants this one may share with.");
  }
};

// The observed state of a tenant.
struct TenantStatus {
  std::optional<std::vector<Condition>> Conditions;
  // Starts at 0 until a status is set from some metadata.generation.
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
  static constexpr ResourceScope Scope = ResourceScope::kCluster;
  static constexpr std::string_view Description = "A tenant of the platform.";
  static constexpr std::array<std::string_view, 1> ShortNames{"tnt"};
  // An empty array: no extra printer columns are declared for tenants.
  static constexpr std::array<PrinterColumn, 0> Columns{};
};

}  // namespace v1alpha1

TOLVIN_V1ALPHA1_KIND_CODEC(extern, Tenant)
