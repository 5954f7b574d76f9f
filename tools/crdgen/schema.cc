#include "schema.h"

#include <string>
#include <utility>

#include "common/text.h"

namespace crdgen {

void Put(json::Value* obj, std::string_view key, json::Value v) {
  for (json::Member& m : obj->members) {
    if (m.first == key) {
      m.second = std::move(v);
      return;
    }
  }
  obj->members.push_back({std::string(key), std::move(v)});
}

json::Value Typed(std::string_view type, std::string_view format) {
  json::Value v = json::Value::Object();
  Put(&v, "type", json::Value::String(std::string(type)));
  if (!format.empty()) Put(&v, "format", json::Value::String(std::string(format)));
  return v;
}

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
  if (description.empty()) return schema;
  json::Value v = json::Value::Object();
  Put(&v, "description", json::Value::String(std::string(description)));
  for (json::Member& m : schema.members) v.members.push_back(std::move(m));
  return v;
}

namespace {

json::Value* Property(json::Value* record, std::string_view key) {
  for (json::Member& m : record->members) {
    if (m.first != "properties") continue;
    for (json::Member& p : m.second.members) {
      if (p.first == key) return &p.second;
    }
  }
  return nullptr;
}

json::Value Number(std::int64_t n) { return json::Value::Number(std::to_string(n)); }

}  // namespace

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

std::string Plural(std::string_view kind) {
  std::string lower = common::AsciiLower(kind);
  auto ends = [&](std::string_view s) { return lower.size() >= s.size() && lower.ends_with(s); };
  if (ends("y") && lower.size() > 1 && std::string_view("aeiou").find(lower[lower.size() - 2]) == std::string_view::npos) {
    return lower.substr(0, lower.size() - 1) + "ies";
  }
  if (ends("s") || ends("x") || ends("z") || ends("ch") || ends("sh")) return lower + "es";
  return lower + "s";
}

std::string FileName(std::string_view kind) {
  return std::string(v1alpha1::kGroupName) + "_" + Plural(kind) + ".yaml";
}

json::Value CustomResourceDefinition(const KindInfo& kind) {
  using json::Value;
  auto text = [](std::string_view s) { return Value::String(std::string(s)); };
  const std::string plural = Plural(kind.Kind);

  Value metadata = Value::Object();
  Put(&metadata, "name", text(plural + "." + std::string(v1alpha1::kGroupName)));

  Value names = Value::Object();
  Put(&names, "kind", text(kind.Kind));
  Put(&names, "listKind", text(std::string(kind.Kind) + "List"));
  Put(&names, "plural", text(plural));
  Put(&names, "singular", text(common::AsciiLower(kind.Kind)));

  Value version = Value::Object();
  Put(&version, "name", text(v1alpha1::kVersion));
  Put(&version, "served", Value::Bool(true));
  Put(&version, "storage", Value::Bool(true));
  Value subresources = Value::Object();
  Put(&subresources, "status", Value::Object());
  Put(&version, "subresources", std::move(subresources));
  if (!kind.Columns.empty()) {
    Value columns = Value::Array();
    for (const v1alpha1::PrinterColumn& c : kind.Columns) {
      Value col = Value::Object();
      Put(&col, "name", text(c.Name));
      Put(&col, "type", text(c.Type));
      Put(&col, "jsonPath", text(c.JSONPath));
      if (!c.Description.empty()) Put(&col, "description", text(c.Description));
      columns.items.push_back(std::move(col));
    }
    // A kind with columns of its own loses kubectl's default age column.
    Value age = Value::Object();
    Put(&age, "name", text("Age"));
    Put(&age, "type", text("date"));
    Put(&age, "jsonPath", text(".metadata.creationTimestamp"));
    columns.items.push_back(std::move(age));
    Put(&version, "additionalPrinterColumns", std::move(columns));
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

}  // namespace crdgen
