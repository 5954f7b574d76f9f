#include "yaml/yaml.h"

#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "common/base64.h"
#include "common/format.h"
#include "common/json_write.h"
#include "common/text.h"

namespace yaml {

namespace {

using common::Error;
using common::Errorf;

// ---------------------------------------------------------------------------
// Scalar typing (YAML 1.1 as the common readers apply it).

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

Node intNode(bool negative, std::uint64_t magnitude) {
  Node n;
  n.kind = Kind::kInt;
  if (negative && magnitude != 0) n.text = "-";
  n.text += std::to_string(magnitude);
  return n;
}

// The plain words with a fixed meaning.
std::optional<Node> resolveWord(std::string_view s) {
  static const std::map<std::string_view, int, std::less<>> words = {
      {"y", 1},     {"Y", 1},     {"yes", 1},   {"Yes", 1},   {"YES", 1},   {"true", 1},
      {"True", 1},  {"TRUE", 1},  {"on", 1},    {"On", 1},    {"ON", 1},    {"n", 0},
      {"N", 0},     {"no", 0},    {"No", 0},    {"NO", 0},    {"false", 0}, {"False", 0},
      {"FALSE", 0}, {"off", 0},   {"Off", 0},   {"OFF", 0},   {"~", 2},     {"null", 2},
      {"Null", 2},  {"NULL", 2},  {".nan", 3},  {".NaN", 3},  {".NAN", 3},  {".inf", 4},
      {".Inf", 4},  {".INF", 4},  {"+.inf", 4}, {"+.Inf", 4}, {"+.INF", 4}, {"-.inf", 5},
      {"-.Inf", 5}, {"-.INF", 5},
  };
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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

enum class IntParse { kOk, kSyntax, kRange };

// An unsigned integer with a base prefix: 0x hexadecimal, 0b binary, 0o or a
// bare leading 0 octal, decimal otherwise.
IntParse parseMagnitude(std::string_view s, std::uint64_t* out) {
  if (s.empty()) return IntParse::kSyntax;
  int base = 10;
  if (s[0] == '0') {
    char p = s.size() >= 3 ? static_cast<char>(s[1] | 0x20) : '\0';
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
    int d = digitValue(c);
    if (d >= base) return IntParse::kSyntax;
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
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i > start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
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
  std::string copy(s);
  char* end = nullptr;
  double d = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || std::isinf(d)) return std::nullopt;
  return d;
}

// Types a plain scalar. Time stamps and everything that is no number, flag
// or null word stay text.
Node resolvePlain(std::string_view s) {
  if (s.empty()) return nullNode();
  if (auto word = resolveWord(s)) return *word;
  char c = s[0];
  if (c == '.') {
    if (s.size() >= 2 && isDigit(s[1]) && looksLikeFloat(s)) {
      if (auto d = parseFloat(s)) return floatNode(*d);
    }
    return stringNode(std::string(s));
  }
  if (!isDigit(c) && c != '+' && c != '-') return stringNode(std::string(s));

  std::string plain;
  plain.reserve(s.size());
  for (char ch : s) {
    if (ch != '_') plain.push_back(ch);
  }
  std::string_view p = plain;
  bool signed_form = !p.empty() && (p[0] == '+' || p[0] == '-');
  bool negative = !p.empty() && p[0] == '-';
  std::uint64_t mag = 0;
  IntParse r = parseMagnitude(signed_form ? p.substr(1) : p, &mag);
  if (r == IntParse::kOk) {
    constexpr std::uint64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();
    if (negative ? mag <= kMaxInt64 + 1 : mag <= kMaxInt64) return intNode(negative, mag);
    // Beyond int64, only an unsigned form is still an integer.
    if (!signed_form) return intNode(false, mag);
  }
  if (looksLikeFloat(p)) {
    if (auto d = parseFloat(p)) return floatNode(*d);
  }
  return stringNode(std::string(s));
}

// ---------------------------------------------------------------------------
// Building the tree from parser events.

constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";

std::string shortTag(std::string_view tag) {
  if (common::HasPrefix(tag, kTagPrefix)) return "!!" + std::string(tag.substr(kTagPrefix.size()));
  return std::string(tag);
}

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

// Estimated memory of a node without its children.
std::size_t ownWeight(const Node& n) { return sizeof(Node) + n.text.size(); }

// The identity of a mapping key for merging and repeated keys. Keys that
// never equal another (collections, NaN) get a unique identity.
std::string keyIdentity(const Node& k, std::size_t* unique) {
  switch (k.kind) {
    case Kind::kNull:
      return "n";
    case Kind::kBool:
      return k.boolean ? "b1" : "b0";
    case Kind::kInt:
      return "i" + k.text;
    case Kind::kFloat:
      if (!std::isnan(k.number)) {
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, k.number);
        return "f" + std::string(buf, res.ptr);
      }
      break;
    case Kind::kString:
      return "s" + k.text;
    case Kind::kSequence:
    case Kind::kMapping:
      break;
  }
  return "u" + std::to_string((*unique)++);
}

class Builder {
 public:
  Error Run(std::string_view text, Node* out);

