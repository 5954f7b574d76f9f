/*
 * Writes JSON text. AppendString quotes and escapes one string, and Writer builds a document in
 * out_ from a sequence of calls. Writer keeps a stack of open levels to place commas and, in the
 * indented style, newlines with two spaces per level. Calls must nest as JSON does: each Begin is
 * closed by its End, and inside an object every value follows a Key. Raw walks a Value tree
 * through the same calls, and Compact returns that text without a trailing newline.
 */
#include "common/json_write.h"

#include "common/ascii.h"
#include "common/base64.h"
#include "common/text.h"

namespace common::json {

namespace {
// ASCII bytes that are written as they stand inside a string.
struct PlainTable {
  // The table is zero-initialised, so control bytes below 0x20 are never plain. From 0x20 to 0x7f
  // only the quote, backslash, <, > and & need escaping.
  bool plain[128];
  constexpr PlainTable() : plain() {
    for (int b = 0x20; b < 0x80; ++b) plain[b] = b != '"' && b != '\\' && b != '<' && b != '>' && b != '&';
  }
};
constexpr PlainTable kPlain;
}  // namespace

void AppendString(std::string* out, std::string_view s) {
  // Reserves room for the two quotes and every byte once.
  out->reserve(out->size() + s.size() + 2);
  out->push_back('"');
  // Bytes that need no escape are copied in runs: `run` is where the
  // current run began.
  std::size_t run = 0;
  // Copies the pending run up to end. It is called before each escape and once at the close.
  auto flush = [&](std::size_t end) {
    if (end > run) out->append(s.data() + run, end - run);
  };
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (kPlain.plain[b]) {
        ++i;
        continue;
      }
      flush(i);
      ++i;
      // The escaped byte is left out of the next run.
      run = i;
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
      out->append("\\u00");
      out->push_back(kHexDigits[b >> 4]);
      out->push_back(kHexDigits[b & 0xF]);
      continue;
    }
    Rune r = DecodeRune(s, i);
    if (r.r == kRuneError && r.width == 1) {
      flush(i);
      out->append("\\ufffd");
    } else if (r.r == 0x2028 || r.r == 0x2029) {
      flush(i);
      out->append(r.r == 0x2028 ? "\\u2028" : "\\u2029");
    } else {
      i += r.width;  // valid UTF-8 stays in the run
      continue;
    }
    i += r.width;
    run = i;
  }
  flush(s.size());
  out->push_back('"');
}

void Writer::Newline() {
  if (style_ != Style::kIndented) return;
  out_.push_back('\n');
  out_.append(2 * levels_.size(), ' ');
}

// A value right after a key takes no comma or newline, because Key already placed them. At top
// level nothing is placed; otherwise a comma goes before every value but the first of its level.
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
  // Only a level that received a value gets its closing bracket on a new line, so empty containers
  // stay {} and [].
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
  // The indented style adds a space after the colon.
  if (style_ == Style::kIndented) out_.push_back(' ');
  after_key_ = true;
}

void Writer::String(std::string_view s) {
  BeforeValue();
  AppendString(&out_, s);
}

void Writer::Base64(const std::vector<std::uint8_t>& bytes) {
  BeforeValue();
  // The base64 alphabet needs no escaping: the text goes straight in.
  out_.push_back('"');
  base64::AppendEncoded(&out_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  out_.push_back('"');
}

// Hands out the text and resets the writer so it can start a new document.
std::string Writer::Take(bool newline) {
  if (newline) out_.push_back('\n');
  std::string out = std::move(out_);
  out_.clear();
  levels_.clear();
  after_key_ = false;
  return out;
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

// The literal goes out unchanged, so 1.50 stays 1.50.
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
      // Members are written in stored order, duplicates included.
      for (const auto& [k, x] : v.members) {
        Key(k);
        Raw(x);
      }
      EndObject();
      break;
  }
}

std::string Compact(const Value& v) {
  Writer w(Writer::Style::kCompact);
  w.Raw(v);
  return w.Take(false);
}

}  // namespace common::json
