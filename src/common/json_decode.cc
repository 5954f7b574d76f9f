#include "common/json_decode.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "common/ascii.h"
#include "common/base64.h"
#include "common/text.h"

namespace common::json {

Error Decoder::TypeError(const Value& v, std::string_view type) const {
  std::string what = KindName(v.kind);
  if (v.IsNumber()) what += " " + v.text;
  if (path_.empty()) return Error::New(Sprintf("json: cannot read %s as %s", what, type));
  return Error::New(Sprintf("json: field %s: cannot read %s as %s", path_, what, type));
}

Error Decoder::DecodeObject(const Value& v, const std::vector<FieldSlot>& slots) {
  std::string saved = path_;
  for (const auto& [key, x] : v.members) {
    const FieldSlot* slot = nullptr;
    for (const FieldSlot& s : slots) {
      if (s.key == key) {
        slot = &s;
        break;
      }
    }
    if (!slot) {
      for (const FieldSlot& s : slots) {
        if (EqualFold(s.key, key)) {
          slot = &s;
          break;
        }
      }
    }
    if (!slot) {
      if (options_.strict) {
        path_ = saved;
        return Error::New(Sprintf("json: unknown field %q", key));
      }
      continue;
    }
    path_ = saved.empty() ? std::string(slot->key) : saved + "." + std::string(slot->key);
    Error e = slot->decode(*this, x);
    if (e) {
      path_ = saved;
      return e;
    }
  }
  path_ = saved;
  return Error();
}

const Value* FindMember(const Value& v, std::string_view key) {
  const Value* exact = nullptr;
  const Value* folded = nullptr;
  for (const auto& [k, x] : v.members) {
    if (k == key) {
      exact = &x;
    } else if (EqualFold(k, key)) {
      folded = &x;
    }
  }
  return exact ? exact : folded;
}

namespace {

bool isIntegerLiteral(std::string_view s) {
  const std::size_t sign = !s.empty() && s[0] == '-' ? 1 : 0;
  return s.size() > sign && CountDigits(s, sign) == s.size() - sign;
}

template <class I>
Error decodeInteger(Decoder& d, const Value& v, I* out, std::string_view type) {
  if (v.IsNull()) return Error();
  if (!v.IsNumber()) return d.TypeError(v, type);
  I x{};
  auto res = std::from_chars(v.text.data(), v.text.data() + v.text.size(), x);
  if (!isIntegerLiteral(v.text) || res.ec != std::errc() || res.ptr != v.text.data() + v.text.size()) {
    return d.TypeError(v, type);
  }
  *out = x;
  return Error();
}

}  // namespace

Error DecodeJSON(Decoder& d, const Value& v, std::string* out) {
  switch (v.kind) {
    case Kind::kNull: return Error();
    case Kind::kString: *out = v.text; return Error();
    case Kind::kBool:
      if (!d.options().scalars_as_text) break;
      *out = v.boolean ? "true" : "false";
      return Error();
    case Kind::kNumber:
      if (!d.options().scalars_as_text) break;
      if (isIntegerLiteral(v.text) && !v.source_float) {
        *out = v.text;
      } else {
        *out = FormatFloat32(std::strtof(v.text.c_str(), nullptr));
      }
      return Error();
    default: break;
  }
  return d.TypeError(v, "string");
}

Error DecodeJSON(Decoder& d, const Value& v, bool* out) {
  if (v.IsNull()) return Error();
  if (!v.IsBool()) return d.TypeError(v, "bool");
  *out = v.boolean;
  return Error();
}

Error DecodeJSON(Decoder& d, const Value& v, std::int32_t* out) { return decodeInteger(d, v, out, "int32"); }

Error DecodeJSON(Decoder& d, const Value& v, std::int64_t* out) { return decodeInteger(d, v, out, "int64"); }

Error DecodeJSON(Decoder& d, const Value& v, double* out) {
  if (v.IsNull()) return Error();
  if (!v.IsNumber()) return d.TypeError(v, "number");
  errno = 0;
  double x = std::strtod(v.text.c_str(), nullptr);
  if (errno == ERANGE && std::isinf(x)) return d.TypeError(v, "number");
  *out = x;
  return Error();
}

Error DecodeJSON(Decoder& d, const Value& v, std::vector<std::uint8_t>* out) {
  if (v.IsNull()) {
    out->clear();
    return Error();
  }
  if (!v.IsString()) return d.TypeError(v, "base64 text");
  return base64::Decode(v.text, out);
}

Error DecodeJSON(Decoder& d, const Value& v, Value* out) {
  if (d.taking()) {
    *out = std::move(const_cast<Value&>(v));
  } else {
    *out = v;
  }
  return Error();
}

}  // namespace common::json