 private:
  struct Anchor {
    Node node;
    std::size_t height;  // collection levels inside the node
    std::size_t weight;
  };
  struct Frame {
    Node node;  // kSequence or kMapping being filled
    std::string anchor;
    std::size_t line = 0;
    std::size_t height = 0;  // deepest completed child's height
    std::size_t weight = 0;
    // Mapping: the entries as written, and which of them are merge keys.
    std::vector<std::pair<Node, Node>> raw;
    std::vector<bool> merge;
    bool have_key = false;
    bool key_is_merge = false;
    Node key;
  };

  Error handle(const yaml_event_t& ev);
  Error scalar(const yaml_event_t& ev, Node* n, bool* is_merge);
  Error complete(Node n, std::size_t height, std::size_t weight, bool is_merge,
                 const std::string& anchor, std::size_t line);
  Error finishMapping(Frame& f, Node* out);
  Error charge(std::size_t weight, std::size_t line);

  std::vector<Frame> stack_;
  std::unordered_map<std::string, Anchor> anchors_;
  std::size_t expanded_ = 0;
  bool have_root_ = false;
  bool document_done_ = false;
  Node root_;
};

std::string eventAnchor(const yaml_char_t* a) {
  return a == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(a));
}

Error Builder::charge(std::size_t weight, std::size_t line) {
  if (weight > kMaxAliasExpansion || expanded_ > kMaxAliasExpansion - weight) {
    return Errorf("yaml: line %d: document is too large after expanding aliases", line);
  }
  expanded_ += weight;
  return Error();
}

Error Builder::scalar(const yaml_event_t& ev, Node* n, bool* is_merge) {
  const auto& sc = ev.data.scalar;
  std::string_view value(reinterpret_cast<const char*>(sc.value), sc.length);
  std::string_view tag = sc.tag == nullptr ? std::string_view()
                                           : std::string_view(reinterpret_cast<const char*>(sc.tag));
  std::size_t line = ev.start_mark.line + 1;
  *is_merge = false;

  if (tag.empty()) {
    if (sc.plain_implicit) {
      *is_merge = value == "<<";
      *n = resolvePlain(value);
    } else {
      *n = stringNode(std::string(value));
    }
    return Error();
  }
  if (!common::HasPrefix(tag, kTagPrefix)) {
    // Local and non-specific tags: the text as written.
    *n = stringNode(std::string(value));
    return Error();
  }
  std::string_view name = tag.substr(kTagPrefix.size());
  auto mismatch = [&](const Node& got) {
    return Errorf("yaml: line %d: cannot decode !!%s %q as a %s", line, kindName(got.kind),
                  value, shortTag(tag));
  };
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
    Node r = resolvePlain(value);
    if (name == "float" && r.kind == Kind::kInt) {
      r = floatNode(std::strtod(r.text.c_str(), nullptr));
    }
    bool fits = (name == "int" && r.kind == Kind::kInt) ||
                (name == "float" && r.kind == Kind::kFloat) ||
                (name == "bool" && r.kind == Kind::kBool) ||
                (name == "null" && r.kind == Kind::kNull);
    if (!fits) return mismatch(r);
    *n = std::move(r);
  } else {
    *n = stringNode(std::string(value));
  }
  return Error();
}

