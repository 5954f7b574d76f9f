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
  // Held as an optional, so scopes that were not given stay distinct from an empty list.
  std::optional<std::vector<std::string>> Scopes;

  // Each call gives the JSON key, the member, its flag and its description. S is deduced, so the
  // same list serves a const record and a mutable one.
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("issuerURL", s.IssuerURL, kOmitEmpty, "URL of the OAuth issuer.");
    v("clientID", s.ClientID, kOmitEmpty, "OAuth client identifier.");
    v("clientSecretRef", s.ClientSecretRef, kOmitEmpty, "Where the OAuth client secret is stored.");
    v("scopes", s.Scopes, kOmitEmpty, "OAuth scopes requested.");
  }
};

// The client certificate for mutual TLS.
struct MCPMTLS {
  std::string SecretName;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    // The only key of this record, flagged kNone rather than kOmitEmpty.
    v("secretName", s.SecretName, kNone, "Name of the secret that holds the client certificate and its key.");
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
  // Starts false, the value of a record built by default.
  bool PerUser = false;
  std::string Provider;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    // Flagged kNone, unlike the other keys of the record, which are all kOmitEmpty.
    v("type", s.Type, kNone, "Authentication scheme of calls to the server.");
    v("secretRef", s.SecretRef, kOmitEmpty, "Where the credential is stored.");
    v("headerName", s.HeaderName, kOmitEmpty, "Header that carries the credential.");
    v("oauth", s.OAuth, kOmitEmpty, "OAuth client settings.");
    v("tokenExchange", s.TokenExchange, kOmitEmpty, "Token exchange for calls to the server.");
    v("mtls", s.MTLS, kOmitEmpty, "Client certificate for mutual TLS.");
    v("perUser", s.PerUser, kOmitEmpty, "Whether each user calls with a credential of their own.");
    // Describes connected accounts that hold users' credentials, the same matter that perUser
    // concerns.
    v("provider", s.Provider, kOmitEmpty, "Provider of the connected accounts that hold the users' credentials.");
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
  // Starts at zero in a record built by default.
  std::int32_t TimeoutSeconds = 0;
  std::optional<ConfigMapKeySelector> CABundleRef;
  std::optional<MCPServerAuth> Auth;
  bool Shared = false;
  std::optional<std::vector<std::string>> AllowedNamespaces;
  // A std::map, so pins stay ordered by tool name and each name appears at most once.
  std::optional<std::map<std::string, std::string>> ToolPins;
  std::string DLPProfile;
  // Maps each tool name to a list of labels, ordered and unique by name like toolPins.
  std::optional<std::map<std::string, std::vector<std::string>>> ToolLabels;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    // The only key of the spec flagged kRequired.
    v("url", s.URL, kRequired, "URL of the tool server.");
    v("transport", s.Transport, kOmitEmpty, "Transport of the server's protocol.");
    v("protocolVersions", s.ProtocolVersions, kOmitEmpty, "Protocol versions the server speaks.");
    v("trust", s.Trust, kOmitEmpty, "Trust level given to the server.");
    v("dataClass", s.DataClass, kOmitEmpty, "Class of the data the server handles.");
    v("jurisdiction", s.Jurisdiction, kOmitEmpty, "Jurisdiction code where the server runs.");
    v("timeoutSeconds", s.TimeoutSeconds, kOmitEmpty, "Seconds a call may take.");
    v("caBundleRef", s.CABundleRef, kOmitEmpty,
      "Config map key that holds the certificate authorities the server's certificate is checked against.");
    v("auth", s.Auth, kOmitEmpty, "How calls to the server authenticate.");
    v("shared", s.Shared, kOmitEmpty, "Whether agents of other namespaces may use the server.");
    v("allowedNamespaces", s.AllowedNamespaces, kOmitEmpty, "Namespaces whose agents may use a shared server.");
    v("toolPins", s.ToolPins, kOmitEmpty, "Pinned digests of the tools' descriptions, by tool name.");
    v("dlpProfile", s.DLPProfile, kOmitEmpty, "Data-loss-prevention profile name.");
    v("toolLabels", s.ToolLabels, kOmitEmpty, "Labels of the server's tools, by tool name.");
  }
};

// The observed state of a tool server.
struct MCPServerStatus {
  std::optional<std::vector<Condition>> Conditions;
  std::optional<std::vector<std::string>> Tools;
  // Starts at zero in a record built by default.
  std::int64_t ObservedGeneration = 0;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("conditions", s.Conditions, kOmitEmpty, "The latest observations of the object's state.");
    v("tools", s.Tools, kOmitEmpty, "Names of the tools the server offers.");
    v("observedGeneration", s.ObservedGeneration, kOmitEmpty,
      "The metadata.generation that the status was set from.");
  }
};

// A tool server that agents call.
using MCPServer = Object<MCPServerSpec, MCPServerStatus>;
using MCPServerList = ObjectList<MCPServer>;

// Sets how a cluster serves MCPServer: in namespaces, with the short name mcp, and with one
// printer column that shows .spec.url under the heading URL.
template <>
struct Resource<MCPServer> {
  static constexpr ResourceScope Scope = ResourceScope::kNamespaced;
  static constexpr std::string_view Description = "A tool server that agents call.";
  static constexpr std::array<std::string_view, 1> ShortNames{"mcp"};
  static constexpr std::array<PrinterColumn, 1> Columns{{
      PrinterColumn{"URL", "string", ".spec.url", ""},
  }};
};

}  // namespace v1alpha1

// Declares the MCPServer and MCPServerList reader and writer as extern instantiations, so that
// files including this header use the copy compiled in kinds.cc.
TOLVIN_V1ALPHA1_KIND_CODEC(extern, MCPServer)
