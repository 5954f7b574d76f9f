// The sovereignty policy engine: the policy document, and the checks of
// endpoints, images and whole agents that yield findings and a report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/json_decode.h"
#include "common/json_write.h"

namespace sovereignty {

// One finding of a check.
struct Violation {
  std::string Code;
  std::string Field;
  std::string Message;

  // "FIELD: MESSAGE", or MESSAGE alone when the field is empty.
  std::string String() const;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("code", s.Code);
    v("field", s.Field, common::json::kOmitEmpty);
    v("message", s.Message);
  }
};

// "enforce" or "audit"; empty counts as "enforce".
using Enforcement = std::string;

struct KeyCustody {
  std::string Mode;
  std::string SigningKeyURI;
  std::string AuditKeyURI;

  // The object form; the member also has a short string form (policy.cc).
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("mode", s.Mode);
    v("signingKeyURI", s.SigningKeyURI);
    v("auditKeyURI", s.AuditKeyURI);
  }
};

struct Telemetry {
  bool Enabled = false;
  std::vector<std::string> Endpoints;

  // The object form; the member also has the short string form "off".
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("enabled", s.Enabled);
    v("endpoints", s.Endpoints);
  }
};

// "keyCustody" and "telemetry" also take a short string form.
common::Error DecodeJSON(common::json::Decoder& d, const common::json::Value& v, KeyCustody* out);
common::Error DecodeJSON(common::json::Decoder& d, const common::json::Value& v, Telemetry* out);

// The optional lists tell "not given" (nullopt: no restriction) from
// "given empty" (nothing allowed).
struct Policy {
  std::string Jurisdiction;
  std::optional<std::vector<std::string>> AllowedJurisdictions;
  std::optional<std::vector<std::string>> AllowedRegistries;
  bool RequireDigest = false;
  std::optional<std::vector<std::string>> AllowedEgressHosts;
  std::optional<std::vector<std::string>> AllowedEgressCIDRs;
  bool RequireTLSExternal = false;
  std::vector<std::string> RequireAttestationFor;
  sovereignty::KeyCustody KeyCustody;
  sovereignty::Telemetry Telemetry;
  std::int64_t AuditRetentionDays = 0;
  sovereignty::Enforcement Enforcement;

  // Every broken rule as one error (messages joined by line feeds).
  common::Error Validate() const;
  // True when neither egress list is given.
  bool EgressUnrestricted() const;
  // The jurisdiction codes that constrain a tier, and whether there is a constraint.
  std::pair<std::vector<std::string>, bool> JurisdictionConstraint() const;
  // Enforcement, or "enforce" when it is empty.
  sovereignty::Enforcement EffectiveEnforcement() const;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("jurisdiction", s.Jurisdiction);
    v("allowedJurisdictions", s.AllowedJurisdictions);
    v("allowedRegistries", s.AllowedRegistries);
    v("requireDigest", s.RequireDigest);
    v("allowedEgressHosts", s.AllowedEgressHosts);
    v("allowedEgressCIDRs", s.AllowedEgressCIDRs);
    v("requireTLSExternal", s.RequireTLSExternal);
    v("requireAttestationFor", s.RequireAttestationFor);
    v("keyCustody", s.KeyCustody);
    v("telemetry", s.Telemetry);
    v("auditRetentionDays", s.AuditRetentionDays);
    v("enforcement", s.Enforcement);
  }
};

// Decodes and validates one policy document (bare, or wrapped under "spec").
common::Result<Policy> ParsePolicy(std::string_view bytes);
// Reads the whole file and parses it; a read failure is returned unchanged.
common::Result<Policy> LoadPolicy(const std::string& path);

// Checks one endpoint URL; every violation has the field "url".
std::vector<Violation> CheckEndpoint(const Policy& policy, std::string_view url);
// Checks one image reference; every violation has the field "image".
std::vector<Violation> CheckImage(const Policy& policy, std::string_view ref);

// The flat description of an agent.
struct AgentSpecLite {
  std::string Image;
  std::string ModelEndpoint;
  std::vector<std::string> ModelFallbacks;
  std::vector<std::string> ToolURLs;
  std::string TierJurisdiction;
  std::string TierIsolation;
  bool TierAttestationRequired = false;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("image", s.Image);
    v("modelEndpoint", s.ModelEndpoint);
    v("modelFallbacks", s.ModelFallbacks);
    v("toolURLs", s.ToolURLs);
    v("tierJurisdiction", s.TierJurisdiction);
    v("tierIsolation", s.TierIsolation);
    v("tierAttestationRequired", s.TierAttestationRequired);
  }
};

// The result of an agent check.
struct Report {
  bool Compliant = false;
  sovereignty::Enforcement Enforcement;
  std::vector<Violation> Violations;

