#include "sovereignty/crdadapter/adapter.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/format.h"
#include "common/text.h"
#include "sovereignty/crdadapter/decode.h"
#include "yaml/json_text.h"
#include "yaml/yaml.h"

namespace crdadapter {
namespace {

// What LoadPolicy reports for input without any document: empty, or only
// white space, comments and document separators.
constexpr const char* kNoPolicy = "the file holds no policy: it is empty or holds only comments and document separators";

constexpr std::string_view kToolPathHead = "spec.tools[";
constexpr std::string_view kToolPathTail = "].url";
constexpr std::string_view kNamedToolPathTail = "].upstreamURL";

// The smallest tool position, at least `from` and below `count`, whose
// engine path "spec.tools[N].url" occurs in `field`; `count` when none does.
// The path's number is written in plain decimal, so only that form counts.
std::size_t nextToolPath(std::string_view field, std::size_t from, std::size_t count) {
  std::size_t best = count;
  for (std::size_t at = field.find(kToolPathHead); at != std::string_view::npos;
       at = field.find(kToolPathHead, at + 1)) {
    std::size_t i = at + kToolPathHead.size();
    const std::size_t digits = i;
    std::size_t n = 0;  // stops growing once past `count`, so it cannot overflow
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') {
      if (n <= count) n = n * 10 + static_cast<std::size_t>(field[i] - '0');
      ++i;
    }
    if (i == digits || (i - digits > 1 && field[digits] == '0')) continue;
    if (n < from || n >= best) continue;
    if (field.substr(i, kToolPathTail.size()) != kToolPathTail) continue;
    best = n;
  }
  return best;
}

// Names the tools in a violation's field: for each tool position in order,
// from `from` on, the first "spec.tools[N].url" becomes
// "spec.tools[NAME].upstreamURL". Positions whose path does not occur change
// nothing, so only those that do are visited, in the same order; a name that
// itself holds such a path is renamed by the later positions just the same.
void nameTools(std::string* field, const std::vector<std::string_view>& toolNames, std::size_t from) {
  for (std::size_t i = nextToolPath(*field, from, toolNames.size()); i < toolNames.size();
       i = nextToolPath(*field, i + 1, toolNames.size())) {
    const std::string path = common::Sprintf("spec.tools[%d].url", i);
    const std::size_t at = field->find(path);
    field->replace(at, path.size(), common::Sprintf("spec.tools[%s].upstreamURL", toolNames[i]));
  }
}

// The text of a YAML value as JSON text written and read back holds it: a
// byte that is not UTF-8 (only a !!binary scalar can hold one) becomes
// U+FFFD, as the JSON writer turns it into \ufffd.
void asWrittenText(std::string* s) {
  if (common::ValidUTF8(*s)) return;
  std::string out;
  out.reserve(s->size() + 8);
  for (std::size_t i = 0; i < s->size();) {
    common::Rune r = common::DecodeRune(*s, i);
    if (r.r == common::kRuneError && r.width == 1) {
      common::AppendRune(&out, common::kRuneError);
    } else {
      out.append(*s, i, r.width);
    }
    i += r.width;
  }
  *s = std::move(out);
}

void asWritten(common::json::Value* v) {
  if (v->IsString()) asWrittenText(&v->text);
  for (common::json::Value& item : v->items) asWritten(&item);
  for (common::json::Member& m : v->members) {
    asWrittenText(&m.first);
    asWritten(&m.second);
  }
}

// The policy of a resource's spec, which it is taken from: the lists,
// as long as the policy file, move rather than being copied.
sovereignty::Policy policyFromSpec(v1alpha1::SovereigntyPolicySpec&& spec) {
  sovereignty::Policy p;
  // A jurisdiction of its own only counts beside a list of allowed ones.
  if (spec.AllowedJurisdictions && !spec.AllowedJurisdictions->empty()) p.Jurisdiction = std::move(spec.Jurisdiction);
  p.AllowedJurisdictions = std::move(spec.AllowedJurisdictions);
  p.AllowedRegistries = std::move(spec.AllowedRegistries);
  p.AllowedEgressHosts = std::move(spec.AllowedEgressHosts);
  p.AllowedEgressCIDRs = std::move(spec.AllowedEgressCIDRs);
  if (spec.RequireAttestationFor) {
    p.RequireAttestationFor.assign(std::make_move_iterator(spec.RequireAttestationFor->begin()),
                                   std::make_move_iterator(spec.RequireAttestationFor->end()));
  }
  p.AuditRetentionDays = spec.AuditRetentionDays;
  p.Enforcement = std::move(spec.Enforcement);
  return p;
}

// Whether the first document `doc`, cut from `data`, reads as the whole of
// `data` does: nothing stands before it (white space there may change how
// YAML indents it), only white space after it, and no block scalar in it
// could keep that white space's line breaks.
bool readsAsWhole(std::string_view doc, std::string_view data) {
  if (doc.data() != data.data()) return false;
  if (doc.size() == data.size()) return true;
  if (data.substr(doc.size()).find_first_not_of(" \t\r\n") != std::string_view::npos) return false;
  return doc.find_first_of("|>") == std::string_view::npos;
}

}  // namespace

