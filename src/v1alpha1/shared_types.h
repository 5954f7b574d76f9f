// Small records that several kinds share.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "v1alpha1/meta_types.h"

namespace v1alpha1 {

// A key within a Kubernetes secret.
struct SecretKeyRef {
  std::string Name;
  std::string Key;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("name", s.Name, kRequired, "Name of the secret.");
    v("key", s.Key, kRequired, "Key within the secret.");
  }
};

// Names an object in the same namespace.
struct LocalObjectReference {
  std::string Name;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("name", s.Name, kNone, "Name of the object, in the same namespace.");
  }
};

// Exchanges the caller's token for one meant for the remote side.
struct TokenExchangeSpec {
  std::string Audience;
  std::optional<std::vector<std::string>> Scopes;
  std::string Resource;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("audience", s.Audience, kOmitEmpty, "Audience of the exchanged token.");
    v("scopes", s.Scopes, kOmitEmpty, "Scopes requested for the exchanged token.");
    v("resource", s.Resource, kOmitEmpty, "Resource the exchanged token is meant for.");
  }
};

}  // namespace v1alpha1
