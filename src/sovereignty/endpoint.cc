// Egress checks of endpoint URLs: cluster-internal hosts, the egress lists
// (through the policy's index) and the TLS rule.
#include "sovereignty/endpoint.h"

#include <string>
#include <vector>

#include "common/format.h"
#include "common/text.h"
#include "sovereignty/host_pattern.h"
#include "sovereignty/url.h"

namespace sovereignty {


namespace {

// The text of a URL as it may appear in a message: an authority's userinfo,
// if any, is cut out so that no user name or password is ever shown.
std::string withoutUserinfo(std::string_view raw) {
  std::size_t start = raw.find("//");
  if (start == std::string_view::npos) return std::string(raw);
  start += 2;
  std::size_t end = raw.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = raw.size();
  std::size_t at = raw.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return std::string(raw);
  return std::string(raw.substr(0, start)) + std::string(raw.substr(start + at + 1));
}

}  // namespace

bool IsClusterHost(std::string_view host) {
  std::string lowered;
  const std::string_view h = normaliseHost(host, &lowered);
  if (h == "localhost") return true;
  if (const auto ip = AddrOf(h)) return ip->IsLoopback();
  if (h.find('.') == std::string_view::npos) return !h.empty();
  return h.ends_with(".svc") || h.ends_with(".cluster.local");
}

void checkEndpoint(const Policy& policy, const PolicyIndex& index, std::string_view url, std::vector<Violation>* out) {
  auto invalid = [out](std::string message) { out->push_back({"invalid-url", {}, std::move(message)}); };
  auto parsed = ParseURL(common::TrimWhiteSpace(url));
  if (!parsed.ok()) return invalid(common::Sprintf("invalid URL %q: %v", withoutUserinfo(url), parsed.err));
  const URL& u = parsed.value;
  if (u.Scheme != "http" && u.Scheme != "https") {
    return invalid(common::Sprintf("URL %q: scheme must be http or https", withoutUserinfo(url)));
  }
  if (u.Host.empty()) return invalid(common::Sprintf("URL %q has no host", withoutUserinfo(url)));
  if (u.HasUserinfo) return invalid(common::Sprintf("URL %q must not embed credentials", redact(u)));

  std::string lowered;
  const std::string_view host = normaliseHost(u.Host, &lowered);
  if (!policy.EgressUnrestricted() && !index.HostAllowed(host)) {
    out->push_back({"egress-not-allowed", {},
                    common::Sprintf("host %q is not in allowedEgressHosts/allowedEgressCIDRs", host)});
  }
  if (policy.RequireTLSExternal && u.Scheme == "http" && !IsClusterHost(host)) {
    out->push_back({"insecure-transport", {},
                    common::Sprintf("plain http to non-cluster host %q is not allowed (requireTLSExternal)", host)});
  }
}

std::vector<Violation> checkEndpoint(const Policy& policy, const PolicyIndex& index, std::string_view url,
                                     const std::string& field) {
  std::vector<Violation> out;
  checkEndpoint(policy, index, url, &out);
  for (Violation& v : out) v.Field = field;
  return out;
}

std::vector<Violation> checkEndpoint(const Policy& policy, const std::vector<IPPrefix>& prefixes,
                                     std::string_view url, const std::string& field) {
  return checkEndpoint(policy, MakeIndex(policy, prefixes), url, field);
}

std::vector<Violation> CheckEndpoint(const Policy& policy, std::string_view url) {
  return checkEndpoint(policy, IndexPolicy(policy), url, "url");
}

std::vector<Violation> CheckEndpoint(const Policy& policy, const PolicyIndex& index, std::string_view url) {
  return checkEndpoint(policy, index, url, "url");
}

}  // namespace sovereignty
