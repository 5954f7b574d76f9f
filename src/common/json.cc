#include "common/json.h"

#include <rapidjson/error/en.h>

#include <rapidjson/memorystream.h>
#include <rapidjson/stream.h>
#include <rapidjson/reader.h>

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

  bool Null() { return Put(Value()); }
  bool Bool(bool b) { return Put(Value::Bool(b)); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) { return Put(Value::Number(std::string(s, n))); }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    std::string text;
    ReserveLarge(text, n);
    text.assign(s, n);
    return Put(Value::String(std::move(text)));
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    pending_key_.assign(s, n);
    return true;
  }
  bool StartObject() { return Open(Value::Object()); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() { return Open(Value::Array()); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

  bool too_deep() const { return too_deep_; }

 private:
  Value* Slot() {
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
  bool Put(Value v) {
    *Slot() = std::move(v);
    return true;
  }
  bool Open(Value v) {
    if (static_cast<int>(stack_.size()) >= kMaxDepth) {
      too_deep_ = true;
      return false;
    }
    Value* slot = Slot();
    *slot = std::move(v);
    stack_.push_back(slot);
    return true;
  }
  bool Close() {
    stack_.pop_back();
    return true;
  }

  Value* root_;
  std::vector<Value*> stack_;
  std::string pending_key_;
  bool too_deep_ = false;
};

// The character at which reading stopped, in single quotes.
std::string QuoteChar(char c) {
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  std::string q = Quote(std::string(1, c));
  return "'" + q.substr(1, q.size() - 2) + "'";
}

// A description of where and why the text stopped being JSON.
Error SyntaxError(rapidjson::ParseErrorCode code, char c) {
  const char* context = nullptr;
  switch (code) {
    case rapidjson::kParseErrorValueInvalid: context = "looking for beginning of value"; break;
    case rapidjson::kParseErrorObjectMissName: context = "looking for beginning of object key string"; break;
    case rapidjson::kParseErrorObjectMissColon: context = "after object key"; break;
    case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket: context = "after object key:value pair"; break;
    case rapidjson::kParseErrorArrayMissCommaOrSquareBracket: context = "after array element"; break;
    case rapidjson::kParseErrorStringEscapeInvalid: context = "in string escape code"; break;
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex: context = "in \\u hexadecimal character escape"; break;
    case rapidjson::kParseErrorStringMissQuotationMark: context = "in string literal"; break;
    case rapidjson::kParseErrorNumberMissFraction: context = "after decimal point in numeric literal"; break;
    case rapidjson::kParseErrorNumberMissExponent: context = "in exponent of numeric literal"; break;
    case rapidjson::kParseErrorDocumentRootNotSingular: context = "after top-level value"; break;
    default: break;
  }
  if (context) return Error::New("invalid character " + QuoteChar(c) + " " + context);
  return Error::New(std::string("invalid JSON: ") + common::AsciiLower(rapidjson::GetParseError_En(code)));
}

}  // namespace

namespace {

// Parses `text` from `stream`, a stream over exactly that text; `flags` are
// added to the reader's own.
template <unsigned kFlags, class Stream>
Error parseFrom(std::string_view text, Stream& stream, Trailing trailing, Value* out) {
  Value root;
  TreeHandler handler(&root);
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
      return Error::New("unexpected end of JSON input");
    }
    std::size_t at = r.Offset();
    // Escape faults are reported at their backslash; name the offending character instead.
    if (r.Code() == rapidjson::kParseErrorStringEscapeInvalid && at + 1 < text.size()) {
      at += 1;
    } else if (r.Code() == rapidjson::kParseErrorStringUnicodeEscapeInvalidHex) {
      std::size_t k = at + 2;
      while (k < text.size() && k < at + 6 && IsHexDigit(text[k])) ++k;
      if (k >= text.size()) return Error::New("unexpected end of JSON input");
      at = k;
    }
    return SyntaxError(r.Code(), text[at]);
  }
  if (trailing == Trailing::kWhiteSpaceOnly) {
    // The reader stops at a NUL byte as if the input ended there; anything
    // but white space after the value is still a fault.
    std::size_t pos = stream.Tell();
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) ++pos;
    if (pos != text.size()) return SyntaxError(rapidjson::kParseErrorDocumentRootNotSingular, text[pos]);
  }
  *out = std::move(root);
  return Error();
}

}  // namespace

Error Parse(std::string_view text, Trailing trailing, Value* out) {
  rapidjson::MemoryStream ms(text.data(), text.size());
  return parseFrom<0>(text, ms, trailing, out);
}

Error ParseInPlace(std::string* text, Trailing trailing, Value* out) {
  // The reader unescapes strings where they stand, never ahead of the
  // position it reads: what it has not reached yet, which every error
  // message and the trailing test look at, is still the original text.
  // std::string ends in a NUL, which the in-place reader takes as the end.
  rapidjson::InsituStringStream ss(text->data());
  return parseFrom<rapidjson::kParseInsituFlag>(*text, ss, trailing, out);
}

}  // namespace common::json
