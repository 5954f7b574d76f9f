#include "emit.h"

#include <cstdio>
#include <string_view>

#include "common/text.h"

namespace crdgen {
namespace {

using common::json::Kind;
using common::json::Value;

// Words that YAML 1.1 reads as booleans or null, in any letter case.
bool IsKeyword(std::string_view s) {
  const std::string lower = common::AsciiLower(s);
  for (std::string_view w : {"y", "n", "yes", "no", "on", "off", "true", "false", "null"}) {
    if (lower == w) return true;
  }
  return false;
}

// Text that reads back as the same text when written plain: it starts with a
// letter (so it is no number, time stamp or indicator), holds no character
// that YAML gives a meaning inside a plain scalar, and is no keyword.
bool IsPlain(std::string_view s) {
  if (s.empty() || !((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) return false;
  if (s.back() == ' ' || IsKeyword(s)) return false;
  for (char c : s) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    std::string_view(" ._/-()',;").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// A double-quoted scalar: backslash and quote escaped, control characters
// as \uXXXX; everything else, UTF-8 included, as it is.
std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Scalar(const Value& v) {
  switch (v.kind) {
    case Kind::kNull: return "null";
    case Kind::kBool: return v.boolean ? "true" : "false";
    case Kind::kNumber: return v.text;
    case Kind::kString: return IsPlain(v.text) ? v.text : Quoted(v.text);
    case Kind::kArray: return "[]";
    case Kind::kObject: return "{}";
  }
  return "null";
}

bool IsBlock(const Value& v) {
  return (v.IsObject() && !v.members.empty()) || (v.IsArray() && !v.items.empty());
}

void Emit(const Value& v, int indent, std::string* out);

// One "key: value" entry at `indent`.
void EmitEntry(std::string_view key, const Value& v, int indent, std::string* out) {
  out->append(static_cast<std::size_t>(indent), ' ');
  *out += IsPlain(key) ? std::string(key) : Quoted(key);
  *out += ':';
  if (!IsBlock(v)) {
    *out += ' ' + Scalar(v) + '\n';
    return;
  }
  *out += '\n';
  // Sequence items stand at the key's own indentation.
  Emit(v, v.IsArray() ? indent : indent + 2, out);
}

void Emit(const Value& v, int indent, std::string* out) {
  if (v.IsObject()) {
    for (const auto& [k, x] : v.members) EmitEntry(k, x, indent, out);
    return;
  }
  for (const Value& item : v.items) {
    out->append(static_cast<std::size_t>(indent), ' ');
    if (!IsBlock(item)) {
      *out += "- " + Scalar(item) + '\n';
    } else if (item.IsObject()) {
      // The first entry follows the dash; the others line up with it.
      std::string body;
      Emit(item, indent + 2, &body);
      *out += "- " + body.substr(static_cast<std::size_t>(indent) + 2);
    } else {
      *out += "-\n";
      Emit(item, indent + 2, out);
    }
  }
}

}  // namespace

std::string ToYAML(const Value& v) {
  if (!IsBlock(v)) return Scalar(v) + '\n';
  std::string out;
  Emit(v, 0, &out);
  return out;
}

}  // namespace crdgen
