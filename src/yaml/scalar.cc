// Typing of scalars by the YAML 1.1 rules as the common readers apply them:
// the fixed words, integers with base prefixes, floats, and explicit tags.
#include "yaml/scalar.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/ascii.h"
#include "common/base64.h"
#include "common/format.h"
#include "common/text.h"

namespace yaml {

using common::Error;
using common::Errorf;

namespace {

// The default Node is the null node: TypeScalar's !!null check expects ResolvePlain("") to have
// Kind::kNull.
Node nullNode() { return Node{}; }

Node stringNode(std::string s) {
  Node n;
  n.kind = Kind::kString;
  n.text = std::move(s);
  return n;
}

Node boolNode(bool b) {
  Node n;
  n.kind = Kind::kBool;
  n.boolean = b;
  return n;
}

Node floatNode(double d) {
  Node n;
  n.kind = Kind::kFloat;
  n.number = d;
  return n;
}

// Integers are kept as decimal text, not as a number, so every value up to the uint64 maximum
// stays exact. The sign is written only for a nonzero magnitude, so "-0" becomes "0".
Node intNode(bool negative, std::uint64_t magnitude) {
  Node n;
  n.kind = Kind::kInt;
  if (negative && magnitude != 0) n.text = "-";
  n.text += std::to_string(magnitude);
  return n;
}

// The plain words with a fixed meaning.
std::optional<Node> resolveWord(std::string_view s) {
  // The codes are 0 false, 1 true, 2 null, 3 NaN, 4 positive infinity and 5 negative infinity.
  // Only the listed spellings match, so "yEs" stays text. std::less<> lets find take the
  // string_view without building a key.
  static const std::map<std::string_view, int, std::less<>> words = {
      {"y", 1},     {"Y", 1},     {"yes", 1},   {"Yes", 1},   {"YES", 1},   {"true", 1},
      {"True", 1},  {"TRUE", 1},  {"on", 1},    {"On", 1},    {"ON", 1},    {"n", 0},
      {"N", 0},     {"no", 0},    {"No", 0},    {"NO", 0},    {"false", 0}, {"False", 0},
      {"FALSE", 0}, {"off", 0},   {"Off", 0},   {"OFF", 0},   {"~", 2},     {"null", 2},
      {"Null", 2},  {"NULL", 2},  {".nan", 3},  {".NaN", 3},  {".NAN", 3},  {".inf", 4},
      {".Inf", 4},  {".INF", 4},  {"+.inf", 4}, {"+.Inf", 4}, {"+.INF", 4}, {"-.inf", 5},
      {"-.Inf", 5}, {"-.INF", 5},
  };
  // No word is longer than five bytes; most text is, and is not looked up.
  if (s.size() > 5) return std::nullopt;
  auto it = words.find(s);
  if (it == words.end()) return std::nullopt;
  switch (it->second) {
    case 0:
    case 1:
      return boolNode(it->second == 1);
    case 2:
      return nullNode();
    case 3:
      return floatNode(std::numeric_limits<double>::quiet_NaN());
    case 4:
      return floatNode(std::numeric_limits<double>::infinity());
    default:
      return floatNode(-std::numeric_limits<double>::infinity());
  }
}

enum class IntParse { kOk, kSyntax, kRange };

// An unsigned integer with a base prefix: 0x hexadecimal, 0b binary, 0o or a
// bare leading 0 octal, decimal otherwise. The prefixes are lower case only:
// "0X1F" is no integer.
IntParse parseMagnitude(std::string_view s, std::uint64_t* out) {
  // Empty input comes from a bare sign such as "+". A lone "0" passes this check, loses its 0 as
  // an octal prefix and ends with no digits and the value 0.
  if (s.empty()) return IntParse::kSyntax;
  int base = 10;
  if (s[0] == '0') {
    // A prefix counts only when at least one byte follows it. So "0x" alone is read as a bare 0
    // followed by the digit 'x', which fails as kSyntax.
    char p = s.size() >= 3 ? s[1] : '\0';
    if (p == 'x' || p == 'b' || p == 'o') {
      base = p == 'x' ? 16 : p == 'b' ? 2 : 8;
      s.remove_prefix(2);
    } else {
      base = 8;
      s.remove_prefix(1);
    }
  }
  std::uint64_t v = 0;
  bool range = false;
  for (char c : s) {
    int d = common::HexValue(c);
    // Each digit must be below the base, so the '2' of "0b102" fails as kSyntax, and so does the
    // 'B' of "0B101", read as octal after the bare 0.
    if (d < 0 || d >= base) return IntParse::kSyntax;
    // v * base + d exceeds the uint64 maximum exactly when v > (max - d) / base, so the test
    // itself cannot overflow. After an overflow the loop keeps reading, so a later bad digit still
    // reports kSyntax rather than kRange.
    if (v > (std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(d)) /
                static_cast<std::uint64_t>(base)) {
      range = true;
      continue;
    }
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  if (range) return IntParse::kRange;
  *out = v;
  return IntParse::kOk;
}

// [-+]? ( "." digits | digits ( "." digits? )? ) ( [eE] [-+]? digits )?
bool looksLikeFloat(std::string_view s) {
  // This grammar rejects words such as "inf" or "nan" that strtod alone would accept, and it sees
  // text whose underscores are already removed.
  std::size_t i = 0;
  // digits() advances i over a run of decimal digits and tells whether it consumed at least one.
  auto digits = [&] {
    std::size_t start = i;
    while (i < s.size() && common::IsDigit(s[i])) ++i;
    return i > start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // A leading dot needs digits after it, so "." and ".e3" fail. After a leading digit run the
  // fraction digits are optional, so "1." passes.
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  } else {
    if (!digits()) return false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      digits();
    }
  }
  // An exponent needs at least one digit, so "1e" fails. The final check that the whole text was
  // consumed rejects "1.2.3".
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

// A finite double from text already checked by looksLikeFloat; values too
// large for a double are not numbers.
std::optional<double> parseFloat(std::string_view s) {
  // strtod needs a NUL-terminated string, which a string_view does not promise, hence the copy.
  std::string copy(s);
  char* end = nullptr;
  double d = std::strtod(copy.c_str(), &end);
  // Overflow to infinity rejects the text, so "1e400" stays text. Underflow just gives 0, as for
  // "1e-400".
  if (end != copy.c_str() + copy.size() || std::isinf(d)) return std::nullopt;
  return d;
}

constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";

// Turns the expanded tag back into its shorthand for error messages: "tag:yaml.org,2002:int"
// prints as "!!int".
std::string shortTag(std::string_view tag) {
  if (tag.starts_with(kTagPrefix)) return "!!" + std::string(tag.substr(kTagPrefix.size()));
  return std::string(tag);
}

// Spells a kind as its short tag name for mismatch messages; "?" is only for a value outside the
// enum.
const char* kindName(Kind k) {
  switch (k) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return "bool";
    case Kind::kInt:
      return "int";
    case Kind::kFloat:
      return "float";
    case Kind::kString:
      return "str";
    case Kind::kSequence:
      return "seq";
    case Kind::kMapping:
      return "map";
  }
  return "?";
}

}  // namespace

// Any text this accepts would reach ResolvePlain's early stringNode return: too long for
// resolveWord, and with no first byte that leads to number parsing. Callers can thus skip typing
// without allocating.
bool PlainIsText(std::string_view s) {
  // Longer than every word, and starting like no number.
  return s.size() > 5 && !common::IsDigit(s[0]) && s[0] != '+' && s[0] != '-' && s[0] != '.';
}

// Types a plain scalar. Time stamps and everything that is no number, flag
// or null word stay text.
Node ResolvePlain(std::string_view s) {
  // An empty plain scalar is null, like "~".
  if (s.empty()) return nullNode();
  if (auto word = resolveWord(s)) return *word;
  char c = s[0];
  // A leading dot is a float only with a digit right after it; ".inf" and the like were already
  // taken as words. No underscores are removed on this path, so ".1_0" stays text.
  if (c == '.') {
    if (s.size() >= 2 && common::IsDigit(s[1]) && looksLikeFloat(s)) {
      if (auto d = parseFloat(s)) return floatNode(*d);
    }
    return stringNode(std::string(s));
  }
  if (!common::IsDigit(c) && c != '+' && c != '-') return stringNode(std::string(s));

  // Underscores are dropped anywhere in the number: "1_000_000" gives 1000000, "0x_1F" gives 31
  // and "1_" gives 1. A value that ends as text keeps its original spelling.
  std::string plain;
  plain.reserve(s.size());
  for (char ch : s) {
    if (ch != '_') plain.push_back(ch);
  }
  std::string_view p = plain;
  bool signed_form = !p.empty() && (p[0] == '+' || p[0] == '-');
  bool negative = !p.empty() && p[0] == '-';
  std::uint64_t mag = 0;
  // The sign is taken off first, so a bare "+" leaves empty text and fails as kSyntax.
  IntParse r = parseMagnitude(signed_form ? p.substr(1) : p, &mag);
  if (r == IntParse::kOk) {
    constexpr std::uint64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();
    // A negative value may reach 2^63 = 9223372036854775808, int64's minimum in magnitude; a
    // positive one only 2^63 - 1.
    if (negative ? mag <= kMaxInt64 + 1 : mag <= kMaxInt64) return intNode(negative, mag);
    // Beyond int64, only an unsigned form is still an integer.
    if (!signed_form) return intNode(false, mag);
  }
  // Also reached when parseMagnitude fails. "08" has no octal digit but is the float 8, and
  // "-9223372036854775809" or "18446744073709551616" become floats. "0x10000000000000000"
  // overflows too, but it is no float, so it stays text.
  if (looksLikeFloat(p)) {
    if (auto d = parseFloat(p)) return floatNode(*d);
  }
  return stringNode(std::string(s));
}

Error TypeScalar(std::string_view value, std::string_view tag, bool plain, std::size_t line,
                 Node* n, bool* is_merge) {
  *is_merge = false;
  // Untagged plain text goes through ResolvePlain, while any quoted or block style stays text.
  // "<<" is flagged as a merge key, but its node is still the text "<<".
  if (tag.empty()) {
    if (plain) {
      *is_merge = value == "<<";
      *n = ResolvePlain(value);
    } else {
      *n = stringNode(std::string(value));
    }
    return Error();
  }
  if (!tag.starts_with(kTagPrefix)) {
    // Local and non-specific tags: the text as written.
    *n = stringNode(std::string(value));
    return Error();
  }
  std::string_view name = tag.substr(kTagPrefix.size());
  // The message names the kind the plain rules gave the value and the requested tag: "!!int 1.5"
  // reports cannot decode !!float "1.5" as a !!int.
  auto mismatch = [&](const Node& got) {
    return Errorf("yaml: line %d: cannot decode !!%s %q as a %s", line, kindName(got.kind),
                  value, shortTag(tag));
  };
  // Time stamps are not parsed; the tag only keeps the value as text.
  if (name == "str" || name == "timestamp") {
    *n = stringNode(std::string(value));
  } else if (name == "merge") {
    *is_merge = true;
    *n = stringNode(std::string(value));
  } else if (name == "binary") {
    std::vector<std::uint8_t> bytes;
    if (Error e = common::base64::Decode(value, &bytes)) {
      return Errorf("yaml: line %d: !!binary value contains invalid base64 data: %w", line, e);
    }
    *n = stringNode(std::string(bytes.begin(), bytes.end()));
  } else if (name == "int" || name == "float" || name == "bool" || name == "null") {
    // Typed tags apply the plain rules even to quoted values, so !!int "12" gives 12.
    Node r = ResolvePlain(value);
    // !!float accepts an integer: its decimal text is read back with strtod, so !!float 1 gives
    // 1.0.
    if (name == "float" && r.kind == Kind::kInt) {
      r = floatNode(std::strtod(r.text.c_str(), nullptr));
    }
    bool fits = (name == "int" && r.kind == Kind::kInt) ||
                (name == "float" && r.kind == Kind::kFloat) ||
                (name == "bool" && r.kind == Kind::kBool) ||
                (name == "null" && r.kind == Kind::kNull);
    // For example, !!bool 1 resolves to an int and fails, while !!null with an empty value
    // resolves to null and fits.
    if (!fits) return mismatch(r);
    *n = std::move(r);
  } else {
    *n = stringNode(std::string(value));
  }
  return Error();
}


Error EventScalar(const yaml_event_t& ev, Node* n, bool* is_merge) {
  const auto& sc = ev.data.scalar;
  std::string_view value(reinterpret_cast<const char*>(sc.value), sc.length);
  std::string_view tag = sc.tag == nullptr ? std::string_view()
                                           : std::string_view(reinterpret_cast<const char*>(sc.tag));
  // libyaml counts lines from 0, hence the + 1 for messages.
  return TypeScalar(value, tag, sc.plain_implicit != 0, ev.start_mark.line + 1, n, is_merge);
}

// Ints pass their decimal text to Value::Number unchanged, so uint64 values beyond a double's
// precision stay exact. Null gives the default Value.
bool ScalarValue(Node&& n, common::json::Value* out) {
  using common::json::Value;
  switch (n.kind) {
    case Kind::kBool:
      *out = Value::Bool(n.boolean);
      return true;
    case Kind::kInt:
      *out = Value::Number(std::move(n.text));
      return true;
    case Kind::kFloat:
      // A NaN or infinite float returns false before *out is touched.
      if (!std::isfinite(n.number)) return false;
      *out = Value::Number(common::FormatFloat64(n.number));
      out->source_float = true;
      return true;
    case Kind::kString:
      *out = Value::String(std::move(n.text));
      return true;
    default:
      *out = Value();
      return true;
  }
}

bool TextByLook(const yaml_event_t& ev, std::string_view* text) {
  const auto& sc = ev.data.scalar;
  *text = std::string_view(reinterpret_cast<const char*>(sc.value), sc.length);
  // Always sets *text. True for an untagged scalar that is either not plain_implicit (quoted or
  // block) or plain and ruled text by PlainIsText.
  return sc.tag == nullptr && (sc.plain_implicit == 0 || PlainIsText(*text));
}

common::Result<bool> ScalarEventValue(const yaml_event_t& ev, common::json::Value* out, bool* is_text, std::size_t* weight) {
  std::string_view text;
  // Text needs no Node here; its weight matches what OwnWeight gives for the string node it would
  // have become.
  if (TextByLook(ev, &text)) {
    *out = common::json::Value::String(std::string(text));
    *is_text = true;
    *weight = sizeof(Node) + text.size();
    return true;
  }
  Node n;
  bool is_merge = false;
  if (Error e = EventScalar(ev, &n, &is_merge)) return e;
  // A merge key is left to the node tree: false, with *out untouched.
  if (is_merge) return false;
  *is_text = n.kind == Kind::kString;
  *weight = OwnWeight(n);
  // Returns false for a NaN or infinite float, which is likewise left to the node tree.
  return ScalarValue(std::move(n), out);
}

}  // namespace yaml
