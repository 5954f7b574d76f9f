#include "sovereignty/crdadapter/decode.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/format.h"
#include "common/json.h"
#include "common/json_decode.h"
#include "policyload/policyload.h"
#include "sovereignty/crdadapter/direct.h"
#include "yaml/yaml.h"

namespace crdadapter {
namespace {

using common::Error;
using common::Errorf;
namespace json = common::json;

// The first look at a document: its kind, and the items of a List, which stay
// raw until their own kind is known. Every other member is left to the
// strict decoding of the kind.
struct TypeAndItems {
  std::string Kind;
  std::optional<std::vector<json::Value>> Items;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("kind", s.Kind);
    v("items", s.Items);
  }
};

// Fills `out` from `v` strictly: unknown keys fail, and text members also
// take booleans and numbers in their text form (YAML leaves unquoted values
// such as NO or 0 typed). The texts of `v` move into `out`.
template <class T>
Error decodeStrict(json::Value& v, int doc, const std::string& kind, T* out) {
  json::Decoder d({.strict = true, .scalars_as_text = true});
  Error e = d.DecodeTaking(std::move(v), out);
  if (!e) return Error();
  Error decoding = Errorf("while decoding JSON: %w", e);
  Error unmarshal = Errorf("error unmarshaling JSON: %w", decoding);
  return Errorf("document %d (%s): %w", doc, kind, unmarshal);
}

// Sorts one object (a document, or an item of a List) into `objs`, which
// takes the content of `v`.
Error decodeObject(json::Value& v, int doc, Objects* objs) {
  TypeAndItems head;
  json::Decoder d;
  if (Error e = d.Decode(v, &head)) return Errorf("document %d: %w", doc, e);

  if (head.Kind == "List") {
    if (head.Items) {
      for (json::Value& item : *head.Items) {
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

// Whether a document that is not null marks the file as resources.
bool marksResources(const json::Value& v) {
  if (!v.IsObject()) return false;
  const json::Value* kind = json::FindMember(v, "kind");
  return kind != nullptr && kind->IsString() && !kind->text.empty();
}

// Sorts one converted document into `objs`. An empty or comment-only
// document (null) is skipped without counting; a list or a scalar holds no
// resource. The objects take the content of `v`.
Error decodeDocument(json::Value& v, int doc, Objects* objs) {
  if (v.IsNull()) return Error();
  if (!v.IsObject()) {
    ++objs->Other;
    return Error();
  }
  return decodeObject(v, doc, objs);
}

// Takes the documents from `docs` and reads each, with one expansion budget
// for the whole file, handing them in order to `visit` with their numbers
// (from 1). A resource document of the common form is read straight into
// `objs` (ReadDirect) and handed on as nullptr; any other is converted to
// JSON and handed on as its value, which `visit` may take. A document that
// cannot be converted ends the walk with "document N: ..."; `visit` ends it
// by returning false.
template <class Visit>
Error forEachDocument(policyload::Documents& docs, Objects* objs, Visit visit, bool direct = true) {
  yaml::ExpansionBudget budget;
  int doc = 0;
  while (const std::optional<std::string_view> text = docs.Next()) {
    ++doc;
    if (direct && ReadDirect(*text, objs)) {
      if (!visit(doc, nullptr)) break;
      continue;
    }
    // Built straight from the YAML, so that numbers keep whether the
    // document typed them as floats.
    common::Result<json::Value> converted = yaml::ParseValue(*text, &budget);
    if (!converted.ok()) return Errorf("document %d: %w", doc, converted.err);
    if (!visit(doc, &converted.value)) break;
  }
  return Error();
}

// Reads documents until the first that is not null tells whether the file
// holds resources; with `decode`, a file of resources is then decoded from
// that document on (the null ones before it count for nothing in Decode).
Resources scan(policyload::Documents& docs, bool decode) {
  Resources r;
  Objects objs;
  Error decoding;
  Error converting = forEachDocument(docs, &objs, [&](int doc, json::Value* v) {
    if (!r.IsCRD) {
      // A document read directly is a resource.
      if (v != nullptr && v->IsNull()) return true;
      if (v != nullptr && !marksResources(*v)) return false;
      r.IsCRD = true;
      if (!decode) return false;
    }
    if (v != nullptr) decoding = decodeDocument(*v, doc, &objs);
    return !decoding;
  });
  if (converting) {
    if (r.IsCRD) {
      r.Decoded = converting;
    } else {
      r.ConversionFault = converting;
    }
  } else if (decoding) {
    r.Decoded = decoding;
  } else if (r.IsCRD && decode) {
    r.Decoded = std::move(objs);
  }
  return r;
}

}  // namespace

const v1alpha1::TrustTier* Objects::Tier(std::string_view name) const {
  for (const v1alpha1::TrustTier& t : Tiers) {
    if (t.Metadata.Name == name) return &t;
  }
  return nullptr;
}

bool IsCRD(std::string_view data) {
  policyload::Documents docs(data);
  return scan(docs, false).IsCRD;
}

Resources ReadResources(std::string_view data) {
  policyload::Documents docs(data);
  return scan(docs, true);
}

Resources ReadResources(policyload::Documents& docs) { return scan(docs, true); }

namespace {

common::Result<Objects> decode(std::string_view data, bool direct) {
  policyload::Documents docs(data);
  Objects objs;
  Error decoding;
  Error converting = forEachDocument(
      docs, &objs,
      [&](int doc, json::Value* v) {
        if (v != nullptr) decoding = decodeDocument(*v, doc, &objs);
        return !decoding;
      },
      direct);
  if (converting) return converting;
  if (decoding) return decoding;
  return objs;
}

}  // namespace

common::Result<Objects> Decode(std::string_view data) { return decode(data, true); }

common::Result<Objects> DecodeThroughValues(std::string_view data) { return decode(data, false); }

}  // namespace crdadapter
