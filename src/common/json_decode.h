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
#include "common/cursor.h"
#include "common/json.h"
#include "common/json_record.h"
#include "common/memory.h"
#include "common/text.h"

namespace common::json {

struct DecodeOptions {
  // Unknown keys fail instead of being ignored.
  bool strict = false;
  // A text member also takes a boolean ("true"/"false"), an integer (its
  // digits) or another number (its shortest float32 form).
  bool scalars_as_text = false;
};

// The one reader of records: every rule listed in json_record.h is applied
// here, over any Cursor. Decode and DecodeTaking read a tree; ReadRecord
// below reads any other source.
class Decoder {
 public:
  explicit Decoder(DecodeOptions options = {}) : options_(options) {}
  const DecodeOptions& options() const { return options_; }

  // "cannot read <kind> as <type>", after "field <path>: " inside a record.
  Error TypeError(const Value& v, std::string_view type) const;
  Error TypeError(const Cursor& c, std::string_view type) const;
  // The dotted key path of the member being decoded ("" at the top).
  std::string path() const;

  // Reads the current value of `c` into `out` by the rules above. A cursor
  // that fails (Cursor::Failed) ends the reading with an error.
  template <class T>
  Error Read(Cursor& c, T* out);

  // Decodes `v` into `out`.
  template <class T>
  Error Decode(const Value& v, T* out) {
    TreeCursor c(v);
    return Read(c, out);
  }

  // The same, moving the keys and texts of maps and the undecoded values of
  // `v` into `out` instead of copying them, and releasing each collection's
  // content once read, so that a large map is not held twice. Other texts
  // are copied: they are short, and fresh copies packed together are
  // quicker to read later than the tree's own scattered among its freed
  // nodes. `v` is left with unspecified content.
  template <class T>
  Error DecodeTaking(Value&& v, T* out) {
    TakingCursor c(v);
    return Read(c, out);
  }

  // Decodes object `v` into a record with a Fields description, by the
  // record's members even where the type has rules of its own (which call
  // this for their object form).
  template <class T>
  Error DecodeRecord(const Value& v, T* out) {
    TreeCursor c(v);
    return readRecord(c, out);
  }

  // Reads the member of record `out` that key `key` fills from the current
  // value of `c`, as reading the record's object does; `filled` marks the
  // members filled so far (their positions, below 64). For a reader that
  // takes an object's members one by one.
  template <class T>
  Error ReadMember(Cursor& c, std::string_view key, T* out, std::uint64_t* filled);

 private:
  template <class T>
  Error readRecord(Cursor& c, T* out);
  Error readScalar(Cursor& c, std::string* out);
  Error readScalar(Cursor& c, bool* out);
  Error readScalar(Cursor& c, std::int32_t* out);
  Error readScalar(Cursor& c, std::int64_t* out);
  Error readScalar(Cursor& c, double* out);
  Error readScalar(Cursor& c, std::vector<std::uint8_t>* out);
  Error readScalar(Cursor& c, Value* out);
  // The stop of a cursor that failed, or an error once it has.
  Error stopped(Cursor& c, Error e) const;

  DecodeOptions options_;
  // The keys of the members being read, outermost first: the names of a
  // record's description, or a map's keys held while their values are read.
  // Joined into the path only for a message.
  std::vector<std::string_view> path_;
};

// The key rule of every reader: a key fills the member of that exact name,
// failing that one whose name equals it under case folding.
enum class KeyMatch { kNone, kFolded, kExact };
inline KeyMatch MatchKey(std::string_view name, std::string_view key) {
  if (name == key) return KeyMatch::kExact;
  return EqualFold(name, key) ? KeyMatch::kFolded : KeyMatch::kNone;
}

// The member position of record `T` that key `key` fills by MatchKey, the
// first of the best match; -1 when none is. Names are compared exactly
// first, the common case, and folded only when none is equal.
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
    if (found < 0 && MatchKey(name, key) == KeyMatch::kFolded) found = i;
    ++i;
  };
  T::Fields(record, folded);
  return found;
}

