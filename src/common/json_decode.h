// Decoding JSON trees into records described by the record protocol of
// json_record.h, by the tool's JSON reading rules (listed there).
#pragma once

#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/error.h"
#include "common/format.h"
#include "common/json.h"
#include "common/json_record.h"

namespace common::json {

struct DecodeOptions {
  // Unknown keys fail instead of being ignored.
  bool strict = false;
  // A text member also takes a boolean ("true"/"false"), an integer (its
  // digits) or another number (its shortest float32 form).
  bool scalars_as_text = false;
};

class Decoder {
 public:
  explicit Decoder(DecodeOptions options = {}) : options_(options) {}
  const DecodeOptions& options() const { return options_; }

  // "cannot read <kind> as <type>", after "field <path>: " inside a record.
  Error TypeError(const Value& v, std::string_view type) const;
  // The dotted key path of the member being decoded ("" at the top).
  const std::string& path() const { return path_; }

  // Decodes `v` into `out` by the rules above.
  template <class T>
  Error Decode(const Value& v, T* out);

  // The same, moving the keys and texts of maps and the undecoded values of
  // `v` into `out` instead of copying them, and releasing each map's members
  // once decoded, so that a large map is not held twice. Other texts are
  // copied: they are short, and fresh copies packed together are quicker to
  // read later than the tree's own scattered among its freed nodes. `v` is
  // left with unspecified content.
  template <class T>
  Error DecodeTaking(Value&& v, T* out) {
    taking_ = true;
    Error e = Decode(v, out);
    taking_ = false;
    return e;
  }
  // Whether the value being decoded may give up its content (DecodeTaking).
  bool taking() const { return taking_; }

  // Decodes object `v` into a record with a Fields description.
  template <class T>
  Error DecodeRecord(const Value& v, T* out);

 private:
  struct FieldSlot {
    std::string_view key;
    std::function<Error(Decoder&, const Value&)> decode;
  };
  class FieldCollector {
   public:
    explicit FieldCollector(std::vector<FieldSlot>* slots) : slots_(slots) {}
    template <class M>
    void operator()(std::string_view key, M& member, unsigned = kNone, std::string_view = {}) {
      slots_->push_back({key, [&member](Decoder& d, const Value& v) { return d.Decode(v, &member); }});
    }

   private:
    std::vector<FieldSlot>* slots_;
  };
  Error DecodeObject(const Value& v, const std::vector<FieldSlot>& slots);

  DecodeOptions options_;
  std::string path_;
  bool taking_ = false;
};

// Scalars.
Error DecodeJSON(Decoder& d, const Value& v, std::string* out);
Error DecodeJSON(Decoder& d, const Value& v, bool* out);
Error DecodeJSON(Decoder& d, const Value& v, std::int32_t* out);
Error DecodeJSON(Decoder& d, const Value& v, std::int64_t* out);
Error DecodeJSON(Decoder& d, const Value& v, double* out);
Error DecodeJSON(Decoder& d, const Value& v, std::vector<std::uint8_t>* out);
Error DecodeJSON(Decoder& d, const Value& v, Value* out);

template <class T>
Error Decoder::Decode(const Value& v, T* out) {
  if constexpr (requires(Decoder& d) { DecodeJSON(d, v, out); }) {
    return DecodeJSON(*this, v, out);
  } else if constexpr (requires { out->has_value(); out->emplace(); }) {
    if (v.IsNull()) {
      out->reset();
      return Error();
    }
    typename T::value_type x{};
    Error e = Decode(v, &x);
    if (e) return e;
    *out = std::move(x);
    return Error();
  } else if constexpr (requires { typename T::key_type; typename T::mapped_type; }) {
    if (v.IsNull()) {
      out->clear();
      return Error();
    }
    if (!v.IsObject()) return TypeError(v, "object");
    // A map filled in one piece (FlatMap) gathers its entries first.
    constexpr bool kBulk = requires(std::vector<typename T::value_type> e) { T::FromEntries(std::move(e)); };
    using Entries = std::conditional_t<kBulk, std::vector<typename T::value_type>, T>;
    Entries m;
    if constexpr (kBulk) m.reserve(v.members.size());
    auto put = [&m](std::string&& k, typename T::mapped_type&& item) {
      if constexpr (kBulk) {
        m.emplace_back(std::move(k), std::move(item));
      } else {
        m.insert_or_assign(std::move(k), std::move(item));
      }
    };
    std::string saved = path_;
    // Under DecodeTaking the tree is not const (see there).
    auto& members = const_cast<std::vector<Member>&>(v.members);
    for (auto& [k, x] : members) {
      typename T::mapped_type item{};
      if constexpr (std::is_same_v<typename T::mapped_type, std::string>) {
        // The common case of a text member is decoded without its path,
        // which only an error reads.
        if (x.IsString()) {
          if (taking_) {
            put(std::move(k), std::move(x.text));
          } else {
            put(std::string(k), std::string(x.text));
          }
          continue;
        }
      }
      path_ = saved.empty() ? k : saved + "." + k;
      Error e = Decode(x, &item);
      if (e) return e;
      put(taking_ ? std::move(k) : std::string(k), std::move(item));
    }
    path_ = saved;
    if (taking_) std::vector<Member>().swap(members);
    if constexpr (kBulk) {
      *out = T::FromEntries(std::move(m));
    } else {
      *out = std::move(m);
    }
    return Error();
  } else if constexpr (requires { typename T::value_type; out->push_back(typename T::value_type{}); }) {
    if (v.IsNull()) {
      out->clear();
      return Error();
    }
    if (!v.IsArray()) return TypeError(v, "array");
    T list;
    list.reserve(v.items.size());
    for (const Value& x : v.items) {
      typename T::value_type item{};
      Error e = Decode(x, &item);
      if (e) return e;
      list.push_back(std::move(item));
    }
    *out = std::move(list);
    return Error();
  } else {
    return DecodeRecord(v, out);
  }
}

template <class T>
Error Decoder::DecodeRecord(const Value& v, T* out) {
  static_assert(HasFields<T>::value, "type has no JSON description");
  if (v.IsNull()) return Error();
  if (!v.IsObject()) return TypeError(v, "object");
  std::vector<FieldSlot> slots;
  FieldCollector c(&slots);
  T::Fields(*out, c);
  return DecodeObject(v, slots);
}

// Parses `text` and decodes it into `out`.
template <class T>
Error ReadText(std::string_view text, T* out, DecodeOptions options = {},
                Trailing trailing = Trailing::kWhiteSpaceOnly) {
  Value v;
  Error e = Parse(text, trailing, &v);
  if (e) return e;
  Decoder d(options);
  return d.Decode(v, out);
}

// Finds the member of object `v` that fills the record key `key` by the
// matching rules above: the last exact match, failing that the last
// case-folded match; nullptr when none.
const Value* FindMember(const Value& v, std::string_view key);

}  // namespace common::json
