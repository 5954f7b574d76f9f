#include "common/json_write.h"

#include "common/base64.h"
#include "common/text.h"

namespace common::json {

namespace {
const char kHex[] = "0123456789abcdef";
}

void AppendString(std::string* out, std::string_view s) {
  out->push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      switch (b) {
        case '"': out->append("\\\""); continue;
        case '\\': out->append("\\\\"); continue;
        case '\n': out->append("\\n"); continue;
        case '\r': out->append("\\r"); continue;
        case '\t': out->append("\\t"); continue;
        case '\b': out->append("\\b"); continue;
        case '\f': out->append("\\f"); continue;
        default: break;
      }
      if (b < 0x20 || b == '<' || b == '>' || b == '&') {
        out->append("\\u00");
        out->push_back(kHex[b >> 4]);
        out->push_back(kHex[b & 0xF]);
      } else {
        out->push_back(static_cast<char>(b));
      }
      continue;
    }
    Rune r = DecodeRune(s, i);
    if (r.r == kRuneError && r.width == 1) {
      out->append("\\ufffd");
    } else if (r.r == 0x2028 || r.r == 0x2029) {
      out->append(r.r == 0x2028 ? "\\u2028" : "\\u2029");
    } else {
      out->append(s.substr(i, r.width));
    }
    i += r.width;
  }
  out->push_back('"');
}

void Writer::Newline() {
  if (style_ != Style::kIndented) return;
  out_.push_back('\n');
  out_.append(2 * levels_.size(), ' ');
}

void Writer::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& l = levels_.back();
  if (!l.empty) out_.push_back(',');
  l.empty = false;
  Newline();
}

void Writer::BeginObject() {
  BeforeValue();
  out_.push_back('{');
  levels_.push_back({true});
}

void Writer::EndObject() {
  bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) Newline();
  out_.push_back('}');
}

void Writer::BeginArray() {
  BeforeValue();
  out_.push_back('[');
  levels_.push_back({false});
}

void Writer::EndArray() {
  bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) Newline();
  out_.push_back(']');
}

void Writer::Key(std::string_view k) {
  BeforeValue();
  AppendString(&out_, k);
  out_.push_back(':');
  if (style_ == Style::kIndented) out_.push_back(' ');
  after_key_ = true;
}

void Writer::String(std::string_view s) {
  BeforeValue();
  AppendString(&out_, s);
}

void Writer::Bool(bool b) {
  BeforeValue();
  out_.append(b ? "true" : "false");
}

void Writer::Int(std::int64_t n) {
  BeforeValue();
  out_.append(std::to_string(n));
}

void Writer::Null() {
  BeforeValue();
  out_.append("null");
}

void Writer::NumberLiteral(std::string_view literal) {
  BeforeValue();
  out_.append(literal);
}

void Writer::Raw(const Value& v) {
  switch (v.kind) {
    case Kind::kNull: Null(); break;
    case Kind::kBool: Bool(v.boolean); break;
    case Kind::kNumber: NumberLiteral(v.text); break;
    case Kind::kString: String(v.text); break;
    case Kind::kArray:
      BeginArray();
      for (const Value& x : v.items) Raw(x);
      EndArray();
      break;
    case Kind::kObject:
      BeginObject();
      for (const auto& [k, x] : v.members) {
        Key(k);
        Raw(x);
      }
      EndObject();
      break;
  }
}

std::string Base64Encode(const std::vector<std::uint8_t>& bytes) { return base64::Encode(bytes); }

std::string Compact(const Value& v) {
  Writer w(Writer::Style::kCompact);
  w.Raw(v);
  return w.Finish(false);
}

}  // namespace common::json
