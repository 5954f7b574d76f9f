// The OpenAPI v3 schema of a record, derived from its field description (the
// same one that drives the JSON reader and writer), and the
// CustomResourceDefinition of a kind built around it.
#pragma once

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

template <class T>
json::Value SchemaOf();

// Gathers the properties and required members of one record.
class PropertyCollector {
 public:
  template <class M>
  void operator()(std::string_view key, M&, unsigned flags = json::kNone, std::string_view description = {}) {
    Properties.members.push_back({std::string(key), Described(SchemaOf<M>(), description)});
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
    return v;
  } else {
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
}

// The lower-case plural of a kind's name, as Kubernetes tools form it:
// "policy" becomes "policies", "class" "classes", the rest gain an "s".
std::string Plural(std::string_view kind);

// The CustomResourceDefinition of one kind of the group.
struct KindInfo {
  std::string_view Kind;
  v1alpha1::ResourceScope Scope;
  std::string_view Description;
  std::vector<v1alpha1::PrinterColumn> Columns;
  json::Value Schema;  // the openAPIV3Schema
};
json::Value CustomResourceDefinition(const KindInfo& kind);

// The file name of a kind's definition: "<group>_<plural>.yaml".
std::string FileName(std::string_view kind);

template <class T>
KindInfo Describe() {
  using R = v1alpha1::Resource<T>;
  return KindInfo{R::Kind, R::Scope, R::Description,
                  std::vector<v1alpha1::PrinterColumn>(R::Columns.begin(), R::Columns.end()), SchemaOf<T>()};
}

}  // namespace crdgen
