// The agent input of check-agent: telling resource files from a flat JSON
// description, decoding every document, and checking each decoded agent
// with its tier. Decoding reads common documents straight from the YAML
// events through a cursor: what it takes must be what decoding the
// document's JSON value gives. A
// decoded record written back as JSON must decode to the same record.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_decode.h"
#include "common/json_write.h"
#include "fuzz_support.h"
#include "samples.h"
#include "sovereignty/agent.h"
#include "sovereignty/crdadapter/adapter.h"
#include "sovereignty/crdadapter/decode.h"
#include "sovereignty/policy.h"
#include "policyload/policyload.h"
#include "v1alpha1/v1alpha1.h"
#include "yaml/cursor.h"
#include "yaml/yaml.h"

namespace {

namespace json = common::json;

// Writing a decoded record and decoding the text again gives the same text.
template <class T>
void checkRewrite(const T& record, std::vector<T> crdadapter::Objects::*kind) {
  fuzz::CheckRewrite(
      json::WriteText(record, json::Writer::Style::kCompact),
      [kind](const std::string& text) -> std::optional<T> {
        common::Result<crdadapter::Objects> again = crdadapter::Decode(text);
        if (!again.ok() || (again.value.*kind).size() != 1) return std::nullopt;
        return (again.value.*kind).front();
      },
      [](const T& r) { return json::WriteText(r, json::Writer::Style::kCompact); });
}

template <class T>
std::string writtenAll(const std::vector<T>& records) {
  std::string out;
  for (const T& r : records) out += json::WriteText(r, json::Writer::Style::kCompact) + "\n";
  return out;
}

// Each document read through the YAML events' cursor: what it takes is
// what reading the document's JSON value gives.
void checkCursor(std::string_view text) {
  for (std::string_view doc : policyload::SplitYAML(text)) {
    common::Result<json::Value> value = yaml::ParseValue(doc);
    const json::DecodeOptions strict{.strict = true, .scalars_as_text = true};
    yaml::EventCursor c(doc);
    v1alpha1::Agent fromCursor;
    if (!c.Start() || json::ReadRecord(c, &fromCursor, strict) || !c.Finish()) continue;
    FUZZ_CHECK(value.ok());
    v1alpha1::Agent fromValue;
    FUZZ_CHECK(!json::Decoder(strict).Decode(value.value, &fromValue));
    FUZZ_CHECK(json::WriteText(fromCursor, json::Writer::Style::kCompact) ==
               json::WriteText(fromValue, json::Writer::Style::kCompact));
  }
}

void checkReport(const sovereignty::Report& report) {
  static const std::set<std::string> kCodes = {
      "invalid-url",           "egress-not-allowed",      "insecure-transport",
      "registry-not-allowed",  "digest-required",         "invalid-image",
      "jurisdiction-unspecified", "jurisdiction-not-allowed", "attestation-required"};
  FUZZ_CHECK(report.Compliant == report.Violations.empty());
  for (const sovereignty::Violation& v : report.Violations) {
    FUZZ_CHECK(kCodes.count(v.Code) == 1);
    FUZZ_CHECK(v.Code != "attestation-required");
    FUZZ_CHECK(!v.Message.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::AsText(data, size);
  if (!crdadapter::IsCRD(text)) {
    // The other agent input of check-agent: a flat description, read strictly
    // from the first JSON value.
    sovereignty::AgentSpecLite lite;
    if (!json::ReadText(text, &lite, {.strict = true}, json::Trailing::kIgnore)) {
      sovereignty::Report r = sovereignty::CheckAgent(fuzz::StrictPolicy(), lite);
      FUZZ_CHECK(r.Compliant == r.Violations.empty());
    }
  }
  common::Result<crdadapter::Objects> objs = crdadapter::Decode(text);
  checkCursor(text);
  if (!objs.ok()) {
    FUZZ_CHECK(!objs.err.Message().empty());
    return 0;
  }
  const crdadapter::Objects& o = objs.value;
  for (const v1alpha1::TrustTier& tier : o.Tiers) {
    const v1alpha1::TrustTier* found = o.Tier(tier.Metadata.Name);
    FUZZ_CHECK(found != nullptr && found->Metadata.Name == tier.Metadata.Name);
  }
  sovereignty::Policy open;
  for (const v1alpha1::Agent& agent : o.Agents) {
    const v1alpha1::TrustTier* tier = o.Tier(agent.Spec.Tier);
    const v1alpha1::TrustTierSpec* spec = tier != nullptr ? &tier->Spec : nullptr;
    checkReport(crdadapter::Check(fuzz::StrictPolicy(), agent.Spec, spec));
    checkReport(crdadapter::Check(fuzz::StrictPolicy(), agent.Spec, nullptr));
    // A policy that restricts nothing finds nothing but malformed endpoints and images.
    for (const sovereignty::Violation& v : crdadapter::Check(open, agent.Spec, spec).Violations) {
      FUZZ_CHECK(v.Code == "invalid-url" || v.Code == "invalid-image" || v.Code == "jurisdiction-unspecified");
    }
  }
  // Records carry their kind, so each one written back decodes alone.
  if (!o.Agents.empty()) checkRewrite(o.Agents.front(), &crdadapter::Objects::Agents);
  if (!o.Tiers.empty()) checkRewrite(o.Tiers.front(), &crdadapter::Objects::Tiers);
  if (!o.Policies.empty()) checkRewrite(o.Policies.front(), &crdadapter::Objects::Policies);
  return 0;
}