template <class T>
Error Decoder::Read(Cursor& c, T* out) {
  if (c.Failed()) return stopped(c, Error());
  if constexpr (requires(Decoder& d) { d.readScalar(c, out); }) {
    return readScalar(c, out);
  } else if constexpr (requires(Decoder& d, const Value& v) { DecodeJSON(d, v, out); }) {
    // A type with rules of its own reads the value's tree.
    if (const Value* tree = c.Tree()) return DecodeJSON(*this, *tree, out);
    Value v;
    if (!c.Take(&v)) return stopped(c, Error());
    return DecodeJSON(*this, v, out);
  } else if constexpr (requires { out->has_value(); out->emplace(); }) {
    if (c.Current() == Kind::kNull) {
      out->reset();
      return Error();
    }
    typename T::value_type x{};
    if (Error e = Read(c, &x)) return e;
    *out = std::move(x);
    return Error();
  } else if constexpr (requires { typename T::key_type; typename T::mapped_type; }) {
    if (c.Current() == Kind::kNull) {
      out->clear();
      return Error();
    }
    if (c.Current() != Kind::kObject) return TypeError(c, "object");
    // A map filled in one piece (FlatMap) gathers its entries first; of a
    // repeated key the later value counts.
    constexpr bool kBulk = requires(std::vector<typename T::value_type> e) { T::FromEntries(std::move(e)); };
    using Entries = std::conditional_t<kBulk, std::vector<typename T::value_type>, T>;
    Entries m;
    c.Enter();
    std::string_view key;
    while (c.NextKey(&key)) {
      std::string k;
      c.TakeKey(&k);
      typename T::mapped_type item{};
      bool read = false;
      // The common case of a text member is read without its path, which
      // only an error reads.
      if constexpr (std::is_same_v<typename T::mapped_type, std::string>) {
        if (c.Current() == Kind::kString) {
          c.TakeText(&item);
          read = true;
        }
      }
      if (!read) {
        path_.push_back(k);
        Error e = Read(c, &item);
        path_.pop_back();
        if (e) return e;
      }
      if constexpr (kBulk) {
        RoomForOne(m);
        m.emplace_back(std::move(k), std::move(item));
      } else {
        m.insert_or_assign(std::move(k), std::move(item));
      }
    }
    if (c.Failed()) return stopped(c, Error());
    if constexpr (kBulk) {
      *out = T::FromEntries(std::move(m));
    } else {
      *out = std::move(m);
    }
    return Error();
  } else if constexpr (requires { typename T::value_type; out->push_back(typename T::value_type{}); }) {
    if (c.Current() == Kind::kNull) {
      out->clear();
      return Error();
    }
    if (c.Current() != Kind::kArray) return TypeError(c, "array");
    T list;
    if (const Value* tree = c.Tree()) list.reserve(tree->items.size());
    c.Enter();
    while (c.NextItem()) {
      RoomForOne(list);
      if (Error e = Read(c, &list.emplace_back())) return e;
    }
    if (c.Failed()) return stopped(c, Error());
    *out = std::move(list);
    return Error();
  } else {
    return readRecord(c, out);
  }
}

template <class T>
Error Decoder::ReadMember(Cursor& c, std::string_view key, T* out, std::uint64_t* filled) {
  const int index = FieldIndex(*out, key);
  if (index < 0) {
    if (options_.strict) return Error::New(Sprintf("json: unknown field %q", key));
    c.Skip();
    return c.Failed() ? stopped(c, Error()) : Error();
  }
  // Two keys filling one member are read in turn only where they come as
  // the tree holds them.
  const std::uint64_t bit = index < 64 ? std::uint64_t{1} << index : 0;
  if (!c.InOrder() && (bit == 0 || (*filled & bit) != 0)) {
    c.Fail();
    return stopped(c, Error());
  }
  *filled |= bit;
  Error e;
  int i = 0;
  auto read = [&](std::string_view name, auto& member, auto&&...) {
    if (i++ != index) return;
    path_.push_back(name);
    e = Read(c, &member);
    path_.pop_back();
  };
  T::Fields(*out, read);
  return e;
}

template <class T>
Error Decoder::readRecord(Cursor& c, T* out) {
  static_assert(HasFields<T>::value, "type has no JSON description");
  if (c.Current() == Kind::kNull) return Error();
  if (c.Current() != Kind::kObject) return TypeError(c, "object");
  std::uint64_t filled = 0;
  c.Enter();
  std::string_view key;
  while (c.NextKey(&key)) {
    if (Error e = ReadMember(c, key, out, &filled)) return e;
  }
  if (c.Failed()) return stopped(c, Error());
  return Error();
}

// Reads the current value of `c` into `out`: the one entry to the reader
// for a source other than a tree.
template <class T>
Error ReadRecord(Cursor& c, T* out, DecodeOptions options = {}) {
  Decoder d(options);
  return d.Read(c, out);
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
