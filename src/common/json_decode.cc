/*
 * Implements the Decoder's non-template parts: the scalar readers that Read dispatches to by
 * output type, error messages carrying the dotted key path, and FindMember. Each scalar reader
 * takes the cursor's current value. Null leaves the output unchanged, except that a byte string is
 * cleared. A value of the wrong kind fails through TypeError, and integers must be plain integer
 * literals within range.
 */
#include "common/json_decode.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "common/ascii.h"
#include "common/base64.h"
#include "common/text.h"

namespace common::json {

// Joins the keys outermost first, e.g. path_ {"spec", "name"} gives "spec.name".
std::string Decoder::path() const {
  std::string p;
  for (std::string_view key : path_) {
    if (!p.empty()) p.push_back('.');
    p.append(key);
  }
  return p;
}

// A number's literal is appended to its kind, e.g. "json: field a.b: cannot read number 1.5 as
// int32".
Error Decoder::TypeError(const Value& v, std::string_view type) const {
  std::string what = KindName(v.kind);
  if (v.IsNumber()) what += " " + v.text;
  if (path_.empty()) return Error::New(Sprintf("json: cannot read %s as %s", what, type));
  return Error::New(Sprintf("json: field %s: cannot read %s as %s", path(), what, type));
}

Error Decoder::TypeError(const Cursor& c, std::string_view type) const {
  std::string what = KindName(c.Current());
  if (c.Current() == Kind::kNumber) what.append(" ").append(c.Text());
  if (path_.empty()) return Error::New(Sprintf("json: cannot read %s as %s", what, type));
  return Error::New(Sprintf("json: field %s: cannot read %s as %s", path(), what, type));
}

// An error already in hand passes through unchanged; otherwise the cursor is marked failed, so
// enclosing reads stop too.
Error Decoder::stopped(Cursor& c, Error e) const {
  if (e) return e;
  c.Fail();
  return Error::New("json: the reading stopped before the value's end");
}

// Every member is scanned, so the last exact match wins, and a folded match counts only when there
// is no exact one.
const Value* FindMember(const Value& v, std::string_view key) {
  const Value* exact = nullptr;
  const Value* folded = nullptr;
  for (const auto& [k, x] : v.members) {
    const KeyMatch m = MatchKey(k, key);
    if (m == KeyMatch::kExact) exact = &x;
    if (m == KeyMatch::kFolded) folded = &x;
  }
  return exact ? exact : folded;
}

namespace {

// Needs at least one character after an optional '-', all digits, so "1.0", "1e3" and "-" are
// refused.
bool isIntegerLiteral(std::string_view s) {
  const std::size_t sign = !s.empty() && s[0] == '-' ? 1 : 0;
  return s.size() > sign && CountDigits(s, sign) == s.size() - sign;
}

template <class I>
Error readInteger(const Decoder& d, Cursor& c, I* out, std::string_view type) {
  if (c.Current() == Kind::kNull) return Error();
  if (c.Current() != Kind::kNumber) return d.TypeError(c, type);
  const std::string_view text = c.Text();
  I x{};
  auto res = std::from_chars(text.data(), text.data() + text.size(), x);
  // from_chars would accept the "1" prefix of "1.5", so the end pointer and the literal check
  // refuse it; ec catches overflow, e.g. 3000000000 as int32.
  if (!isIntegerLiteral(text) || res.ec != std::errc() || res.ptr != text.data() + text.size()) {
    return d.TypeError(c, type);
  }
  *out = x;
  return Error();
}

}  // namespace

Error Decoder::readScalar(Cursor& c, std::string* out) {
  switch (c.Current()) {
    case Kind::kNull: return Error();
    case Kind::kString: out->assign(c.Text()); return Error();
    case Kind::kBool:
      if (!options_.scalars_as_text) break;
      *out = c.Boolean() ? "true" : "false";
      return Error();
    case Kind::kNumber:
      if (!options_.scalars_as_text) break;
      // A YAML float such as "1000000" takes the float32 path, like any fraction or exponent.
      if (isIntegerLiteral(c.Text()) && !c.SourceFloat()) {
        out->assign(c.Text());
      } else {
        *out = FormatFloat32(std::strtof(std::string(c.Text()).c_str(), nullptr));
      }
      return Error();
    default: break;
  }
  return TypeError(c, "string");
}

Error Decoder::readScalar(Cursor& c, bool* out) {
  if (c.Current() == Kind::kNull) return Error();
  if (c.Current() != Kind::kBool) return TypeError(c, "bool");
  *out = c.Boolean();
  return Error();
}

Error Decoder::readScalar(Cursor& c, std::int32_t* out) { return readInteger(*this, c, out, "int32"); }

Error Decoder::readScalar(Cursor& c, std::int64_t* out) { return readInteger(*this, c, out, "int64"); }

Error Decoder::readScalar(Cursor& c, double* out) {
  if (c.Current() == Kind::kNull) return Error();
  if (c.Current() != Kind::kNumber) return TypeError(c, "number");
  // errno is cleared so that ERANGE reflects only this strtod; underflow is accepted, and only
  // overflow to infinity fails.
  errno = 0;
  double x = std::strtod(std::string(c.Text()).c_str(), nullptr);
  if (errno == ERANGE && std::isinf(x)) return TypeError(c, "number");
  *out = x;
  return Error();
}

Error Decoder::readScalar(Cursor& c, std::vector<std::uint8_t>* out) {
  if (c.Current() == Kind::kNull) {
    out->clear();
    return Error();
  }
  if (c.Current() != Kind::kString) return TypeError(c, "base64 text");
  return base64::Decode(c.Text(), out);
}

Error Decoder::readScalar(Cursor& c, Value* out) {
  // A false Take means the cursor stopped, which stopped turns into an error.
  if (!c.Take(out)) return stopped(c, Error());
  return Error();
}

}  // namespace common::json
