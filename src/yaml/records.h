// Reading records straight from libyaml's events, for documents of the
// common form, without building their JSON value first. Each reading
// either gives exactly what decoding the document's value (ParseValue)
// would give, or declines, and the caller takes the general path, which
// gives the result or the message of every other document.
#pragma once

#include <yaml.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/json.h"
#include "common/json_decode.h"
#include "common/memory.h"
#include "common/text.h"

namespace yaml {

// The events of the first document of a text, pulled one at a time; the
// text must outlive the pull, which reads it as the events are asked for.
class EventPull {
 public:
  explicit EventPull(std::string_view text);
  ~EventPull();
  EventPull(const EventPull&) = delete;
  EventPull& operator=(const EventPull&) = delete;

  // Moves to the next event; false when there is none (the parser failed,
  // or the stream has ended).
  bool Next();
  yaml_event_type_t Type() const { return have_ ? event_.type : YAML_NO_EVENT; }

  // Whether the current event opens a collection with neither anchor nor
  // tag; a collection with either is left to the general path.
  bool PlainStart(yaml_event_type_t type) const;

  // The current event as text, when ParseValue takes it as text: a scalar
  // without anchor or tag that is quoted or reads as text by the YAML
  // rules. The view lasts until the next event. False for anything else,
  // merge keys included.
  bool Text(std::string_view* out);

  // The JSON value of the current event when it is a scalar without anchor
  // or tag, typed as ParseValue types it; false for any other event and for
  // a scalar that ParseValue leaves to its tree (a merge key, a float that
  // JSON cannot hold).
  bool Scalar(common::json::Value* out);

  // Passes over the value that begins at the current event; false where it
  // holds an anchor, alias, tag, merge key, key that is not text, scalar
  // that JSON cannot hold, or nesting near the limit: what the general path
  // must judge.
  bool Skip();

 private:
  // Whether the current event is a scalar without anchor or tag.
  bool plainScalar() const;
  bool skip(int depth);

  yaml_parser_t parser_;
  yaml_event_t event_;
  bool ready_ = false;  // the parser was set up
  bool have_ = false;   // event_ holds an event
  std::string text_;    // a scalar's text when typing made it anew
};

// The position of the member of record `T` that key `key` fills, by the
// decoder's rule: the member of that exact key, failing that the first
// whose key is equal under case folding; -1 when none is.
template <class T>
int FieldIndex(T& record, std::string_view key) {
  int found = -1, i = 0;
  auto exact = [&](std::string_view name, auto&, auto&&...) {
    if (found < 0 && name == key) found = i;
    ++i;
  };
  T::Fields(record, exact);
  if (found >= 0) return found;
  i = 0;
  auto folded = [&](std::string_view name, auto&, auto&&...) {
    if (found < 0 && common::EqualFold(name, key)) found = i;
    ++i;
  };
  T::Fields(record, folded);
  return found;
}

template <class T>
bool ReadInto(EventPull& p, common::json::Decoder& d, T* out);

// Reads the members of a mapping into record `out`, from the current event
// (a key, or the mapping's end) to the mapping's end. Keys fill members as
// decoding does; `seen` holds the members already filled, and a member
// filled twice declines (decoding would have merged the two values), as
// does an unknown key (strict decoding refuses it).
template <class T>
bool ReadMembers(EventPull& p, common::json::Decoder& d, T* out, std::uint64_t seen) {
  for (;;) {
    if (p.Type() == YAML_MAPPING_END_EVENT) return true;
    std::string_view key;
    if (!p.Text(&key)) return false;
    const int index = FieldIndex(*out, key);
    if (index < 0 || index >= 64 || (seen >> index & 1) != 0) return false;
    seen |= std::uint64_t{1} << index;
    if (!p.Next()) return false;
    bool ok = false;
    int i = 0;
    auto read = [&](std::string_view, auto& member, auto&&...) {
      if (i++ == index) ok = ReadInto(p, d, &member);
    };
    T::Fields(*out, read);
    if (!ok || !p.Next()) return false;
  }
}

// Reads the value that begins at the current event into `out`, as
// `d.Decode` would from the value ParseValue builds; the current event is
// then the value's last. Declines (false) where the value holds what
// ReadMembers or EventPull declines, or where decoding would fail.
template <class T>
bool ReadInto(EventPull& p, common::json::Decoder& d, T* out) {
  namespace json = common::json;
  if (p.Type() == YAML_SCALAR_EVENT) {
    if constexpr (std::is_same_v<T, std::string>) {
      std::string_view text;
      if (p.Text(&text)) {
        out->assign(text);
        return true;
      }
    }
    // Every kind of member takes a scalar as decoding does: null empties
    // it, the wrong type fails.
    json::Value v;
    return p.Scalar(&v) && !d.Decode(v, out);
  }
  if constexpr (requires(json::Decoder& dd, const json::Value& v) { DecodeJSON(dd, v, out); }) {
    return false;  // a scalar member given a collection, or an undecoded value
  } else if constexpr (requires { out->has_value(); out->emplace(); }) {
    typename T::value_type x{};
    if (!ReadInto(p, d, &x)) return false;
    *out = std::move(x);
    return true;
  } else if constexpr (requires { typename T::key_type; typename T::mapped_type; }) {
    if (!p.PlainStart(YAML_MAPPING_START_EVENT)) return false;
    // Of a repeated key the later value counts, in a map as in the value.
    constexpr bool kBulk = requires(std::vector<typename T::value_type> e) { T::FromEntries(std::move(e)); };
    std::conditional_t<kBulk, std::vector<typename T::value_type>, T> m;
    for (;;) {
      if (!p.Next()) return false;
      if (p.Type() == YAML_MAPPING_END_EVENT) break;
      std::string_view key;
      if (!p.Text(&key)) return false;
      std::string k(key);
      typename T::mapped_type item{};
      if (!p.Next() || !ReadInto(p, d, &item)) return false;
      if constexpr (kBulk) {
        common::RoomForOne(m);
        m.emplace_back(std::move(k), std::move(item));
      } else {
        m.insert_or_assign(std::move(k), std::move(item));
      }
    }
    if constexpr (kBulk) {
      *out = T::FromEntries(std::move(m));
    } else {
      *out = std::move(m);
    }
    return true;
  } else if constexpr (requires { typename T::value_type; out->push_back(typename T::value_type{}); }) {
    if (!p.PlainStart(YAML_SEQUENCE_START_EVENT)) return false;
    T list;
    for (;;) {
      if (!p.Next()) return false;
      if (p.Type() == YAML_SEQUENCE_END_EVENT) break;
      common::RoomForOne(list);
      if (!ReadInto(p, d, &list.emplace_back())) return false;
    }
    *out = std::move(list);
    return true;
  } else {
    static_assert(common::json::HasFields<T>::value, "type has no JSON description");
    return p.PlainStart(YAML_MAPPING_START_EVENT) && p.Next() && ReadMembers(p, d, out, 0);
  }
}

}  // namespace yaml
