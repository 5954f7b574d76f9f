// The policy document: decoding (bare or wrapped under "spec"), the short
// forms of "keyCustody" and "telemetry", validation and the views the checks use.
#include "sovereignty/policy.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ascii.h"
#include "common/format.h"
#include "common/fs.h"
#include "common/json.h"
#include "common/json_decode.h"
#include "common/text.h"
#include "sovereignty/internal.h"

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

namespace {

// The outer object of a document: its "kind" and, kept undecoded, its "spec".
struct Wrapper {
  std::string Kind;
  json::Value Spec;
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("kind", s.Kind);
    v("spec", s.Spec);
  }
};

common::Error parseFault(const common::Error& e) { return common::Errorf("sovereignty: parse policy: %w", e); }


// Whether a jurisdiction code has the form EU or EU-DE (alphanumeric pieces joined by "-").
bool validJurisdiction(std::string_view code) {
  for (const std::string& piece : common::Split(code, "-")) {
    if (piece.empty()) return false;
    for (char c : piece) {
      if (!common::IsAlpha(c) && !common::IsDigit(c)) return false;
    }
  }
  return true;
}

}  // namespace

common::Error Policy::Validate() const {
  std::vector<common::Error> faults;
  auto fault = [&](common::Error e) { faults.push_back(std::move(e)); };

  if (!Enforcement.empty() && Enforcement != "enforce" && Enforcement != "audit") {
    fault(common::Errorf("enforcement %q: must be enforce or audit", Enforcement));
  }
  if (AllowedEgressCIDRs) {
    for (const std::string& entry : *AllowedEgressCIDRs) {
      auto prefix = ParsePrefix(common::TrimSpace(entry));
      if (!prefix.ok()) fault(common::Errorf("allowedEgressCIDRs %q: %v", entry, prefix.err));
    }
  }
  if (AllowedEgressHosts) {
    for (const std::string& entry : *AllowedEgressHosts) {
      std::string_view trimmed = common::TrimSpace(entry);
      if (trimmed.empty() || entry.find_first_of("/: ") != std::string::npos) {
        fault(common::Errorf("allowedEgressHosts %q: must be a host or host glob", entry));
      } else if (crossesLabel(common::ToLower(trimmed))) {
        fault(common::Errorf("allowedEgressHosts %q: a leading wildcard must be a whole label (\"*.example.com\")",
                             entry));
      }
    }
  }
  for (const std::string& cls : RequireAttestationFor) {
    if (cls != "gvisor" && cls != "confidential" && cls != "microvm") {
      fault(common::Errorf("requireAttestationFor %q: unknown isolation class", cls));
    }
  }
  std::vector<std::string> codes{Jurisdiction};
  if (AllowedJurisdictions) codes.insert(codes.end(), AllowedJurisdictions->begin(), AllowedJurisdictions->end());
  for (const std::string& code : codes) {
    if (!code.empty() && !validJurisdiction(code)) {
      fault(common::Errorf("jurisdiction %q: must look like EU or EU-DE", code));
    }
  }
  if (AuditRetentionDays < 0) fault(common::Error::New("auditRetentionDays must be >= 0"));
  if (Telemetry.Enabled) {
    // Telemetry leaves the cluster like any other egress: the same lists
    // and the same TLS rule apply.
    const std::shared_ptr<const PolicyIndex> index = IndexOf(*this);
    for (const std::string& endpoint : Telemetry.Endpoints) {
      for (const Violation& v : checkEndpoint(*this, *index, endpoint, "url")) {
        fault(common::Errorf("telemetry endpoint: %s", v.Message));
      }
    }
  }
  if (faults.empty()) return common::Error();
  return common::Error::Join(faults);
}

std::vector<IPPrefix> Policy::EgressPrefixes() const {
  return AllowedEgressCIDRs ? parsePrefixes(*AllowedEgressCIDRs) : std::vector<IPPrefix>{};
}

common::Error Validate(const Policy* policy) {
  if (policy == nullptr) return common::Error::New("sovereignty: nil policy");
  return policy->Validate();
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

common::Result<Policy> ParsePolicy(std::string_view bytes) {
  json::Value doc;
  if (common::Error e = json::Parse(bytes, json::Trailing::kWhiteSpaceOnly, &doc)) return parseFault(e);
  return ParsePolicy(doc);
}

common::Result<Policy> ParsePolicy(const json::Value& doc) {
  Wrapper wrapper;
  json::Decoder lenient(json::DecodeOptions{});
  if (common::Error e = lenient.DecodeRecord(doc, &wrapper)) return parseFault(e);
  bool hasSpec = false;
  for (const auto& member : doc.members) {
    if (common::EqualFold(member.first, "spec")) hasSpec = true;
  }

  // A bare policy without a kind is read strictly so that a misspelt key is
  // reported rather than silently dropping a restriction.
  const json::Value& body = hasSpec ? wrapper.Spec : doc;
  const bool strict = wrapper.Kind.empty() && !hasSpec;

  Policy policy;
  json::Decoder decoder(json::DecodeOptions{.strict = strict});
  if (common::Error e = decoder.DecodeRecord(body, &policy)) return parseFault(e);
  // The record is complete: its lists go into lookups once, for validation
  // and for every check that follows.
  policy.Index = IndexPolicy(policy);
  if (common::Error e = policy.Validate()) return common::Errorf("sovereignty: invalid policy: %w", e);
  return policy;
}

common::Result<Policy> LoadPolicy(const std::string& path) {
  common::Result<std::string> bytes = common::fs::ReadFile(path, common::fs::kMaxDocumentFile);
  if (!bytes.ok()) return bytes.err;
  return ParsePolicy(bytes.value);
}

bool JurisdictionAllows(std::string_view allowed, std::string_view declared) {
  const std::string a = common::ToUpper(common::TrimSpace(allowed));
  const std::string d = common::ToUpper(common::TrimSpace(declared));
  if (a.empty() || d.empty()) return false;
  return a == d || common::HasPrefix(d, a + "-");
}

bool JurisdictionAllowed(const std::vector<std::string>& allowed, std::string_view declared) {
  for (const std::string& a : allowed) {
    if (JurisdictionAllows(a, declared)) return true;
  }
  return false;
}

}  // namespace sovereignty
