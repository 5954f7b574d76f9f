#include "sovereignty/crdadapter/decode.h"

#include <optional>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/json.h"
#include "common/json_decode.h"
#include "policyload/policyload.h"
#include "yaml/yaml.h"

namespace crdadapter {
namespace {

using common::Error;
using common::Errorf;
namespace json = common::json;

// The first look at a document: its kind, and the items of a List, which stay
// raw until their own kind is known. Every other member is left to the
// strict decoding of the kind.
struct typeAndItems {
  std::string Kind;
  std::optional<std::vector<json::Value>> Items;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("kind", s.Kind);
    v("items", s.Items);
  }
};

// An empty or comment-only document converts to nothing or to null.
bool isNullDocument(const std::string& text) { return text.empty() || text == "null"; }

// Fills `out` from `v` strictly: unknown keys fail, and text members also
// take booleans and numbers in their text form (YAML leaves unquoted values
// such as NO or 0 typed).
template <class T>
Error decodeStrict(const json::Value& v, int doc, const std::string& kind, T* out) {
  json::Decoder d({.strict = true, .scalars_as_text = true});
  Error e = d.Decode(v, out);
  if (!e) return Error();
  Error decoding = Errorf("while decoding JSON: %w", e);
  Error unmarshal = Errorf("error unmarshaling JSON: %w", decoding);
  return Errorf("document %d (%s): %w", doc, kind, unmarshal);
}

// Sorts one object (a document, or an item of a List) into `objs`.
Error decodeObject(const json::Value& v, int doc, Objects* objs) {
  typeAndItems head;
  json::Decoder d;
  if (Error e = d.Decode(v, &head)) return Errorf("document %d: %w", doc, e);

  if (head.Kind == "List") {
    if (head.Items) {
      for (const json::Value& item : *head.Items) {
        if (Error e = decodeObject(item, doc, objs)) return e;
      }
    }
    return Error();
  }
  if (head.Kind == "SovereigntyPolicy") return decodeStrict(v, doc, head.Kind, &objs->Policies.emplace_back());
  if (head.Kind == "Agent") return decodeStrict(v, doc, head.Kind, &objs->Agents.emplace_back());
  if (head.Kind == "TrustTier") return decodeStrict(v, doc, head.Kind, &objs->Tiers.emplace_back());
  ++objs->Other;
  return Error();
}

}  // namespace

const v1alpha1::TrustTier* Objects::Tier(std::string_view name) const {
  for (const v1alpha1::TrustTier& t : Tiers) {
    if (t.Metadata.Name == name) return &t;
  }
  return nullptr;
}

bool IsCRD(std::string_view data) {
  for (const std::string& doc : policyload::SplitYAML(data)) {
    common::Result<std::string> converted = yaml::ToJSON(doc);
    if (!converted.ok()) return false;
    if (isNullDocument(converted.value)) continue;
    json::Value v;
    if (json::Parse(converted.value, json::Trailing::kWhiteSpaceOnly, &v)) return false;
    if (!v.IsObject()) return false;
    const json::Value* kind = json::FindMember(v, "kind");
    if (kind == nullptr || !kind->IsString()) return false;
    return !kind->text.empty();
  }
  return false;
}

common::Result<Objects> Decode(std::string_view data) {
  Objects objs;
  std::vector<std::string> docs = policyload::SplitYAML(data);
  for (std::size_t i = 0; i < docs.size(); ++i) {
    const int doc = static_cast<int>(i) + 1;
    // The document's JSON value, built straight from the parsed YAML so that
    // numbers keep whether the document typed them as floats.
    common::Result<yaml::Node> parsed = yaml::Parse(docs[i]);
    if (!parsed.ok()) return Errorf("document %d: %w", doc, parsed.err);
    common::Result<json::Value> converted = yaml::NodeToValue(parsed.value);
    if (!converted.ok()) return Errorf("document %d: %w", doc, converted.err);
    const json::Value& v = converted.value;
    if (v.IsNull()) continue;
    if (!v.IsObject()) {
      // A list or a scalar holds no resource.
      ++objs.Other;
      continue;
    }
    if (Error e = decodeObject(v, doc, &objs)) return e;
  }
  return objs;
}

}  // namespace crdadapter