// Places a finished node into its parent (or as the document), and records
// it under its anchor.
Error Builder::complete(Node n, std::size_t height, std::size_t weight, bool is_merge,
                        const std::string& anchor, std::size_t line) {
  if (!anchor.empty()) {
    if (Error e = charge(weight, line)) return e;
    anchors_[anchor] = Anchor{n, height, weight};
  }
  if (stack_.empty()) {
    root_ = std::move(n);
    have_root_ = true;
    return Error();
  }
  Frame& parent = stack_.back();
  parent.height = std::max(parent.height, height);
  parent.weight += weight;
  if (parent.node.kind == Kind::kSequence) {
    parent.node.items.push_back(std::move(n));
  } else if (!parent.have_key) {
    parent.key = std::move(n);
    parent.key_is_merge = is_merge;
    parent.have_key = true;
  } else {
    parent.raw.emplace_back(std::move(parent.key), std::move(n));
    parent.merge.push_back(parent.key_is_merge);
    parent.key = Node{};
    parent.have_key = false;
  }
  return Error();
}

// Resolves merge keys and repeated keys. Explicit keys win over merged
// ones wherever they stand; of several merged mappings the earlier wins; a
// repeated key keeps the place of its first occurrence with the later value.
Error Builder::finishMapping(Frame& f, Node* out) {
  std::size_t unique = 0;
  std::vector<std::string> ids(f.raw.size());
  std::unordered_set<std::string> explicit_keys;
  for (std::size_t i = 0; i < f.raw.size(); ++i) {
    if (f.merge[i]) continue;
    ids[i] = keyIdentity(f.raw[i].first, &unique);
    explicit_keys.insert(ids[i]);
  }

  Node m;
  m.kind = Kind::kMapping;
  std::unordered_map<std::string, std::size_t> index;
  auto put = [&](std::string id, Node key, Node value) {
    auto it = index.find(id);
    if (it != index.end()) {
      m.entries[it->second].second = std::move(value);
      return;
    }
    index.emplace(std::move(id), m.entries.size());
    m.entries.push_back(Entry{std::move(key), std::move(value)});
  };

  for (std::size_t i = 0; i < f.raw.size(); ++i) {
    auto& [key, value] = f.raw[i];
    if (!f.merge[i]) {
      put(std::move(ids[i]), std::move(key), std::move(value));
      continue;
    }
    std::vector<Node*> sources;
    if (value.kind == Kind::kMapping) {
      sources.push_back(&value);
    } else if (value.kind == Kind::kSequence) {
      for (Node& item : value.items) {
        if (item.kind != Kind::kMapping) {
          return Errorf("yaml: line %d: map merge requires map or sequence of maps as the value",
                        f.line);
        }
        sources.push_back(&item);
      }
    } else {
      return Errorf("yaml: line %d: map merge requires map or sequence of maps as the value",
                    f.line);
    }
    std::unordered_set<std::string> merged_here;
    for (Node* src : sources) {
      for (auto& [k, v] : src->entries) {
        std::string id = keyIdentity(k, &unique);
        if (explicit_keys.count(id) != 0 || !merged_here.insert(id).second) continue;
        put(std::move(id), std::move(k), std::move(v));
      }
    }
  }
  *out = std::move(m);
  return Error();
}

