// The policy record: the short forms of "keyCustody" and "telemetry", the
// views the checks use and the jurisdiction rule. Reading and validating a
// document is in policy_load.cc, above the checks it runs.
#include "sovereignty/policy.h"

#include <string>
#include <utility>
#include <vector>

#include "common/format.h"
#include "common/json.h"
#include "common/json_decode.h"
#include "common/text.h"

namespace sovereignty {

namespace json = common::json;

// "keyCustody": a short form ("kms", "file" or "", "pkcs11"; null reads as
// "") or an object decoded leniently that replaces the whole member.
common::Error DecodeJSON(json::Decoder&, const json::Value& v, KeyCustody* out) {
  if (v.IsNull() || v.IsString()) {
    const std::string& s = v.text;  // empty for null
    KeyCustody k;
    if (s == "kms") {
      k.Mode = "customer-kms";
    } else if (s == "file" || s.empty()) {
      k.Mode = "customer-file";
    } else if (s == "pkcs11") {
      k.Mode = "customer-hsm";
    } else {
      return common::Errorf("keyCustody: unknown value %q", s);
    }
    *out = std::move(k);
    return common::Error();
  }
  KeyCustody k;
  json::Decoder lenient(json::DecodeOptions{});
  if (common::Error e = lenient.DecodeRecord(v, &k)) return common::Errorf("keyCustody: %w", e);
  *out = std::move(k);
  return common::Error();
}

// "telemetry": "" or "off" (null reads as ""), or an object decoded
// leniently that replaces both members.
common::Error DecodeJSON(json::Decoder&, const json::Value& v, Telemetry* out) {
  if (v.IsNull() || v.IsString()) {
    if (!v.text.empty() && v.text != "off") {
      return common::Errorf("telemetry: only \"off\" is permitted, got %q", v.text);
    }
    *out = Telemetry{};
    return common::Error();
  }
  Telemetry t;
  json::Decoder lenient(json::DecodeOptions{});
  if (common::Error e = lenient.DecodeRecord(v, &t)) return common::Errorf("telemetry: %w", e);
  *out = std::move(t);
  return common::Error();
}

bool Policy::EgressUnrestricted() const { return !AllowedEgressHosts && !AllowedEgressCIDRs; }

std::pair<std::vector<std::string>, bool> Policy::JurisdictionConstraint() const {
  if (AllowedJurisdictions) return {*AllowedJurisdictions, true};
  if (!Jurisdiction.empty()) return {{Jurisdiction}, true};
  return {{}, false};
}

Enforcement Policy::EffectiveEnforcement() const { return Enforcement.empty() ? "enforce" : Enforcement; }

Enforcement EffectiveEnforcement(const Policy* policy) {
  return policy == nullptr ? "enforce" : policy->EffectiveEnforcement();
}

bool JurisdictionAllows(std::string_view allowed, std::string_view declared) {
  const std::string a = common::ToUpper(common::TrimWhiteSpace(allowed));
  const std::string d = common::ToUpper(common::TrimWhiteSpace(declared));
  if (a.empty() || d.empty()) return false;
  return a == d || d.starts_with(a + "-");
}

bool JurisdictionAllowed(const std::vector<std::string>& allowed, std::string_view declared) {
  for (const std::string& a : allowed) {
    if (JurisdictionAllows(a, declared)) return true;
  }
  return false;
}

}  // namespace sovereignty