  // Compliant, or Enforcement exactly "audit".
  bool Admit() const;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("compliant", s.Compliant);
    v("enforcement", s.Enforcement);
    v("violations", s.Violations, common::json::kOmitEmpty);
  }
};

Report CheckAgent(const Policy& policy, const AgentSpecLite& agent);

// Whether `allowed` admits `declared` (equal, or a sub-jurisdiction).
bool JurisdictionAllows(std::string_view allowed, std::string_view declared);
bool JurisdictionAllowed(const std::vector<std::string>& allowed, std::string_view declared);

// Enforcement of a policy that may be missing: "enforce" when there is none.
sovereignty::Enforcement EffectiveEnforcement(const Policy* policy);
// Validate of a policy that may be missing: "sovereignty: nil policy" when there is none.
common::Error Validate(const Policy* policy);

// An IPv4 or IPv6 address; IPv4 uses the first four bytes.
struct IPAddr {
  bool V4 = false;
  std::uint8_t Bytes[16] = {};
  std::string Zone;  // IPv6 only; empty when none

  // The IPv4 address of an IPv4-mapped IPv6 address (::ffff:a.b.c.d), zone dropped;
  // every other address unchanged.
  IPAddr Unmap() const;
  bool IsLoopback() const;
};

// An IP prefix in CIDR form, address bits beyond Bits cleared by parsePrefixes.
struct IPPrefix {
  IPAddr Addr;
  int Bits = 0;
};

// Reads an IPv4 literal (four decimal fields 0-255, no leading zeros) or an
// IPv6 literal (RFC 4291 text forms, optional "%zone").
common::Result<IPAddr> ParseAddr(std::string_view text);
// Reads "ADDRESS/LENGTH"; no zone, no sign or leading zero in the length.
// Host bits are kept as written.
common::Result<IPPrefix> ParsePrefix(std::string_view text);

// The egress prefixes of a policy: unreadable entries left out, host bits cleared.
std::vector<IPPrefix> parsePrefixes(const std::vector<std::string>& cidrs);
// Whether a prefix of the list holds the address.
bool ipAllowed(const std::vector<IPPrefix>& prefixes, const IPAddr& addr);
// Whether the egress lists admit the endpoint host (lower case, no trailing dot).
bool hostAllowed(const Policy& policy, const std::vector<IPPrefix>& prefixes, std::string_view host);
// Checks one endpoint against an already read prefix list of the same policy.
std::vector<Violation> checkEndpoint(const Policy& policy, const std::vector<IPPrefix>& prefixes,
                                     std::string_view url, const std::string& field);

// Host pattern matching: "*", "*.domain", an exact name, or a glob.
bool HostMatches(std::string_view pattern, std::string_view host);
// A lower-case, trimmed pattern whose leading "*" is not a whole label.
bool crossesLabel(std::string_view pattern);
// localhost, loopback addresses, single-label names, *.svc and *.cluster.local.
bool IsClusterHost(std::string_view host);

// The parts of a URL that the endpoint check reads.
struct URL {
  std::string Scheme;        // lower case
  bool HasAuthority = false;  // "//" followed the scheme
  bool HasUserinfo = false;   // an "@" in the authority
  std::string Userinfo;
  std::string HostPort;  // the authority after the userinfo, as written
  std::string Host;      // brackets and port removed; an IPv6 zone as "%zone"
  std::string Port;
  std::string Opaque;    // the text after "scheme:" when no authority follows
  std::string Path;
  bool HasQuery = false;
  std::string Query;
  bool HasFragment = false;
  std::string Fragment;
};
common::Result<URL> ParseURL(std::string_view text);
// The URL written back without its userinfo and "@".
std::string redact(const URL& url);

// The default registry of image references without a registry part, and the
// two other names under which it is known.
inline constexpr std::string_view kDefaultRegistry = "docker.io";
inline constexpr std::string_view kDefaultRegistryIndex = "index.docker.io";
inline constexpr std::string_view kDefaultRegistryAPI = "registry-1.docker.io";

// A container image reference, normalised.
struct ImageRef {
  std::string Registry;
  std::string Repository;
  std::string Tag;
  std::string Digest;

  // Registry + "/" + Repository.
  std::string Name() const;
};
common::Result<ImageRef> ParseImage(std::string_view ref);
// An allowedRegistries entry as a registry prefix (possibly empty).
std::string normaliseRegistryPrefix(std::string_view entry);
// "sha256:" followed by exactly 64 lower-case hexadecimal digits.
bool validSHA256Digest(std::string_view digest);
// Whether a jurisdiction code has the form EU or EU-DE (alphanumeric pieces joined by "-").
bool validJurisdiction(std::string_view code);

}  // namespace sovereignty
