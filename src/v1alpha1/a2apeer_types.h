// A2APeer: a remote agent reachable by agent-to-agent calls.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "v1alpha1/meta_types.h"
#include "v1alpha1/shared_types.h"

namespace v1alpha1 {

// The keys that sign a peer's agent card: inline, from a config map, or from a URL.
struct A2APeerCardKeys {
  std::optional<common::json::Value> JWKS;
  std::optional<ConfigMapKeySelector> JWKSConfigMapRef;
  std::string JWKSURL;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("jwks", s.JWKS, kOmitEmpty, "Inline JSON Web Key Set.");
    v("jwksConfigMapRef", s.JWKSConfigMapRef, kOmitEmpty, "Config map key that holds the JSON Web Key Set.");
    v("jwksURL", s.JWKSURL, kOmitEmpty, "URL of the JSON Web Key Set.");
  }
};

// How calls to a peer authenticate.
struct A2APeerAuth {
  std::string Type;
  std::optional<TokenExchangeSpec> TokenExchange;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("type", s.Type, kNone, "Authentication scheme of calls to the peer.");
    v("tokenExchange", s.TokenExchange, kOmitEmpty, "Token exchange for calls to the peer.");
  }
};

// The desired state of a peer.
struct A2APeerSpec {
  std::string URL;
  std::string CardURL;
  std::optional<A2APeerCardKeys> CardKeys;
  bool RequireSignedCard = false;
  std::string Trust;
  std::string Jurisdiction;
  std::optional<std::vector<std::string>> AllowedCallers;
  std::optional<std::vector<std::string>> Skills;
  std::optional<ConfigMapKeySelector> CABundleRef;
  std::int32_t TimeoutSeconds = 0;
  std::optional<A2APeerAuth> Auth;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("url", s.URL, kRequired, "URL of the remote agent.");
    v("cardURL", s.CardURL, kOmitEmpty, "URL of the peer's agent card.");
    v("cardKeys", s.CardKeys, kOmitEmpty, "Keys that sign the peer's agent card.");
    v("requireSignedCard", s.RequireSignedCard, kOmitEmpty,
      "Whether the agent card must be signed by one of cardKeys.");
    v("trust", s.Trust, kOmitEmpty, "Trust level given to the peer.");
    v("jurisdiction", s.Jurisdiction, kOmitEmpty, "Jurisdiction code where the peer runs.");
    v("allowedCallers", s.AllowedCallers, kOmitEmpty, "Agents allowed to call the peer.");
    v("skills", s.Skills, kOmitEmpty, "Skills of the peer that agents may use.");
    v("caBundleRef", s.CABundleRef, kOmitEmpty,
      "Config map key that holds the certificate authorities the peer's certificate is checked against.");
    v("timeoutSeconds", s.TimeoutSeconds, kOmitEmpty, "Seconds a call may take.");
    v("auth", s.Auth, kOmitEmpty, "How calls to the peer authenticate.");
  }
};

// The observed state of a peer.
struct A2APeerStatus {
  std::optional<std::vector<Condition>> Conditions;
  std::optional<v1alpha1::Time> CardFetchedAt;
  std::int64_t ObservedGeneration = 0;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("conditions", s.Conditions, kOmitEmpty, "The latest observations of the object's state.");
    v("cardFetchedAt", s.CardFetchedAt, kOmitEmpty, "When the agent card was last fetched.");
    v("observedGeneration", s.ObservedGeneration, kOmitEmpty,
      "The metadata.generation that the status was set from.");
  }
};

// A remote agent reachable by agent-to-agent calls.
using A2APeer = Object<A2APeerSpec, A2APeerStatus>;
using A2APeerList = ObjectList<A2APeer>;

template <>
struct Resource<A2APeer> {
  static constexpr ResourceScope Scope = ResourceScope::kNamespaced;
  static constexpr std::string_view Description = "A remote agent reachable by agent-to-agent calls.";
  static constexpr std::array<std::string_view, 1> ShortNames{"a2a"};
  static constexpr std::array<PrinterColumn, 0> Columns{};
};

}  // namespace v1alpha1

TOLVIN_V1ALPHA1_KIND_CODEC(extern, A2APeer)
