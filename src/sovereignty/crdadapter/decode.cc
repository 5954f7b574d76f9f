#include "sovereignty/crdadapter/decode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/format.h"
#include "common/json.h"
#include "common/json_decode.h"
#include "policyload/policyload.h"
#include "yaml/cursor.h"
#include "yaml/json_text.h"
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

// What reading one document found.
struct Document {
  Error converting;  // the document is no JSON value: "document N: ..."
  Error decoding;    // a resource of it does not fit its record
  bool null = false;
  bool resources = false;  // a document that is not null marks resources
  // Asked for the first document: its value, when it is not null and marks
  // no resources.
  json::Value value;
};

// The member position of TypeAndItems that a key fills.
constexpr int kKindMember = 0;
constexpr int kItemsMember = 1;

// Reads one object of a document (or an item of a List) from the events:
// its kind first, the members before it held as trees, then the rest
// straight into the record of its kind. Any failure stops the cursor; the
// document is then read from its tree.
void streamObject(json::Cursor& c, Objects* objs, bool* marks, json::Value* value = nullptr) {
  TypeAndItems head;
  std::vector<json::Member> held;  // the members before "kind"
  std::string_view key;
  c.Enter();
  while (c.NextKey(&key)) {
    const int member = json::FieldIndex(head, key);
    if (member == kItemsMember) return c.Fail();
    if (member != kKindMember) {
      for (const json::Member& m : held) {
        if (m.first == key) return c.Fail();  // the tree holds the later value in the earlier place
      }
      json::Member& m = held.emplace_back();
      m.first.assign(key);
      if (!c.Take(&m.second)) return;
      continue;
    }
    if (c.Current() != json::Kind::kString) return c.Fail();
    head.Kind.assign(c.Text());
    *marks = !head.Kind.empty();
    auto readRecord = [&](auto* records) {
      auto& record = records->emplace_back();
      json::Decoder d({.strict = true, .scalars_as_text = true});
      std::uint64_t filled = 0;
      for (json::Member& m : held) {
        json::TakingCursor tc(m.second);
        if (d.ReadMember(tc, m.first, &record, &filled)) return c.Fail();
      }
      if (d.ReadMember(c, key, &record, &filled)) return c.Fail();
      while (c.NextKey(&key)) {
        if (d.ReadMember(c, key, &record, &filled)) return c.Fail();
      }
    };
    if (head.Kind == "SovereigntyPolicy") return readRecord(&objs->Policies);
    if (head.Kind == "Agent") return readRecord(&objs->Agents);
    if (head.Kind == "TrustTier") return readRecord(&objs->Tiers);
    // A List, or a kind only counted: the rest is passed over, its items
    // unwrapped.
    const bool list = head.Kind == "List";
    bool items = false;
    while (c.NextKey(&key)) {
      const int later = json::FieldIndex(head, key);
      if (later == kKindMember) return c.Fail();
      if (later == kItemsMember && list) {
        // Of two item lists the tree's reading keeps the later.
        if (items) return c.Fail();
        items = true;
        if (c.Current() == json::Kind::kNull) continue;
        if (c.Current() != json::Kind::kArray) return c.Fail();
        // A List's items, each read as an object of the same document.
        c.Enter();
        while (c.NextItem()) {
          if (c.Current() == json::Kind::kNull) {
            ++objs->Other;
            continue;
          }
          if (c.Current() != json::Kind::kObject) return c.Fail();
          bool ignored = false;
          streamObject(c, objs, &ignored);
          if (c.Failed()) return;
        }
        continue;
      }
      if (later == kItemsMember && c.Current() != json::Kind::kNull && c.Current() != json::Kind::kArray) {
        return c.Fail();
      }
      c.Skip();
    }
    if (!list) ++objs->Other;
    return;
  }
  // No kind: the object is only counted; its members, all held, are its
  // value.
  ++objs->Other;
  if (value != nullptr && !c.Failed()) {
    *value = json::Value::Object();
    value->members = std::move(held);
  }
}

