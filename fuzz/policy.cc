// Policy documents, bare or as resources, and the checks run against them.
// A policy that was accepted is valid, and written back as JSON it parses
// to the same policy.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/json_decode.h"
#include "common/json_write.h"
#include "fuzz_support.h"
#include "samples.h"
#include "sovereignty/agent.h"
#include "sovereignty/crdadapter/adapter.h"
#include "sovereignty/endpoint.h"
#include "sovereignty/image.h"
#include "sovereignty/policy.h"

namespace {

namespace json = common::json;

// The checks never fail; their findings match the report's verdict.
void runChecks(const sovereignty::Policy& policy) {
  const sovereignty::AgentSpecLite& agent = fuzz::SampleAgent();
  sovereignty::Report r = sovereignty::CheckAgent(policy, agent);
  FUZZ_CHECK(r.Compliant == r.Violations.empty());
  FUZZ_CHECK(r.Enforcement == policy.EffectiveEnforcement());
  FUZZ_CHECK(r.Admit() == (r.Compliant || r.Enforcement == "audit"));
  for (const sovereignty::Violation& v : r.Violations) FUZZ_CHECK(!v.Code.empty() && !v.Field.empty());
  sovereignty::CheckImage(policy, agent.Image);
  sovereignty::CheckImage(policy, "busybox");
  sovereignty::CheckEndpoint(policy, agent.ModelEndpoint);
  sovereignty::CheckEndpoint(policy, "http://192.168.1.10:8080/");
  // The policy's own lists as items, as check-image and check-url would be given them.
  if (policy.AllowedEgressHosts) {
    for (const std::string& h : *policy.AllowedEgressHosts) sovereignty::CheckEndpoint(policy, "https://" + h + "/");
  }
  if (policy.AllowedRegistries) {
    for (const std::string& reg : *policy.AllowedRegistries) sovereignty::CheckImage(policy, reg + "/app:1");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::AsText(data, size);

  common::Result<sovereignty::Policy> bare = sovereignty::ParsePolicy(text);
  if (bare.ok()) {
    FUZZ_CHECK(!bare.value.Validate());
    runChecks(bare.value);
    fuzz::CheckRewrite(
        json::WriteText(bare.value, json::Writer::Style::kCompact),
        [](const std::string& written) -> std::optional<sovereignty::Policy> {
          common::Result<sovereignty::Policy> p = sovereignty::ParsePolicy(written);
          if (!p.ok()) return std::nullopt;
          return p.value;
        },
        [](const sovereignty::Policy& p) { return json::WriteText(p, json::Writer::Style::kCompact); });
  } else {
    FUZZ_CHECK(!bare.err.Message().empty());
  }

  // The input of check-agent: a resource, or a bare document in YAML or JSON.
  // Policies from resources are not validated, so the checks must take any.
  common::Result<sovereignty::Policy> loaded = crdadapter::LoadPolicy(text);
  if (loaded.ok()) runChecks(loaded.value);
  return 0;
}
