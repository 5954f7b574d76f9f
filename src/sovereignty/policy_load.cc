// Reading a policy document (bare, or wrapped under "spec") and validating
// it. Validation runs the endpoint check on the telemetry endpoints, so this
// stands above the checks while the record itself (policy.cc) stands below.
#include <string>
#include <utility>
#include <vector>

#include "common/ascii.h"
#include "common/format.h"
#include "common/fs.h"
#include "common/json.h"
#include "common/json_decode.h"
#include "common/text.h"
#include "sovereignty/endpoint.h"
#include "sovereignty/host_pattern.h"
#include "sovereignty/index.h"
#include "sovereignty/policy.h"

namespace sovereignty {

namespace json = common::json;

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
      auto prefix = ParsePrefix(common::TrimWhiteSpace(entry));
      if (!prefix.ok()) fault(common::Errorf("allowedEgressCIDRs %q: %v", entry, prefix.err));
    }
  }
  if (AllowedEgressHosts) {
    for (const std::string& entry : *AllowedEgressHosts) {
      std::string_view trimmed = common::TrimWhiteSpace(entry);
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
    const PolicyIndex index = IndexPolicy(*this);
    for (const std::string& endpoint : Telemetry.Endpoints) {
      for (const Violation& v : checkEndpoint(*this, index, endpoint, "url")) {
        fault(common::Errorf("telemetry endpoint: %s", v.Message));
      }
    }
  }
  if (faults.empty()) return common::Error();
  return common::Error::Join(faults);
}

common::Error Validate(const Policy* policy) {
  if (policy == nullptr) return common::Error::New("sovereignty: nil policy");
  return policy->Validate();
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
  const bool hasSpec = json::FindMember(doc, "spec") != nullptr;

  // A bare policy without a kind is read strictly so that a misspelt key is
  // reported rather than silently dropping a restriction.
  const json::Value& body = hasSpec ? wrapper.Spec : doc;
  const bool strict = wrapper.Kind.empty() && !hasSpec;

  Policy policy;
  json::Decoder decoder(json::DecodeOptions{.strict = strict});
  if (common::Error e = decoder.DecodeRecord(body, &policy)) return parseFault(e);
  if (common::Error e = policy.Validate()) return common::Errorf("sovereignty: invalid policy: %w", e);
  return policy;
}

common::Result<Policy> LoadPolicy(const std::string& path) {
  common::Result<std::string> bytes = common::fs::ReadFile(path, common::fs::kMaxDocumentFile);
  if (!bytes.ok()) return bytes.err;
  return ParsePolicy(bytes.value);
}

}  // namespace sovereignty