// Reads document `doc` (numbered from 1) of a file into `objs`, as
// converting it to JSON and decoding that value does. With `first`, the
// caller still asks whether the file holds resources: a document that does
// not mark them is not decoded. The document is read from the parser's
// events; where that reading fails (see yaml::EventCursor), `objs` is put
// back as it was and the document is read again from its value, which every
// document converts to or fails with its message. A document in plain JSON
// that YAML reads alike is read from its value alone, by the JSON reader.
Document readDocument(std::string_view text, int doc, bool first, Objects* objs, yaml::ExpansionBudget* budget) {
  Document d;
  const std::size_t policies = objs->Policies.size(), agents = objs->Agents.size(), tiers = objs->Tiers.size();
  const int other = objs->Other;
  bool nodeTree = false;
  // The reading of the document's text: by the JSON reader where YAML
  // reads it alike, otherwise from libyaml's events.
  json::TextCursor plain;
  const bool plainJSON = yaml::ReadJSONAsYAMLWould(text, &plain);
  {
    std::optional<yaml::EventCursor> events;
    json::Cursor* c = &plain;
    bool started = true;
    if (!plainJSON) {
      c = &events.emplace(text);
      started = events->Start();
    }
    if (started) {
      switch (c->Current()) {
        case json::Kind::kNull:
          d.null = true;
          break;
        case json::Kind::kObject:
          streamObject(*c, objs, &d.resources, first ? &d.value : nullptr);
          break;
        default:
          if (first) {
            c->Take(&d.value);
          } else {
            c->Skip();
          }
          ++objs->Other;
          break;
      }
    }
    if (plainJSON ? !plain.Failed() : events->Finish()) return d;
    if (!plainJSON) nodeTree = events->NeedsNodeTree();
  }
  objs->Policies.resize(policies);
  objs->Agents.resize(agents);
  objs->Tiers.resize(tiers);
  objs->Other = other;
  d = Document();
  // Built straight from the YAML, so that numbers keep whether the
  // document typed them as floats.
  common::Result<json::Value> converted;
  if (plainJSON) {
    json::Value v;
    if (!plain.Open(text, json::Trailing::kWhiteSpaceOnly)) plain.Take(&v);
    converted = std::move(v);
  } else if (nodeTree) {
    common::Result<yaml::Node> node = yaml::Parse(text, budget);
    converted = node.ok() ? yaml::NodeToValue(node.value) : common::Result<json::Value>(node.err);
  } else {
    converted = yaml::ParseValue(text, budget);
  }
  if (!converted.ok()) {
    d.converting = Errorf("document %d: %w", doc, converted.err);
    return d;
  }
  d.null = converted.value.IsNull();
  d.resources = MarksResources(converted.value);
  if (!first || d.resources) {
    d.decoding = decodeDocument(converted.value, doc, objs);
  } else if (!d.null) {
    d.value = std::move(converted.value);
  }
  return d;
}

// Reads documents until the first that is not null tells whether the file
// holds resources; with `decode`, a file of resources is then decoded from
// that document on (the null ones before it count for nothing in Decode).
Resources scan(policyload::Documents& docs, bool decode) {
  Resources r;
  Objects objs;
  yaml::ExpansionBudget budget;
  int doc = 0;
  while (const std::optional<std::string_view> text = docs.Next()) {
    ++doc;
    const bool first = !r.IsCRD;
    Document d = readDocument(*text, doc, first, &objs, &budget);
    if (d.converting) {
      if (r.IsCRD) {
        r.Decoded = d.converting;
      } else {
        r.ConversionFault = d.converting;
      }
      return r;
    }
    if (first) {
      if (d.null) continue;
      if (!d.resources) {
        // The first document, for a caller that reads it as the whole file.
        if (doc == 1) {
          r.Value = std::move(d.value);
          r.ValueText = *text;
        }
        return r;
      }
      r.IsCRD = true;
      if (!decode) return r;
    }
    if (d.decoding) {
      r.Decoded = d.decoding;
      return r;
    }
  }
  if (r.IsCRD && decode) r.Decoded = std::move(objs);
  return r;
}

}  // namespace

bool MarksResources(const common::json::Value& v) {
  if (!v.IsObject()) return false;
  const json::Value* kind = json::FindMember(v, "kind");
  return kind != nullptr && kind->IsString() && !kind->text.empty();
}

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

common::Result<Objects> Decode(std::string_view data) {
  policyload::Documents docs(data);
  Objects objs;
  yaml::ExpansionBudget budget;
  int doc = 0;
  while (const std::optional<std::string_view> text = docs.Next()) {
    Document d = readDocument(*text, ++doc, false, &objs, &budget);
    if (d.converting) return d.converting;
    if (d.decoding) return d.decoding;
  }
  return objs;
}

}  // namespace crdadapter
