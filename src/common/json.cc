#include "common/json.h"

#include <rapidjson/error/en.h>

#include <rapidjson/memorystream.h>
#include <rapidjson/stream.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <string>

#include "common/ascii.h"
#include "common/format.h"
#include "common/memory.h"
#include "common/text.h"

namespace common::json {

Value Value::String(std::string s) {
  Value v;
  v.kind = Kind::kString;
  v.text = std::move(s);
  return v;
}
Value Value::Number(std::string literal) {
  Value v;
  v.kind = Kind::kNumber;
  v.text = std::move(literal);
  return v;
}
Value Value::Bool(bool b) {
  Value v;
  v.kind = Kind::kBool;
  v.boolean = b;
  return v;
}
Value Value::Array() {
  Value v;
  v.kind = Kind::kArray;
  return v;
}
Value Value::Object() {
  Value v;
  v.kind = Kind::kObject;
  return v;
}

const char* KindName(Kind k) {
  switch (k) {
    case Kind::kNull: return "null";
    case Kind::kBool: return "bool";
    case Kind::kNumber: return "number";
    case Kind::kString: return "string";
    case Kind::kArray: return "array";
    case Kind::kObject: return "object";
  }
  return "value";
}

namespace {

// Builds the tree from SAX events. Containers under construction sit on a
// stack; a finished value is placed into its parent.
class TreeHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeHandler> {
 public:
  explicit TreeHandler(Value* root) : root_(root) {}

  bool Null() { return put(Value()); }
  bool Bool(bool b) { return put(Value::Bool(b)); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) { return put(Value::Number(std::string(s, n))); }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    std::string text;
    ReserveLarge(text, n);
    text.assign(s, n);
    return put(Value::String(std::move(text)));
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    pending_key_.assign(s, n);
    return true;
  }
  bool StartObject() { return openContainer(Value::Object()); }
  bool EndObject(rapidjson::SizeType) { return closeContainer(); }
  bool StartArray() { return openContainer(Value::Array()); }
  bool EndArray(rapidjson::SizeType) { return closeContainer(); }

  bool too_deep() const { return too_deep_; }

 private:
  Value* nextSlot() {
    if (stack_.empty()) return root_;
    Value* top = stack_.back();
    if (top->kind == Kind::kArray) {
      top->items.emplace_back();
      return &top->items.back();
    }
    top->members.push_back(Member{std::move(pending_key_), Value()});
    pending_key_.clear();
    return &top->members.back().second;
  }
  bool put(Value v) {
    *nextSlot() = std::move(v);
    return true;
  }
  bool openContainer(Value v) {
    if (static_cast<int>(stack_.size()) >= kMaxDepth) {
      too_deep_ = true;
      return false;
    }
    Value* slot = nextSlot();
    *slot = std::move(v);
    stack_.push_back(slot);
    return true;
  }
  bool closeContainer() {
    stack_.pop_back();
    return true;
  }

  Value* root_;
  std::vector<Value*> stack_;
  std::string pending_key_;
  bool too_deep_ = false;
};

// The character at which reading stopped, in single quotes.
std::string quoteChar(char c) {
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  std::string q = Quote(std::string(1, c));
  return "'" + q.substr(1, q.size() - 2) + "'";
}

// A reader's stream that counts lines and columns as the reader takes
// characters, so that a fault can be placed even when the reader unescapes
// strings in place over the text it has read. Lines count from 1 at each
// line feed, columns from 1 in characters (a UTF-8 sequence counts once),
// as the YAML reader counts them.
//
// It holds its own copy of the underlying stream, so that the reader's
// local copies of a stream (which an in-place read relies on) copy the
// counts with the position.
template <class Base>
struct CountingStream {
  using Ch = typename Base::Ch;
  Base base;
  std::int64_t line = 1;
  std::int64_t column = 1;

  Ch Peek() { return base.Peek(); }
  Ch Take() {
    Ch c = base.Take();
    count(c);
    return c;
  }
  std::size_t Tell() { return base.Tell(); }
  Ch* PutBegin() { return base.PutBegin(); }
  void Put(Ch c) { base.Put(c); }
  std::size_t PutEnd(Ch* begin) { return base.PutEnd(begin); }

  void count(char c) {
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++column;
    }
  }

  // "json: line L, column C: " for the byte at `at` of `text`. The reader
  // has taken everything before Tell(); what lies between `at` and Tell(),
  // on either side, is still the original text and holds no line feed
  // where `at` lies behind.
  std::string Position(std::string_view text, std::size_t at) const {
    CountingStream here = *this;
    const std::size_t told = here.Tell();
    for (std::size_t i = told; i < at && i < text.size(); ++i) here.count(text[i]);
    for (std::size_t i = at; i < told && i < text.size(); ++i) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) --here.column;
    }
    return Sprintf("json: line %d, column %d: ", here.line, here.column);
  }
};

}  // namespace
}  // namespace common::json

// The reader copies a counting stream where it copies the stream within.
template <class Base>
struct rapidjson::StreamTraits<common::json::CountingStream<Base>> {
  enum { copyOptimization = StreamTraits<Base>::copyOptimization };
};