Error Builder::handle(const yaml_event_t& ev) {
  std::size_t line = ev.start_mark.line + 1;
  switch (ev.type) {
    case YAML_SCALAR_EVENT: {
      Node n;
      bool is_merge = false;
      if (Error e = scalar(ev, &n, &is_merge)) return e;
      std::size_t weight = ownWeight(n);
      return complete(std::move(n), 0, weight, is_merge, eventAnchor(ev.data.scalar.anchor), line);
    }
    case YAML_SEQUENCE_START_EVENT:
    case YAML_MAPPING_START_EVENT: {
      if (stack_.size() >= static_cast<std::size_t>(kMaxDepth)) {
        return Errorf("yaml: line %d: nesting deeper than %d levels", line, kMaxDepth);
      }
      Frame f;
      bool seq = ev.type == YAML_SEQUENCE_START_EVENT;
      f.node.kind = seq ? Kind::kSequence : Kind::kMapping;
      f.anchor = eventAnchor(seq ? ev.data.sequence_start.anchor : ev.data.mapping_start.anchor);
      f.line = line;
      f.weight = sizeof(Node);
      stack_.push_back(std::move(f));
      return Error();
    }
    case YAML_SEQUENCE_END_EVENT:
    case YAML_MAPPING_END_EVENT: {
      Frame f = std::move(stack_.back());
      stack_.pop_back();
      Node n;
      if (f.node.kind == Kind::kMapping) {
        if (Error e = finishMapping(f, &n)) return e;
      } else {
        n = std::move(f.node);
      }
      return complete(std::move(n), f.height + 1, f.weight, false, f.anchor, f.line);
    }
    case YAML_ALIAS_EVENT: {
      std::string name = eventAnchor(ev.data.alias.anchor);
      for (const Frame& f : stack_) {
        if (f.anchor == name) {
          return Errorf("yaml: line %d: anchor %q value contains itself", line, name);
        }
      }
      auto it = anchors_.find(name);
      if (it == anchors_.end()) {
        return Errorf("yaml: line %d: unknown anchor %q referenced", line, name);
      }
      const Anchor& a = it->second;
      if (stack_.size() + a.height > static_cast<std::size_t>(kMaxDepth)) {
        return Errorf("yaml: line %d: nesting deeper than %d levels", line, kMaxDepth);
      }
      if (Error e = charge(a.weight, line)) return e;
      return complete(a.node, a.height, a.weight, false, std::string(), line);
    }
    case YAML_DOCUMENT_END_EVENT:
      document_done_ = true;
      return Error();
    default:
      return Error();
  }
}

Error parserError(const yaml_parser_t& p) {
  std::string problem = p.problem != nullptr ? p.problem : "unknown problem parsing YAML content";
  switch (p.error) {
    case YAML_MEMORY_ERROR:
      return Error::New("yaml: out of memory");
    case YAML_READER_ERROR:
      return Errorf("yaml: byte %d: %s", static_cast<std::int64_t>(p.problem_offset), problem);
    default:
      return Errorf("yaml: line %d, column %d: %s",
                    static_cast<std::int64_t>(p.problem_mark.line) + 1,
                    static_cast<std::int64_t>(p.problem_mark.column) + 1, problem);
  }
}

Error Builder::Run(std::string_view text, Node* out) {
  yaml_parser_t parser;
  if (yaml_parser_initialize(&parser) == 0) return Error::New("yaml: out of memory");
  // The parser insists on a non-null input pointer, even for no input.
  static const unsigned char kNoInput[1] = {0};
  const unsigned char* input =
      text.empty() ? kNoInput : reinterpret_cast<const unsigned char*>(text.data());
  yaml_parser_set_input_string(&parser, input, text.size());
  Error err;
  // Only the first document is read; what follows it is not examined.
  while (!document_done_) {
    yaml_event_t ev;
    if (yaml_parser_parse(&parser, &ev) == 0) {
      err = parserError(parser);
      break;
    }
    bool stream_end = ev.type == YAML_STREAM_END_EVENT;
    err = handle(ev);
    yaml_event_delete(&ev);
    if (err || stream_end) break;
  }
  yaml_parser_delete(&parser);
  if (err) return err;
  *out = have_root_ ? std::move(root_) : Node{};
  return Error();
}

// ---------------------------------------------------------------------------
// JSON.

// A float64 in its shortest round-trip digits, laid out as JSON encoders
// commonly do: plain decimal, exponent form below 1e-6 and from 1e21.
std::string formatFloat64(double f) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  double a = std::fabs(f);
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    std::string out(sci);
    // Two exponent digits at least, but no zero after a minus: "e-7".
    std::size_t n = out.size();
    if (n >= 4 && out[n - 4] == 'e' && out[n - 3] == '-' && out[n - 2] == '0') {
      out.erase(n - 2, 1);
    }
    return out;
  }
  std::size_t epos = sci.find('e');
  int exp = 0;
  std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exp);
  std::string out;
  std::string digits;
  for (char c : sci.substr(0, epos)) {
    if (c == '-') {
      out.push_back('-');
    } else if (c != '.') {
      digits.push_back(c);
    }
  }
  if (exp < 0) {
    out += "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
  } else if (static_cast<std::size_t>(exp) + 1 >= digits.size()) {
    out += digits + std::string(static_cast<std::size_t>(exp) + 1 - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(exp) + 1) + "." +
           digits.substr(static_cast<std::size_t>(exp) + 1);
  }
  return out;
}

