// JSON writing with the tool's conventions: strings escaped so that the text
// is safe to embed in HTML and JavaScript ("<", ">", "&" as \u003c \u003e
// \u0026; U+2028 and U+2029 escaped; \n \r \t \b \f; other controls as
// \u00XX; invalid UTF-8 as \ufffd),
// compact or indented by two spaces, and records written from their field
// description (json_record.h) with members in record order.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/json.h"
#include "common/json_record.h"

namespace common::json {

// Compact JSON text of a tree, without a trailing line feed.
std::string Compact(const Value& v);

// Appends `s` as a JSON string literal, quotes included.
void AppendString(std::string* out, std::string_view s);

class Writer {
 public:
  enum class Style { kCompact, kIndented };
  explicit Writer(Style style) : style_(style) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view k);
  void String(std::string_view s);
  // A byte string as a string of padded standard base64.
  void Base64(const std::vector<std::uint8_t>& bytes);
  void Bool(bool b);
  void Int(std::int64_t n);
  void Null();
  void NumberLiteral(std::string_view literal);
  void Raw(const Value& v);

  // The document so far, with one line feed after it when `newline`.
  std::string Finish(bool newline = true) const { return newline ? out_ + "\n" : out_; }
  // The same, handing the writer's buffer over instead of copying it; the
  // writer is empty afterwards.
  std::string Take(bool newline = true);

 private:
  void BeforeValue();
  void Newline();

  Style style_;
  std::string out_;
  struct Level {
    bool object;
    bool empty = true;
  };
  std::vector<Level> levels_;
  bool after_key_ = false;
};

template <class T>
void Write(Writer& w, const T& v);

template <class T>
bool IsEmptyValue(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return !v;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return v == 0;
  } else if constexpr (requires { v.has_value(); }) {
    return !v.has_value();
  } else if constexpr (requires { v.empty(); }) {
    return v.empty();
  } else {
    return false;
  }
}

// Collects a record's fields for writing.
class FieldWriter {
 public:
  explicit FieldWriter(Writer& w) : w_(w) {}
  template <class M>
  void operator()(std::string_view key, const M& member, unsigned flags = kNone, std::string_view = {}) {
    if ((flags & kOmitEmpty) && IsEmptyValue(member)) return;
    if constexpr (requires { member.IsZero(); }) {
      if ((flags & kOmitZero) && member.IsZero()) return;
    }
    w_.Key(key);
    Write(w_, member);
  }

 private:
  Writer& w_;
};

template <class T>
void Write(Writer& w, const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    w.String(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.Bool(v);
  } else if constexpr (std::is_integral_v<T>) {
    w.Int(static_cast<std::int64_t>(v));
  } else if constexpr (std::is_same_v<T, Value>) {
    w.Raw(v);
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    w.Base64(v);
  } else if constexpr (requires { WriteJSON(w, v); }) {
    WriteJSON(w, v);
  } else if constexpr (requires { v.has_value(); *v; }) {
    if (v) {
      Write(w, *v);
    } else {
      w.Null();
    }
  } else if constexpr (requires { typename T::key_type; typename T::mapped_type; }) {
    w.BeginObject();
    for (const auto& [k, x] : v) {
      w.Key(k);
      Write(w, x);
    }
    w.EndObject();
  } else if constexpr (requires { v.begin(); v.end(); typename T::value_type; }) {
    w.BeginArray();
    for (const auto& x : v) Write(w, x);
    w.EndArray();
  } else {
    static_assert(HasFields<T>::value, "type has no JSON description");
    w.BeginObject();
    FieldWriter fw(w);
    T::Fields(v, fw);
    w.EndObject();
  }
}

// The JSON text of a described value, with a line feed after it.
template <class T>
std::string WriteText(const T& v, Writer::Style style) {
  Writer w(style);
  Write(w, v);
  return w.Take(true);
}

}  // namespace common::json
