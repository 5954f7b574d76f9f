// MCPServer: a tool server that agents call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "v1alpha1/meta_types.h"
#include "v1alpha1/shared_types.h"

namespace v1alpha1 {

// OAuth client settings of a tool server.
struct MCPOAuth {
  std::string IssuerURL;
  std::string ClientID;
  std::optional<SecretKeyRef> ClientSecretRef;
  std::optional<std::vector<std::string>> Scopes;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("issuerURL", s.IssuerURL, kOmitEmpty);
    v("clientID", s.ClientID, kOmitEmpty);
    v("clientSecretRef", s.ClientSecretRef, kOmitEmpty);
    v("scopes", s.Scopes, kOmitEmpty);
  }
};

// The client certificate for mutual TLS.
struct MCPMTLS {
  std::string SecretName;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("secretName", s.SecretName);
  }
};

// How calls to a tool server authenticate.
struct MCPServerAuth {
  std::string Type;
  std::optional<SecretKeyRef> SecretRef;
  std::string HeaderName;
  std::optional<MCPOAuth> OAuth;
  std::optional<TokenExchangeSpec> TokenExchange;
  std::optional<MCPMTLS> MTLS;
  bool PerUser = false;
  std::string Provider;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("type", s.Type);
    v("secretRef", s.SecretRef, kOmitEmpty);
    v("headerName", s.HeaderName, kOmitEmpty);
    v("oauth", s.OAuth, kOmitEmpty);
    v("tokenExchange", s.TokenExchange, kOmitEmpty);
    v("mtls", s.MTLS, kOmitEmpty);
    v("perUser", s.PerUser, kOmitEmpty);
    v("provider", s.Provider, kOmitEmpty);
  }
};

// The desired state of a tool server.
struct MCPServerSpec {
  std::string URL;
  std::string Transport;
  std::optional<std::vector<std::string>> ProtocolVersions;
  std::string Trust;
  std::string DataClass;
  std::string Jurisdiction;
  std::int32_t TimeoutSeconds = 0;
  std::optional<ConfigMapKeySelector> CABundleRef;
  std::optional<MCPServerAuth> Auth;
  bool Shared = false;
  std::optional<std::vector<std::string>> AllowedNamespaces;
  std::optional<std::map<std::string, std::string>> ToolPins;
  std::string DLPProfile;
  std::optional<std::map<std::string, std::vector<std::string>>> ToolLabels;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("url", s.URL, kRequired);
    v("transport", s.Transport, kOmitEmpty);
    v("protocolVersions", s.ProtocolVersions, kOmitEmpty);
    v("trust", s.Trust, kOmitEmpty);
    v("dataClass", s.DataClass, kOmitEmpty);
    v("jurisdiction", s.Jurisdiction, kOmitEmpty);
    v("timeoutSeconds", s.TimeoutSeconds, kOmitEmpty);
    v("caBundleRef", s.CABundleRef, kOmitEmpty);
    v("auth", s.Auth, kOmitEmpty);
    v("shared", s.Shared, kOmitEmpty);
    v("allowedNamespaces", s.AllowedNamespaces, kOmitEmpty);
    v("toolPins", s.ToolPins, kOmitEmpty);
    v("dlpProfile", s.DLPProfile, kOmitEmpty);
    v("toolLabels", s.ToolLabels, kOmitEmpty);
  }
};

// The observed state of a tool server.
struct MCPServerStatus {
  std::optional<std::vector<Condition>> Conditions;
  std::optional<std::vector<std::string>> Tools;
  std::int64_t ObservedGeneration = 0;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("conditions", s.Conditions, kOmitEmpty, "The latest observations of the object's state.");
    v("tools", s.Tools, kOmitEmpty);
    v("observedGeneration", s.ObservedGeneration, kOmitEmpty,
      "The metadata.generation that the status was set from.");
  }
};

// A tool server that agents call.
using MCPServer = Object<MCPServerSpec, MCPServerStatus>;
using MCPServerList = ObjectList<MCPServer>;

template <>
struct Resource<MCPServer> {
  static constexpr std::string_view Kind = "MCPServer";
  static constexpr ResourceScope Scope = ResourceScope::kNamespaced;
  static constexpr std::string_view Description = "A tool server that agents call.";
  static constexpr std::array<PrinterColumn, 1> Columns{{
      PrinterColumn{"URL", "string", ".spec.url", ""},
  }};
};

}  // namespace v1alpha1

TOLVIN_V1ALPHA1_KIND_CODEC(extern, MCPServer)
