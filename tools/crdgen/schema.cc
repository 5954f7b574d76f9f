/*
 * Builds the JSON trees crdgen writes: a CustomResourceDefinition per kind, a closed JSON Schema
 * per kind for editors, and one document schema that dispatches on apiVersion and kind. Trees are
 * assembled with Find and Put, whose member order becomes the key order of the emitted YAML.
 * Typed, Described, Constrained, AddListMapKey and AddConditionRules build or adjust single member
 * schemas, and DescribeAll gathers the KindInfo of every kind for the builders.
 */
#include "schema.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"

namespace crdgen {

// Linear scan over the members; returns the first one named `key`, or nullptr when there is none.
json::Value* Find(json::Value* obj, std::string_view key) {
  for (json::Member& m : obj->members) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

const json::Value* Find(const json::Value& obj, std::string_view key) {
  // Shares the mutable lookup, which only reads the members, so the object is never written
  // through the cast.
  return Find(const_cast<json::Value*>(&obj), key);
}

namespace {

json::Value Number(std::int64_t n) { return json::Value::Number(std::to_string(n)); }

}  // namespace

// Replaces an existing member in place, keeping its position, or appends a new one, so the order
// of first Put calls fixes the key order of the output.
void Put(json::Value* obj, std::string_view key, json::Value v) {
  if (json::Value* old = Find(obj, key)) {
    *old = std::move(v);
  } else {
    obj->members.push_back({std::string(key), std::move(v)});
  }
}

// An empty format adds no member, so Typed("string") gives just {"type":"string"}.
json::Value Typed(std::string_view type, std::string_view format) {
  json::Value v = json::Value::Object();
  Put(&v, "type", json::Value::String(std::string(type)));
  if (!format.empty()) Put(&v, "format", json::Value::String(std::string(format)));
  return v;
}

// Integer or string, with kQuantityPattern; JSON Schema applies a pattern only to strings, so
// integers are not checked against it.
json::Value QuantitySchema() {
  json::Value v = json::Value::Object();
  json::Value any = json::Value::Array();
  any.items.push_back(Typed("integer"));
  any.items.push_back(Typed("string"));
  Put(&v, "anyOf", std::move(any));
  Put(&v, "pattern", json::Value::String(std::string(kQuantityPattern)));
  Put(&v, "x-kubernetes-int-or-string", json::Value::Bool(true));
  return v;
}

json::Value Described(json::Value schema, std::string_view description) {
  // Without a description the schema comes back unchanged; otherwise the description becomes the
  // first member, ahead of the schema's own members in their order.
  if (description.empty()) return schema;
  json::Value v = json::Value::Object();
  Put(&v, "description", json::Value::String(std::string(description)));
  for (json::Member& m : schema.members) v.members.push_back(std::move(m));
  return v;
}

// Descends through nested items, so for a list of lists of text the enum and minimum land on the
// innermost item schema; with no words and no minimum the schema is returned unchanged.
json::Value Constrained(json::Value schema, const v1alpha1::Doc& doc) {
  // The words apply to the text itself, or to each item of a list of it.
  json::Value* scalar = &schema;
  while (json::Value* items = Find(scalar, "items")) scalar = items;
  if (!doc.Words.empty()) {
    json::Value words = json::Value::Array();
    for (std::string_view w : doc.Words) words.items.push_back(json::Value::String(std::string(w)));
    Put(scalar, "enum", std::move(words));
  }
  // Written only when the optional holds a value, so a minimum of 0 is still written.
  if (doc.Minimum) Put(scalar, "minimum", Number(*doc.Minimum));
  return schema;
}

// Put replaces any earlier key list, so a list keyed this way has exactly one key, the last one
// given.
void AddListMapKey(json::Value* list, std::string_view key) {
  json::Value keys = json::Value::Array();
  keys.items.push_back(json::Value::String(std::string(key)));
  Put(list, "x-kubernetes-list-map-keys", std::move(keys));
  Put(list, "x-kubernetes-list-type", json::Value::String("map"));
}

namespace {

// Returns nullptr when the record has no properties or no member of that name, which lets the
// condition rules skip absent members.
json::Value* Property(json::Value* record, std::string_view key) {
  json::Value* properties = Find(record, "properties");
  return properties ? Find(properties, key) : nullptr;
}

}  // namespace

// Adds rules only to the condition members the record has; absent members are skipped without
// error, and keys of the same names already on a member are replaced.
void AddConditionRules(json::Value* condition) {
  if (json::Value* type = Property(condition, "type")) {
    Put(type, "maxLength", Number(316));
    Put(type, "pattern",
        json::Value::String(R"(^([a-z0-9]([-a-z0-9]*[a-z0-9])?(\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*/)?)"
                            R"((([A-Za-z0-9][-A-Za-z0-9_.]*)?[A-Za-z0-9])$)"));
  }
  if (json::Value* status = Property(condition, "status")) {
    json::Value values = json::Value::Array();
    for (const char* s : {"True", "False", "Unknown"}) values.items.push_back(json::Value::String(s));
    Put(status, "enum", std::move(values));
  }
  if (json::Value* generation = Property(condition, "observedGeneration")) Put(generation, "minimum", Number(0));
  if (json::Value* reason = Property(condition, "reason")) {
    Put(reason, "maxLength", Number(1024));
    Put(reason, "minLength", Number(1));
    Put(reason, "pattern", json::Value::String(R"(^[A-Za-z]([A-Za-z0-9_,:]*[A-Za-z0-9_])?$)"));
  }
  if (json::Value* message = Property(condition, "message")) Put(message, "maxLength", Number(32768));
}

// After lowercasing, a consonant before a final y gives ies (SovereigntyPolicy to
// sovereigntypolicies) while a vowel keeps it (Gateway to gateways); s, x, z, ch and sh take es
// (Mailbox to mailboxes, Patch to patches); anything else takes s (MCPServer to mcpservers).
std::string Plural(std::string_view kind) {
  std::string lower = common::AsciiLower(kind);
  auto ends = [&](std::string_view s) { return lower.size() >= s.size() && lower.ends_with(s); };
  // The size check makes a lone "y" skip this rule, so it becomes "ys".
  if (ends("y") && lower.size() > 1 && std::string_view("aeiou").find(lower[lower.size() - 2]) == std::string_view::npos) {
    return lower.substr(0, lower.size() - 1) + "ies";
  }
  if (ends("s") || ends("x") || ends("z") || ends("ch") || ends("sh")) return lower + "es";
  return lower + "s";
}

std::string FileName(std::string_view kind) {
  return std::string(v1alpha1::kGroupName) + "_" + Plural(kind) + ".yaml";
}

// Members are put in manifest order: apiVersion, kind, metadata, spec. The name is plural.group,
// and the single version is both served and stored and has a status subresource.
json::Value CustomResourceDefinition(const KindInfo& kind, std::string_view generator) {
  using json::Value;
  auto text = [](std::string_view s) { return Value::String(std::string(s)); };
  auto texts = [&](const std::vector<std::string_view>& list) {
    Value v = Value::Array();
    for (std::string_view s : list) v.items.push_back(text(s));
    return v;
  };
  const std::string plural = Plural(kind.Kind);

  Value metadata = Value::Object();
  Put(&metadata, "name", text(plural + "." + std::string(v1alpha1::kGroupName)));
  Value annotations = Value::Object();
  Put(&annotations, std::string(v1alpha1::kGroupName) + "/generated-by", text(generator));
  Put(&metadata, "annotations", std::move(annotations));

  Value names = Value::Object();
  Put(&names, "kind", text(kind.Kind));
  Put(&names, "listKind", text(std::string(kind.Kind) + "List"));
  Put(&names, "plural", text(plural));
  Put(&names, "singular", text(common::AsciiLower(kind.Kind)));
  if (!kind.ShortNames.empty()) Put(&names, "shortNames", texts(kind.ShortNames));
  Put(&names, "categories", texts({v1alpha1::kCategory}));

  Value version = Value::Object();
  Put(&version, "name", text(v1alpha1::kVersion));
  Put(&version, "served", Value::Bool(true));
  Put(&version, "storage", Value::Bool(true));
  Value subresources = Value::Object();
  Put(&subresources, "status", Value::Object());
  Put(&version, "subresources", std::move(subresources));
  // A copy, so the Ready column is added after the kind's own columns without changing
  // kind.Columns.
  std::vector<v1alpha1::PrinterColumn> columns = kind.Columns;
  if (kind.HasConditions) {
    columns.push_back({"Ready", "string", R"(.status.conditions[?(@.type=="Ready")].status)",
                       "Status of the Ready condition."});
  }
  // With no columns at all, no additionalPrinterColumns member is written; otherwise Age always
  // comes last.
  if (!columns.empty()) {
    Value list = Value::Array();
    for (const v1alpha1::PrinterColumn& c : columns) {
      Value col = Value::Object();
      Put(&col, "name", text(c.Name));
      Put(&col, "type", text(c.Type));
      Put(&col, "jsonPath", text(c.JSONPath));
      if (!c.Description.empty()) Put(&col, "description", text(c.Description));
      list.items.push_back(std::move(col));
    }
    // A kind with columns of its own loses kubectl's default age column.
    Value age = Value::Object();
    Put(&age, "name", text("Age"));
    Put(&age, "type", text("date"));
    Put(&age, "jsonPath", text(".metadata.creationTimestamp"));
    list.items.push_back(std::move(age));
    Put(&version, "additionalPrinterColumns", std::move(list));
  }
  Value schema = Value::Object();
  Put(&schema, "openAPIV3Schema", Described(kind.Schema, kind.Description));
  Put(&version, "schema", std::move(schema));
  Value versions = Value::Array();
  versions.items.push_back(std::move(version));

  Value spec = Value::Object();
  Put(&spec, "group", text(v1alpha1::kGroupName));
  Put(&spec, "names", std::move(names));
  Put(&spec, "scope", text(kind.Scope == v1alpha1::ResourceScope::kCluster ? "Cluster" : "Namespaced"));
  Put(&spec, "versions", std::move(versions));

  Value crd = Value::Object();
  Put(&crd, "apiVersion", text("apiextensions.k8s.io/v1"));
  Put(&crd, "kind", text("CustomResourceDefinition"));
  Put(&crd, "metadata", std::move(metadata));
  Put(&crd, "spec", std::move(spec));
  return crd;
}

namespace {

// The range of an integer format, as JSON Schema cannot read "format".
const std::map<std::string_view, std::pair<std::string_view, std::string_view>> kIntegerRanges = {
    {"int32", {"-2147483648", "2147483647"}},
    {"int64", {"-9223372036854775808", "9223372036854775807"}},
};

// A schema of the cluster's dialect as plain JSON Schema, every object with
// members closed: the x-kubernetes- keys go, a raw JSON member takes any
// value, and integer formats become ranges.
json::Value Closed(const json::Value& node) {
  // Members are copied in order: properties are closed recursively and followed by
  // additionalProperties false, items, object-valued additionalProperties and each anyOf branch
  // are closed recursively, and all else is copied as it is.
  json::Value out = json::Value::Object();
  // A member that preserves unknown fields keeps only its description, so its closed schema
  // accepts any value.
  const bool preserved = Find(node, "x-kubernetes-preserve-unknown-fields") != nullptr;
  for (const json::Member& m : node.members) {
    if (m.first.starts_with("x-kubernetes-")) continue;
    if (preserved && m.first != "description") continue;
    if (m.first == "properties") {
      json::Value props = json::Value::Object();
      for (const json::Member& p : m.second.members) props.members.push_back({p.first, Closed(p.second)});
      Put(&out, "properties", std::move(props));
      Put(&out, "additionalProperties", json::Value::Bool(false));
    } else if (m.first == "items" || (m.first == "additionalProperties" && m.second.IsObject())) {
      Put(&out, m.first, Closed(m.second));
    } else if (m.first == "anyOf") {
      json::Value branches = json::Value::Array();
      for (const json::Value& b : m.second.items) branches.items.push_back(Closed(b));
      Put(&out, "anyOf", std::move(branches));
    } else {
      Put(&out, m.first, m.second);
    }
  }
  const json::Value* format = Find(node, "format");
  // Example: {"type":"integer","format":"int32","minimum":0} keeps its minimum 0 and gains maximum
  // 2147483647; the maximum is always taken from the table.
  if (format && kIntegerRanges.count(format->text)) {
    const auto& [least, most] = kIntegerRanges.at(format->text);
    if (!Find(&out, "minimum")) Put(&out, "minimum", json::Value::Number(std::string(least)));
    Put(&out, "maximum", json::Value::Number(std::string(most)));
  }
  return out;
}

}  // namespace

// Pins kind to this kind's own name and swaps metadata for the closed ObjectMeta schema; the
// result leads with $schema, title and description, and body members of the same names then
// replace those.
json::Value EditorSchema(const KindInfo& kind) {
  json::Value body = Closed(kind.Schema);
  json::Value* properties = Find(&body, "properties");
  if (json::Value* k = Find(properties, "kind")) {
    json::Value words = json::Value::Array();
    words.items.push_back(json::Value::String(std::string(kind.Kind)));
    Put(k, "enum", std::move(words));
  }
  Put(properties, "metadata", Closed(RecordSchemaOf<v1alpha1::ObjectMeta>()));

  json::Value schema = json::Value::Object();
  Put(&schema, "$schema", json::Value::String("http://json-schema.org/draft-07/schema#"));
  Put(&schema, "title", json::Value::String(std::string(kind.Kind)));
  Put(&schema, "description", json::Value::String(std::string(kind.Description)));
  for (json::Member& m : body.members) Put(&schema, m.first, std::move(m.second));
  return schema;
}

std::string EditorSchemaFileName(std::string_view kind) { return common::AsciiLower(kind) + ".json"; }

// Applies only when apiVersion is text starting with the group and a slash; the document must then
// name one of the given kinds, carry exactly group/version, and match its kind's editor schema
// file through one if/then rule per kind. Example: apps/v1 goes unchecked, while <group>/v2
// matches the pattern but fails the apiVersion enum.
json::Value DocumentSchema(const std::vector<KindInfo>& kinds) {
  using json::Value;
  auto text = [](std::string_view s) { return Value::String(std::string(s)); };
  // {"properties": {key: schema}, "required": [key]}: the member is there
  // and fits `schema`.
  auto having = [&](std::string_view key, Value schema) {
    Value v = Value::Object();
    Value properties = Value::Object();
    Put(&properties, key, std::move(schema));
    Put(&v, "properties", std::move(properties));
    Value required = Value::Array();
    required.items.push_back(text(key));
    Put(&v, "required", std::move(required));
    return v;
  };
  auto one_of_texts = [&](const std::vector<std::string_view>& words) {
    Value list = Value::Array();
    for (std::string_view w : words) list.items.push_back(text(w));
    Value v = Value::Object();
    Put(&v, "enum", std::move(list));
    return v;
  };
  const std::string group = std::string(v1alpha1::kGroupName);

  std::vector<std::string_view> names;
  Value by_kind = Value::Array();
  for (const KindInfo& k : kinds) {
    names.push_back(k.Kind);
    Value constant = Value::Object();
    Put(&constant, "const", text(k.Kind));
    Value ref = Value::Object();
    Put(&ref, "$ref", text(EditorSchemaFileName(k.Kind)));
    Value rule = Value::Object();
    Put(&rule, "if", having("kind", std::move(constant)));
    Put(&rule, "then", std::move(ref));
    by_kind.items.push_back(std::move(rule));
  }
  Value of_group = having("kind", one_of_texts(names));
  Put(Find(&of_group, "properties"), "apiVersion", one_of_texts({group + "/" + std::string(v1alpha1::kVersion)}));
  Put(&of_group, "allOf", std::move(by_kind));

  // "^tolvin\.dev/": the group's name with its dots matched as dots.
  std::string pattern = "^";
  // Only dots are escaped; every other character of the group name goes into the pattern as it is.
  for (char c : group) pattern += c == '.' ? std::string("\\.") : std::string(1, c);
  Value group_version = Typed("string");
  Put(&group_version, "pattern", text(pattern + "/"));

  Value schema = Value::Object();
  Put(&schema, "$schema", text("http://json-schema.org/draft-07/schema#"));
  Put(&schema, "title", text(group));
  Put(&schema, "description",
      text("A document of any kind. One whose apiVersion is of the group " + group +
           " is checked against its kind's schema; documents of other groups are not checked."));
  Put(&schema, "type", text("object"));
  // having also requires apiVersion, so a document without one fails the if and is left unchecked.
  Put(&schema, "if", having("apiVersion", std::move(group_version)));
  Put(&schema, "then", std::move(of_group));
  return schema;
}

// One KindInfo per kind of TOLVIN_V1ALPHA1_KINDS, in its order, each described under its own name.
std::vector<KindInfo> DescribeAll() {
#define TOLVIN_CRDGEN_DESCRIBE(KIND) Describe<v1alpha1::KIND>(#KIND),
  return {TOLVIN_V1ALPHA1_KINDS(TOLVIN_CRDGEN_DESCRIBE)};
#undef TOLVIN_CRDGEN_DESCRIBE
}

}  // namespace crdgen
