// JSON documents as trees that keep member order, duplicate keys and the
// literal text of numbers; read with RapidJSON's SAX reader.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"

namespace common::json {

enum class Kind : unsigned char { kNull, kBool, kNumber, kString, kArray, kObject };

struct Member;

// The members stand largest first, so that a value takes no padding: large
// documents hold millions of them.
struct Value {
  std::string text;              // a string's content, or a number's literal text
  std::vector<Value> items;      // array elements
  std::vector<Member> members;   // object members in document order, duplicates kept
  Kind kind = Kind::kNull;
  bool boolean = false;
  // A number that its source (a YAML document) typed as floating point, even
  // when its literal reads like an integer ("1000000" for 1.0e6).
  bool source_float = false;

  bool IsNull() const { return kind == Kind::kNull; }
  bool IsObject() const { return kind == Kind::kObject; }
  bool IsArray() const { return kind == Kind::kArray; }
  bool IsString() const { return kind == Kind::kString; }
  bool IsNumber() const { return kind == Kind::kNumber; }
  bool IsBool() const { return kind == Kind::kBool; }

  static Value String(std::string s);
  static Value Number(std::string literal);
  static Value Bool(bool b);
  static Value Array();
  static Value Object();

  // Alike in everything: kind, texts, flags, members in order.
  friend bool operator==(const Value&, const Value&) = default;
};

// One object member: its key and value (`first` and `second`, as in a pair).
struct Member {
  std::string first;
  Value second;
  friend bool operator==(const Member&, const Member&) = default;
};

// The JSON name of a kind, as used in messages: "null", "bool", "number",
// "string", "array", "object".
const char* KindName(Kind k);

// What may follow the JSON value.
enum class Trailing {
  kWhiteSpaceOnly,  // nothing but white space may follow the value
  kIgnore,          // only the first value is read; whatever follows is not examined
};

// Nesting deeper than this is refused with an error. Every reader that
// builds a Value (this one, and the YAML reader) keeps to it, so that the
// recursive walks over a tree (decoding, writing) have one bound.
constexpr int kMaxDepth = 1000;

// Parses one JSON value. Errors name the line and column of the fault:
// "json: line L, column C: the text ends before the JSON value is complete"
// for empty or truncated input, otherwise "json: line L, column C:
// unexpected character 'X' WHERE" naming the character at which reading
// stopped and what was expected there; or "json: nesting deeper than 1000
// levels".
Error Parse(std::string_view text, Trailing trailing, Value* out);
// The same, reading the strings in place: `text` serves as the reader's
// scratch space (its content afterwards is unspecified), so that a large
// string is not copied once more while it is read. Same results and errors
// as Parse.
Error ParseInPlace(std::string* text, Trailing trailing, Value* out);

// The events of one JSON value in document order, for a reader that fills
// its own records instead of a tree. The views last until the call returns.
// Each call returns false to stop the reading.
class Events {
 public:
  virtual ~Events() = default;
  virtual bool Null() = 0;
  virtual bool Bool(bool b) = 0;
  virtual bool Number(std::string_view literal) = 0;
  virtual bool String(std::string_view text) = 0;
  virtual bool Key(std::string_view key) = 0;
  virtual bool StartObject() = 0;
  virtual bool EndObject() = 0;
  virtual bool StartArray() = 0;
  virtual bool EndArray() = 0;
};

// Reads one JSON value as Parse does, handing its events to `events`. The
// text Parse accepts gives the events of the tree Parse builds; any other
// fails with Parse's error. When `events` stops the reading, the result is
// an error naming where it stopped.
Error ReadEvents(std::string_view text, Trailing trailing, Events* events);

}  // namespace common::json
