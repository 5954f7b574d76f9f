// The OpenAPI v3 schema of a record, derived from its field description (the
// same one that drives the JSON reader and writer), the
// CustomResourceDefinition of a kind built around it, and the strict JSON
// Schema of a kind for editors.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/json.h"
#include "common/json_decode.h"
#include "v1alpha1/v1alpha1.h"

namespace crdgen {

namespace json = common::json;

// The pattern Kubernetes publishes for resource quantities.
inline constexpr std::string_view kQuantityPattern =
    R"(^(\+|-)?(([0-9]+(\.[0-9]*)?)|(\.[0-9]+))(([KMGTPE]i)|[numkMGTPE]|([eE](\+|-)?(([0-9]+(\.[0-9]*)?)|(\.[0-9]+))))?$)";

// The member `key` of object `obj`, matched exactly; nullptr when none.
json::Value* Find(json::Value* obj, std::string_view key);
const json::Value* Find(const json::Value& obj, std::string_view key);
// Sets `key` of object `obj` to `v`, replacing an earlier value.
void Put(json::Value* obj, std::string_view key, json::Value v);
// {"type": type}, with "format": format when given.
json::Value Typed(std::string_view type, std::string_view format = {});
// The schema of a quantity: an integer or a text of the quantity pattern.
json::Value QuantitySchema();
// The rules Kubernetes gives status conditions beyond their members' types.
void AddConditionRules(json::Value* condition);
// `schema` with "description" first, when `description` is not empty.
json::Value Described(json::Value schema, std::string_view description);
// `schema` with the words and the least value of `doc`: an "enum" on the
// text (or on the items of a list of text), a "minimum" on a number.
json::Value Constrained(json::Value schema, const v1alpha1::Doc& doc);
// Marks a list whose items are merged by `key` (a list map).
void AddListMapKey(json::Value* list, std::string_view key);

template <class T>
json::Value SchemaOf();
// The schema of a record with a field description, always expanded (the
// CustomResourceDefinitions leave object metadata to the cluster).
template <class T>
json::Value RecordSchemaOf();

// Gathers the properties and required members of one record.
class PropertyCollector {
 public:
  template <class M>
  void operator()(std::string_view key, M&, unsigned flags = json::kNone, const v1alpha1::Doc& doc = {}) {
    Properties.members.push_back({std::string(key), Described(Constrained(SchemaOf<M>(), doc), doc.Text)});
    if (flags & json::kRequired) Required.items.push_back(json::Value::String(std::string(key)));
  }

  json::Value Properties = json::Value::Object();
  json::Value Required = json::Value::Array();
};

template <class T>
json::Value SchemaOf() {
  if constexpr (std::is_same_v<T, std::string>) {
    return Typed("string");
  } else if constexpr (std::is_same_v<T, bool>) {
    return Typed("boolean");
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return Typed("integer", "int32");
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return Typed("integer", "int64");
  } else if constexpr (std::is_same_v<T, double>) {
    return Typed("number", "double");
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    return Typed("string", "byte");
  } else if constexpr (std::is_same_v<T, json::Value>) {
    // Raw JSON, kept undecoded: any value.
    json::Value v = json::Value::Object();
    Put(&v, "x-kubernetes-preserve-unknown-fields", json::Value::Bool(true));
    return v;
  } else if constexpr (std::is_same_v<T, v1alpha1::Quantity>) {
    return QuantitySchema();
  } else if constexpr (std::is_same_v<T, v1alpha1::Duration>) {
    return Typed("string");
  } else if constexpr (std::is_same_v<T, v1alpha1::Time>) {
    return Typed("string", "date-time");
  } else if constexpr (std::is_same_v<T, v1alpha1::ObjectMeta>) {
    // Kubernetes checks object metadata itself.
    return Typed("object");
  } else if constexpr (requires { typename T::value_type; std::declval<T&>().has_value(); }) {
    return SchemaOf<typename T::value_type>();
  } else if constexpr (requires { typename T::key_type; typename T::mapped_type; }) {
    static_assert(std::is_same_v<typename T::key_type, std::string>, "map keys are text in JSON");
    json::Value v = Typed("object");
    Put(&v, "additionalProperties", SchemaOf<typename T::mapped_type>());
    return v;
  } else if constexpr (requires { typename T::value_type; std::declval<T&>().push_back(typename T::value_type{}); }) {
    json::Value v = Typed("array");
    Put(&v, "items", SchemaOf<typename T::value_type>());
    if constexpr (requires { T::value_type::ListMapKey; }) AddListMapKey(&v, T::value_type::ListMapKey);
    return v;
  } else {
    return RecordSchemaOf<T>();
  }
}

template <class T>
json::Value RecordSchemaOf() {
  static_assert(json::HasFields<T>::value, "type has no JSON description");
  T record{};
  PropertyCollector c;
  T::Fields(record, c);
  json::Value v = Typed("object");
  Put(&v, "properties", std::move(c.Properties));
  if (!c.Required.items.empty()) Put(&v, "required", std::move(c.Required));
  if constexpr (std::is_same_v<T, v1alpha1::Condition>) AddConditionRules(&v);
  return v;
}

// The lower-case plural of a kind's name, as Kubernetes tools form it:
// "policy" becomes "policies", "class" "classes", the rest gain an "s".
std::string Plural(std::string_view kind);

// What a cluster and an editor are told about one kind of the group.
struct KindInfo {
  std::string_view Kind;
  v1alpha1::ResourceScope Scope;
  std::string_view Description;
  std::vector<std::string_view> ShortNames;
  std::vector<v1alpha1::PrinterColumn> Columns;
  bool HasConditions;   // its status holds conditions
  json::Value Schema;   // the openAPIV3Schema
};

// The CustomResourceDefinition of a kind; `generator` names the program
// and version that wrote it.
json::Value CustomResourceDefinition(const KindInfo& kind, std::string_view generator);
// The file name of a kind's definition: "<group>_<plural>.yaml".
std::string FileName(std::string_view kind);

// The strict JSON Schema of a kind's documents for editors: every object
// closed, as the tool's strict decoding closes it, object metadata included.
json::Value EditorSchema(const KindInfo& kind);
// The file name of a kind's editor schema: "<kind in lower case>.json".
std::string EditorSchemaFileName(std::string_view kind);

// The JSON Schema of any document for editors, so that a file of several
// kinds is checked document by document: a document whose apiVersion is of
// the group must name the served version and one of `kinds`, and is checked
// against that kind's editor schema, referred to by its file name beside
// this schema's file; documents of other groups are not checked.
json::Value DocumentSchema(const std::vector<KindInfo>& kinds);
inline constexpr std::string_view kDocumentSchemaFileName = "tolvin.json";

template <class T>
KindInfo Describe(std::string_view kind) {
  using R = v1alpha1::Resource<T>;
  return KindInfo{kind,
                  R::Scope,
                  R::Description,
                  std::vector<std::string_view>(R::ShortNames.begin(), R::ShortNames.end()),
                  std::vector<v1alpha1::PrinterColumn>(R::Columns.begin(), R::Columns.end()),
                  requires(T& t) {
                    { t.Status.Conditions } -> std::same_as<std::optional<std::vector<v1alpha1::Condition>>&>;
                  },
                  SchemaOf<T>()};
}

// Every kind of the group, in the order the kinds register.
std::vector<KindInfo> DescribeAll();

}  // namespace crdgen
