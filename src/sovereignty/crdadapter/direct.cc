#include "sovereignty/crdadapter/direct.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/json_decode.h"
#include "common/text.h"
#include "yaml/records.h"

namespace crdadapter {
namespace {

// Reads the rest of a resource's top mapping into a record of its kind,
// from the current event on; `apiVersion` and `kind` were read already.
template <class T>
bool readResource(yaml::EventPull& p, const std::string* apiVersion, std::string kind, std::vector<T>* out) {
  T record;
  std::uint64_t seen = std::uint64_t{1} << yaml::FieldIndex(record, "kind");
  record.Kind = std::move(kind);
  if (apiVersion != nullptr) {
    seen |= std::uint64_t{1} << yaml::FieldIndex(record, "apiVersion");
    record.APIVersion = *apiVersion;
  }
  common::json::Decoder d({.strict = true, .scalars_as_text = true});
  if (!yaml::ReadMembers(p, d, &record, seen)) return false;
  if (!p.Next() || p.Type() != YAML_DOCUMENT_END_EVENT) return false;
  out->push_back(std::move(record));
  return true;
}

// Passes over the rest of the top mapping of a document of another kind,
// which is only counted: only keys that would change how its kind or items
// read (another "kind", any "items") are left to the general path.
bool skipResource(yaml::EventPull& p) {
  for (;;) {
    if (p.Type() == YAML_MAPPING_END_EVENT) return p.Next() && p.Type() == YAML_DOCUMENT_END_EVENT;
    std::string_view key;
    if (!p.Text(&key) || common::EqualFold(key, "kind") || common::EqualFold(key, "items")) return false;
    if (!p.Next() || !p.Skip() || !p.Next()) return false;
  }
}

}  // namespace

bool ReadDirect(std::string_view doc, Objects* objs) {
  yaml::EventPull p(doc);
  if (!p.Next() || p.Type() != YAML_STREAM_START_EVENT) return false;
  if (!p.Next() || p.Type() != YAML_DOCUMENT_START_EVENT) return false;
  if (!p.Next() || !p.PlainStart(YAML_MAPPING_START_EVENT)) return false;

  // The leading "apiVersion" and "kind", in either order.
  std::string apiVersion, kind;
  bool haveAPIVersion = false, haveKind = false;
  for (;;) {
    if (!p.Next()) return false;
    std::string_view key;
    if (!p.Text(&key)) break;
    std::string* value = nullptr;
    if (key == "apiVersion" && !haveAPIVersion) {
      value = &apiVersion;
      haveAPIVersion = true;
    } else if (key == "kind" && !haveKind) {
      value = &kind;
      haveKind = true;
    } else {
      break;
    }
    std::string_view text;
    if (!p.Next() || !p.Text(&text)) return false;
    value->assign(text);
  }
  // An empty kind makes no resource, and a List unwraps its items.
  if (kind.empty() || kind == "List") return false;

  const std::string* version = haveAPIVersion ? &apiVersion : nullptr;
  if (kind == "SovereigntyPolicy") return readResource(p, version, std::move(kind), &objs->Policies);
  if (kind == "Agent") return readResource(p, version, std::move(kind), &objs->Agents);
  if (kind == "TrustTier") return readResource(p, version, std::move(kind), &objs->Tiers);
  if (!skipResource(p)) return false;
  ++objs->Other;
  return true;
}

}  // namespace crdadapter