// Rounds to the nearest float32 the way the hardware does, with values
// beyond its range becoming infinite (a plain cast would be undefined).
float toFloat32(double d) {
  constexpr double kOverflow = 0x1.ffffffp127;  // largest float + half a step
  if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
  if (d >= kOverflow) return std::numeric_limits<float>::infinity();
  if (d <= -kOverflow) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

std::string specialFloatText(double d) {
  if (std::isnan(d)) return ".nan";
  return d > 0 ? ".inf" : "-.inf";
}

Error buildValue(const Node& n, common::json::Value* out) {
  using common::json::Value;
  switch (n.kind) {
    case Kind::kNull:
      *out = Value();
      return Error();
    case Kind::kBool:
      *out = Value::Bool(n.boolean);
      return Error();
    case Kind::kInt:
      *out = Value::Number(n.text);
      return Error();
    case Kind::kFloat:
      if (!std::isfinite(n.number)) {
        return Errorf("yaml: unsupported value: %s", specialFloatText(n.number));
      }
      *out = Value::Number(formatFloat64(n.number));
      out->source_float = true;
      return Error();
    case Kind::kString:
      *out = Value::String(n.text);
      return Error();
    case Kind::kSequence:
      *out = Value::Array();
      out->items.resize(n.items.size());
      for (std::size_t i = 0; i < n.items.size(); ++i) {
        if (Error e = buildValue(n.items[i], &out->items[i])) return e;
      }
      return Error();
    case Kind::kMapping: {
      // Keys that become the same text: the later value at the first place.
      std::vector<std::pair<std::string, const Node*>> members;
      std::unordered_map<std::string, std::size_t> index;
      members.reserve(n.entries.size());
      for (const auto& [k, v] : n.entries) {
        common::Result<std::string> key = KeyText(k);
        if (!key.ok()) return key.err;
        auto [it, fresh] = index.emplace(key.value, members.size());
        if (fresh) {
          members.emplace_back(std::move(key.value), &v);
        } else {
          members[it->second].second = &v;
        }
      }
      *out = Value::Object();
      out->members.resize(members.size());
      for (std::size_t i = 0; i < members.size(); ++i) {
        out->members[i].first = std::move(members[i].first);
        if (Error e = buildValue(*members[i].second, &out->members[i].second)) return e;
      }
      return Error();
    }
  }
  return Error();
}

}  // namespace

common::Result<common::json::Value> NodeToValue(const Node& node) {
  common::json::Value v;
  if (Error e = buildValue(node, &v)) return e;
  return v;
}

common::Result<Node> Parse(std::string_view text) {
  Builder b;
  Node n;
  if (Error e = b.Run(text, &n)) return e;
  return n;
}

common::Result<std::string> KeyText(const Node& node) {
  switch (node.kind) {
    case Kind::kString:
    case Kind::kInt:
      return node.text;
    case Kind::kBool:
      return std::string(node.boolean ? "true" : "false");
    case Kind::kFloat: {
      std::string s = common::FormatFloat32(toFloat32(node.number));
      if (s == "+Inf") return std::string(".inf");
      if (s == "-Inf") return std::string("-.inf");
      if (s == "NaN") return std::string(".nan");
      return s;
    }
    case Kind::kNull:
      return Error::New("yaml: unsupported map key: null");
    case Kind::kSequence:
      return Error::New("yaml: unsupported map key: a sequence");
    case Kind::kMapping:
      return Error::New("yaml: unsupported map key: a mapping");
  }
  return Error::New("yaml: unsupported map key");
}

common::Result<std::string> NodeToJSON(const Node& node) {
  common::Result<common::json::Value> v = NodeToValue(node);
  if (!v.ok()) return v.err;
  return std::string(common::TrimSpace(common::json::Compact(v.value)));
}

common::Result<std::string> ToJSON(std::string_view text) {
  common::Result<Node> parsed = Parse(text);
  if (!parsed.ok()) return parsed.err;
  return NodeToJSON(parsed.value);
}

}  // namespace yaml
