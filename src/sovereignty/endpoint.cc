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

Violation invalidURL(const std::string& field, std::string message) {
  return Violation{"invalid-url", field, std::move(message)};
}

}  // namespace

bool IsClusterHost(std::string_view host) {
  const std::string lower = common::ToLower(host);
  const std::string_view h = dropTrailingDot(lower);
  if (h == "localhost") return true;
  if (auto ip = ParseAddr(h); ip.ok()) return ip.value.IsLoopback();
  if (h.find('.') == std::string_view::npos) return !h.empty();
  return h.ends_with(".svc") || h.ends_with(".cluster.local");
}

std::vector<Violation> checkEndpoint(const Policy& policy, const PolicyIndex& index, std::string_view url,
                                     const std::string& field) {
  auto parsed = ParseURL(common::TrimWhiteSpace(url));
  if (!parsed.ok()) {
    return {invalidURL(field, common::Sprintf("invalid URL %q: %v", withoutUserinfo(url), parsed.err))};
  }
  const URL& u = parsed.value;
  if (u.Scheme != "http" && u.Scheme != "https") {
    return {invalidURL(field, common::Sprintf("URL %q: scheme must be http or https", withoutUserinfo(url)))};
  }
  if (u.Host.empty()) return {invalidURL(field, common::Sprintf("URL %q has no host", withoutUserinfo(url)))};
  if (u.HasUserinfo) return {invalidURL(field, common::Sprintf("URL %q must not embed credentials", redact(u)))};

  const std::string lower = common::ToLower(u.Host);
  const std::string host(dropTrailingDot(lower));
  std::vector<Violation> out;
  if (!policy.EgressUnrestricted() && !index.HostAllowed(host)) {
    out.push_back({"egress-not-allowed", field,
                   common::Sprintf("host %q is not in allowedEgressHosts/allowedEgressCIDRs", host)});
  }
  if (policy.RequireTLSExternal && u.Scheme == "http" && !IsClusterHost(host)) {
    out.push_back({"insecure-transport", field,
                   common::Sprintf("plain http to non-cluster host %q is not allowed (requireTLSExternal)", host)});
  }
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