namespace common::json {
namespace {

// A description of where and why the text stopped being JSON: the
// character at `at` and what was expected in its place.
template <class Stream>
Error syntaxError(const Stream& stream, std::string_view text, std::size_t at, rapidjson::ParseErrorCode code) {
  const char* context = nullptr;
  switch (code) {
    case rapidjson::kParseErrorValueInvalid: context = "where a value should begin"; break;
    case rapidjson::kParseErrorObjectMissName: context = "where an object key should begin"; break;
    case rapidjson::kParseErrorObjectMissColon: context = "after an object key (want ':')"; break;
    case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket: context = "after an object member (want ',' or '}')"; break;
    case rapidjson::kParseErrorArrayMissCommaOrSquareBracket: context = "after an array element (want ',' or ']')"; break;
    case rapidjson::kParseErrorStringEscapeInvalid: context = "after a backslash in a string"; break;
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex: context = "in a \\u escape (want 4 hexadecimal digits)"; break;
    case rapidjson::kParseErrorStringMissQuotationMark: context = "inside a string"; break;
    case rapidjson::kParseErrorNumberMissFraction: context = "after the decimal point of a number"; break;
    case rapidjson::kParseErrorNumberMissExponent: context = "in the exponent of a number"; break;
    case rapidjson::kParseErrorDocumentRootNotSingular: context = "after the JSON value"; break;
    default: break;
  }
  const std::string where = stream.Position(text, at);
  if (context) return Error::New(where + "unexpected character " + quoteChar(text[at]) + " " + context);
  return Error::New(where + common::AsciiLower(rapidjson::GetParseError_En(code)));
}

// The text ends inside a value (or holds none at all).
template <class Stream>
Error endOfInput(const Stream& stream, std::string_view text) {
  return Error::New(stream.Position(text, text.size()) + "the text ends before the JSON value is complete");
}

}  // namespace

namespace {

// Hands the reader's events on to a caller's Events, keeping to the same
// nesting limit as the tree.
class EventsHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, EventsHandler> {
 public:
  explicit EventsHandler(Events* events) : events_(events) {}

  bool Null() { return events_->Null(); }
  bool Bool(bool b) { return events_->Bool(b); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) { return events_->Number(std::string_view(s, n)); }
  bool String(const char* s, rapidjson::SizeType n, bool) { return events_->String(std::string_view(s, n)); }
  bool Key(const char* s, rapidjson::SizeType n, bool) { return events_->Key(std::string_view(s, n)); }
  bool StartObject() { return open() && events_->StartObject(); }
  bool EndObject(rapidjson::SizeType) { return close() && events_->EndObject(); }
  bool StartArray() { return open() && events_->StartArray(); }
  bool EndArray(rapidjson::SizeType) { return close() && events_->EndArray(); }

  bool too_deep() const { return too_deep_; }

 private:
  bool open() {
    if (depth_ >= kMaxDepth) {
      too_deep_ = true;
      return false;
    }
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  Events* events_;
  int depth_ = 0;
  bool too_deep_ = false;
};

// Parses `text` from `stream`, a stream over exactly that text, handing the
// events to `handler`; `flags` are added to the reader's own.
template <unsigned kFlags, class Base, class Handler>
Error parseFrom(std::string_view text, Base& base, Trailing trailing, Handler& handler) {
  CountingStream<Base> stream{base, 1, 1};
  rapidjson::Reader reader;
  constexpr unsigned kBase = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag | kFlags;
  rapidjson::ParseResult r;
  if (trailing == Trailing::kIgnore) {
    r = reader.Parse<kBase | rapidjson::kParseStopWhenDoneFlag>(stream, handler);
  } else {
    r = reader.Parse<kBase>(stream, handler);
  }
  if (r.IsError()) {
    if (handler.too_deep()) return Error::New(Sprintf("json: nesting deeper than %d levels", kMaxDepth));
    // Running out of input mid-value is reported the same way wherever it happens.
    bool at_end = r.Offset() >= text.size();
    if (r.Code() == rapidjson::kParseErrorDocumentEmpty ||
        (at_end && r.Code() != rapidjson::kParseErrorDocumentRootNotSingular)) {
      return endOfInput(stream, text);
    }
    std::size_t at = r.Offset();
    // Escape faults are reported at their backslash; name the offending character instead.
    if (r.Code() == rapidjson::kParseErrorStringEscapeInvalid && at + 1 < text.size()) {
      at += 1;
    } else if (r.Code() == rapidjson::kParseErrorStringUnicodeEscapeInvalidHex) {
      std::size_t k = at + 2;
      while (k < text.size() && k < at + 6 && IsHexDigit(text[k])) ++k;
      if (k >= text.size()) return endOfInput(stream, text);
      at = k;
    }
    return syntaxError(stream, text, at, r.Code());
  }
  if (trailing == Trailing::kWhiteSpaceOnly) {
    // The reader stops at a NUL byte as if the input ended there; anything
    // but white space after the value is still a fault.
    std::size_t pos = stream.Tell();
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) ++pos;
    if (pos != text.size()) return syntaxError(stream, text, pos, rapidjson::kParseErrorDocumentRootNotSingular);
  }
  return Error();
}

template <unsigned kFlags, class Base>
Error parseTree(std::string_view text, Base& base, Trailing trailing, Value* out) {
  Value root;
  TreeHandler handler(&root);
  if (Error e = parseFrom<kFlags>(text, base, trailing, handler)) return e;
  *out = std::move(root);
  return Error();
}

}  // namespace

Error Parse(std::string_view text, Trailing trailing, Value* out) {
  rapidjson::MemoryStream ms(text.data(), text.size());
  return parseTree<0>(text, ms, trailing, out);
}

Error ReadEvents(std::string_view text, Trailing trailing, Events* events) {
  rapidjson::MemoryStream ms(text.data(), text.size());
  EventsHandler handler(events);
  return parseFrom<0>(text, ms, trailing, handler);
}

Error ParseInPlace(std::string* text, Trailing trailing, Value* out) {
  // The reader unescapes strings where they stand, never ahead of the
  // position it reads: what it has not reached yet, which every error
  // message and the trailing test look at, is still the original text.
  // std::string ends in a NUL, which the in-place reader takes as the end.
  rapidjson::InsituStringStream ss(text->data());
  return parseTree<rapidjson::kParseInsituFlag>(*text, ss, trailing, out);
}

}  // namespace common::json
