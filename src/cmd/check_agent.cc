#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "cmd/handlers.h"
#include "common/format.h"
#include "common/fs.h"
#include "common/json.h"
#include "common/json_decode.h"
#include "common/json_text_cursor.h"
#include "common/json_write.h"
#include "common/text.h"
#include "policyload/policyload.h"
#include "sovereignty/agent.h"
#include "sovereignty/crdadapter/adapter.h"
#include "sovereignty/crdadapter/decode.h"

namespace cli {
namespace {

using common::Error;
using common::Errorf;

// A read error is the file system's, naming the file; one that changed while
// it was read, and again when read once more, is told as a fault of the
// input it is (`role`).
Error readFailure(std::string_view role, const Error& err) {
  return err.Is(common::fs::ErrChanged) ? Errorf("%s: %w", role, err) : err;
}

// The report of an Agent resource, with its trust tier taken from the tier
// file when one is given, otherwise from the agent file itself.
common::Result<sovereignty::Report> checkAgentResource(const sovereignty::Policy& policy,
                                                       const common::Result<crdadapter::Objects>& objs,
                                                       const std::string& agentPath, const std::string& tierPath,
                                                       std::ostream& warn) {
  if (!objs.ok()) return Errorf("agent: %w", objs.err);
  if (objs.value.Agents.size() != 1) {
    return Errorf("agent: want exactly one Agent in %s, found %d", agentPath, objs.value.Agents.size());
  }
  const v1alpha1::AgentSpec& spec = objs.value.Agents.front().Spec;

  if (tierPath.empty()) {
    const v1alpha1::TrustTier* tier = objs.value.Tier(spec.Tier);
    // Without a tier the jurisdiction is not judged, and the agent may come
    // out compliant: a pipeline that forgot -tier is told so, verdict
    // unchanged.
    if (tier == nullptr && policy.JurisdictionConstraint().second) {
      warn << kDiagnosticPrefix
           << common::Sprintf(
                  "warning: no TrustTier %q in %s, so the policy's jurisdictions were not checked; "
                  "give the tier's file with -tier\n",
                  spec.Tier, agentPath);
      warn.flush();
    }
    return crdadapter::Check(policy, spec, tier != nullptr ? &tier->Spec : nullptr);
  }

  common::Result<std::string> tierData = common::fs::ReadFile(tierPath, common::fs::kMaxDocumentFile);
  if (!tierData.ok()) return readFailure("tier", tierData.err);
  common::Result<crdadapter::Objects> tiers = crdadapter::Decode(tierData.value);
  if (!tiers.ok()) return Errorf("tier: %w", tiers.err);
  const v1alpha1::TrustTier* tier = tiers.value.Tier(spec.Tier);
  // A tier file with a single tier names the agent's tier whatever its name.
  if (tier == nullptr && tiers.value.Tiers.size() == 1) tier = &tiers.value.Tiers.front();
  if (tier == nullptr) return Errorf("tier: no TrustTier %q in %s", spec.Tier, tierPath);
  return crdadapter::Check(policy, spec, &tier->Spec);
}

constexpr std::size_t kReportPiece = 32 << 10;

// A flat description that is one JSON object whose members all decode
// strictly (so none is named "kind" in any letter case) is no resource file,
// however YAML would read it, so it is decoded from this one reading. Any
// other text, and a description that does not decode (whose message may
// tell how YAML read it), take the general path.
std::optional<sovereignty::AgentSpecLite> flatJSONAgent(std::string_view data) {
  common::json::TextCursor c;
  if (c.Open(data, common::json::Trailing::kWhiteSpaceOnly) || c.Current() != common::json::Kind::kObject) {
    return std::nullopt;
  }
  sovereignty::AgentSpecLite lite;
  if (common::json::ReadRecord(c, &lite, {.strict = true})) return std::nullopt;
  return lite;
}

// The agent file as far as checkAgent needs it: what reading it as
// resources found, when it was read as a stream of documents and that is
// all it takes; otherwise its whole text.
struct AgentFile {
  std::optional<crdadapter::Resources> resources;
  std::string text;
};

// Reads the agent file. A regular file whose first character that is not
// white space opens no JSON value is read as a stream of documents, each
// dropped once decoded, so that a file of many documents is never held
// whole; a flat description in JSON starts with "{", so none is missed.
// Any other file is read whole, as is a streamed file that turns out not to
// hold resources (its text is read then as JSON), from its start. A read
// error or a file past the cap is reported as reading the whole file first
// would report it: before any problem of its documents. Either way the file
// is read to its end, where the reader tells whether it changed meanwhile.
common::Result<AgentFile> readAgentFile(common::fs::FileReader& reader) {
  AgentFile agent;
  if (reader.KnownLength()) {
    {
      policyload::Documents docs([&reader](std::span<char> room) { return reader.Read(room); },
                                 policyload::Documents::kBlock, reader.Length());
      if (docs.Look() == policyload::Documents::Shape::kDocuments) agent.resources = crdadapter::ReadResources(docs);
      // Decoding may have stopped at a failing document: the rest of the
      // file is read all the same, for its read error. A file of no
      // resources is read once more below, whole, which finds that error.
      if (Error e = agent.resources && agent.resources->IsCRD ? docs.Drain() : docs.Err()) return e;
    }
    if (agent.resources && agent.resources->IsCRD) return agent;
    if (Error e = reader.Rewind()) return e;
  }
  common::Result<std::string> text = reader.ReadAll();
  if (!text.ok()) return text.err;
  agent.text = std::move(text.value);
  return agent;
}

void writeReport(const sovereignty::Report& report, const std::string& format, std::ostream& out) {
  if (format == "json") {
    out << common::json::WriteText(report, common::json::Writer::Style::kIndented);
    return;
  }
  if (report.Compliant) {
    out << "COMPLIANT\n";
    return;
  }
  out << common::Sprintf("NON-COMPLIANT (enforcement=%s, %d violation(s))\n", report.Enforcement,
                         report.Violations.size());
  // One line per finding, handed on in pieces of a few pages: a report may
  // hold as many findings as the agent has tools.
  std::string lines;
  for (const sovereignty::Violation& v : report.Violations) {
    lines.append("  - [").append(v.Code).append("] ");
    v.AppendString(&lines);
    lines.push_back('\n');
    if (lines.size() >= kReportPiece) {
      out << lines;
      lines.clear();
    }
  }
  out << lines;
}

}  // namespace

common::Error checkAgent(const std::string& policyPath, const std::string& agentPath, const std::string& tierPath,
                         const std::string& format, std::ostream& out, std::ostream& warn) {
  if (policyPath.empty() || agentPath.empty()) return usageError("--policy and --agent are required");

  common::Result<std::string> policyData = common::fs::ReadFile(policyPath, common::fs::kMaxDocumentFile);
  if (!policyData.ok()) return readFailure("policy", policyData.err);
  common::Result<sovereignty::Policy> policy = crdadapter::LoadPolicy(policyData.value);
  if (!policy.ok()) return Errorf("policy: %w", policy.err);

  common::Result<AgentFile> agentFile =
      common::fs::ReadOneVersion(agentPath, common::fs::kMaxDocumentFile, readAgentFile);
  if (!agentFile.ok()) return readFailure("agent", agentFile.err);
  const std::string& agentData = agentFile.value.text;

  sovereignty::Report report;
  // A file read as resources opens no JSON value, so it is no flat JSON
  // description either.
  const std::optional<sovereignty::AgentSpecLite> flat =
      agentFile.value.resources ? std::nullopt : flatJSONAgent(agentData);
  const crdadapter::Resources agent = agentFile.value.resources ? std::move(*agentFile.value.resources)
                                      : flat                    ? crdadapter::Resources{}
                                                                : crdadapter::ReadResources(agentData);
  if (agent.IsCRD) {
    common::Result<sovereignty::Report> checked =
        checkAgentResource(policy.value, agent.Decoded, agentPath, tierPath, warn);
    if (!checked.ok()) return checked.err;
    report = std::move(checked.value);
  } else {
    if (!tierPath.empty()) {
      return usageError("--tier needs an Agent CR (AgentSpecLite carries the tier fields itself)");
    }
    sovereignty::AgentSpecLite lite;
    Error e = flat ? Error() : common::json::ReadText(agentData, &lite, {.strict = true},
                                                       common::json::Trailing::kIgnore);
    if (e && agent.ConversionFault) {
      // Neither JSON nor convertible YAML: the YAML reason tells more than
      // the JSON reader's complaint about the first byte.
      return Errorf("agent: %w (read as YAML: %v)", e, agent.ConversionFault);
    }
    if (e) return Errorf("agent: %w", e);
    report = sovereignty::CheckAgent(policy.value, flat ? *flat : lite);
  }

  writeReport(report, format, out);
  if (!report.Admit()) return errReportedViolation;
  return Error();
}

}  // namespace cli