common::Result<sovereignty::Policy> LoadPolicy(std::string_view data) {
  // A bare policy in JSON that YAML reads alike is read by the JSON reader
  // alone; it holds only ASCII, so it is text as written.
  {
    common::json::TextCursor plain;
    common::json::Value doc;
    if (yaml::ReadJSONAsYAMLWould(data, &plain) && plain.Take(&doc) && !MarksResources(doc)) {
      return sovereignty::ParsePolicy(doc);
    }
  }
  Resources input = ReadResources(data);
  if (input.IsCRD) {
    if (!input.Decoded.ok()) return input.Decoded.err;
    Objects& objs = input.Decoded.value;
    if (objs.Policies.size() != 1) {
      return common::Errorf("want exactly one SovereigntyPolicy, found %d", objs.Policies.size());
    }
    return policyFromSpec(std::move(objs.Policies.front().Spec));
  }
  // A bare policy: the document just read, when it was read from the whole
  // input but for white space after it.
  if (!input.Value.IsNull() && readsAsWhole(input.ValueText, data)) {
    asWritten(&input.Value);
    return sovereignty::ParsePolicy(input.Value);
  }
  // A truncated or wrongly templated file must not pass for a policy that
  // restricts nothing; an explicit {} or null still does.
  if (common::TrimWhiteSpace(data).empty() || !yaml::HasContent(data)) return common::Error::New(kNoPolicy);
  // A bare policy: the first YAML document of the whole input.
  common::Result<common::json::Value> doc = yaml::ParseValue(data);
  if (!doc.ok()) return doc.err;
  asWritten(&doc.value);
  return sovereignty::ParsePolicy(doc.value);
}

sovereignty::Report Check(const sovereignty::Policy& policy, const v1alpha1::AgentSpec& agent,
                          const v1alpha1::TrustTierSpec* tier) {
  // The agent's texts are checked where they stand in its records.
  sovereignty::AgentView lite;
  lite.Image = agent.Image;
  lite.ModelEndpoint = agent.Model.Endpoint;
  if (agent.Model.Fallbacks) {
    lite.ModelFallbacks.reserve(agent.Model.Fallbacks->size());
    for (const v1alpha1::ModelFallback& f : *agent.Model.Fallbacks) lite.ModelFallbacks.push_back(f.Endpoint);
  }
  // Tools that name a server instead of a URL are not checked; the names of
  // the others, position by position, turn the engine's tool paths back into
  // the agent's own.
  std::vector<std::string_view> toolNames;
  if (agent.Tools) {
    lite.ToolURLs.reserve(agent.Tools->size());
    toolNames.reserve(agent.Tools->size());
    for (const v1alpha1::ToolSpec& t : *agent.Tools) {
      if (t.UpstreamURL.empty()) continue;
      lite.ToolURLs.push_back(t.UpstreamURL);
      toolNames.push_back(t.Name);
    }
  }
  if (tier != nullptr) {
    lite.TierJurisdiction = tier->Jurisdiction;
    lite.TierIsolation = tier->Isolation;
    lite.TierAttestationRequired = tier->AttestationRequired;
  }

  // The engine's path of tool N, "spec.tools[N].url", renamed position by
  // position: N itself makes it "spec.tools[NAME].upstreamURL", no earlier
  // position occurs in it, and later ones may occur only where the name
  // stands (a name such as "3].url" completes one with the text before it).
  // No other path of the engine holds a tool path, so naming is done here,
  // for the tools with findings, and nowhere else.
  auto toolPath = [&toolNames](std::size_t i) {
    const std::string_view name = toolNames[i];
    std::string field;
    field.reserve(kToolPathHead.size() + name.size() + kNamedToolPathTail.size());
    field.append(kToolPathHead).append(name).append(kNamedToolPathTail);
    nameTools(&field, toolNames, i + 1);
    return field;
  };
  sovereignty::Report report = sovereignty::CheckAgent(policy, sovereignty::IndexPolicy(policy), lite, toolPath);

  std::erase_if(report.Violations, [tier](const sovereignty::Violation& v) {
    // Attestation findings are never reported for resource input.
    return (tier == nullptr && v.Field.starts_with("tier")) || v.Code == "attestation-required";
  });
  report.Compliant = report.Violations.empty();
  return report;
}

}  // namespace crdadapter
