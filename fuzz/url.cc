// URLs and the endpoint check. The first line of the input is checked as an
// endpoint as it stands; the input is also placed around credentials whose
// password is a marker, and no finding may ever show that password.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/ascii.h"
#include "common/text.h"
#include "fuzz_support.h"
#include "samples.h"
#include "sovereignty/endpoint.h"
#include "sovereignty/host_pattern.h"
#include "sovereignty/policy.h"
#include "sovereignty/url.h"

namespace {

constexpr std::string_view kPassword = "pw7marker";

std::vector<sovereignty::Violation> checkAll(std::string_view url) {
  std::vector<sovereignty::Violation> found = sovereignty::CheckEndpoint(fuzz::StrictPolicy(), url);
  for (const sovereignty::Violation& v : found) FUZZ_CHECK(v.Field == "url" && !v.Message.empty());
  std::vector<sovereignty::Violation> open = sovereignty::CheckEndpoint(sovereignty::Policy{}, url);
  found.insert(found.end(), open.begin(), open.end());
  return found;
}

// Characters that may stand before "//" and leave it the start of the authority.
bool schemeLike(std::string_view s) {
  for (char c : s) {
    if (common::IsAlpha(c) || common::IsDigit(c)) continue;
    if (c != '+' && c != '-' && c != '.' && c != ':' && c != ' ') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::AsText(data, size);
  const std::size_t nl = text.find('\n');
  const std::string_view line = text.substr(0, nl);

  common::Result<sovereignty::URL> u = sovereignty::ParseURL(line);
  if (u.ok()) {
    const sovereignty::URL& url = u.value;
    FUZZ_CHECK(!url.HasUserinfo || (url.HasAuthority && line.find('@') != std::string_view::npos));
    FUZZ_CHECK(url.Host.size() <= url.HostPort.size() + 1);
    FUZZ_CHECK(common::AsciiLower(url.Scheme) == url.Scheme);
  }
  checkAll(line);
  sovereignty::IsClusterHost(line);
  const std::string_view rest = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  sovereignty::HostMatches(line, rest);

  // Credentials in the authority: the scheme part is what comes before the
  // first "/", the rest of the input follows the "@".
  const std::size_t slash = text.find('/');
  const std::string_view head = text.substr(0, slash);
  const std::string_view tail = slash == std::string_view::npos ? text : text.substr(slash + 1);
  if (!schemeLike(head) || common::ToLower(text).find(kPassword) != std::string::npos) return 0;
  const std::string url = std::string(head) + "//user:" + std::string(kPassword) + "@" + std::string(tail);
  for (const sovereignty::Violation& v : checkAll(url)) {
    FUZZ_CHECK(v.Message.find(kPassword) == std::string::npos);
  }
  return 0;
}
