/*
 * Turns values into text for messages: quoted strings with escapes, bytes as hexadecimal, a
 * printf-like format filled from typed arguments, and floats in their shortest round-trip digits.
 * appendQuoted is shared by Quote and by the %q verb of FormatArgs, and it uses isPrint to choose
 * between keeping a rune and escaping it. FormatArgs also gathers the errors given to %w so that a
 * caller can wrap them. Both float formatters take their digits from shortestDecimal and then
 * choose between exponentForm and plainForm by range.
 */
#include "common/format.h"

#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/ascii.h"
#include "common/text.h"

namespace common {

namespace {

// Letters, marks, numbers, punctuation and symbols print as they are. The space is the only
// separator that does. Other separators, controls, format characters and unassigned code points
// are escaped by appendQuoted.
bool isPrint(char32_t r) {
  if (r == ' ') return true;
  if (r < 0x20 || r == 0x7F) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(r))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC: case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE: case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC: case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

// The high four bits come first: byte 0x1f becomes \x followed by the digits for 1 and f.
void appendHexByte(std::string* out, unsigned char b) {
  out->append("\\x");
  out->push_back(kHexDigits[b >> 4]);
  out->push_back(kHexDigits[b & 0xF]);
}

}  // namespace

// Each byte gives two digits, high four bits first, so the result is twice the input's length. An
// empty input gives an empty text.
std::string HexLower(std::string_view bytes) {
  std::string hex(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    hex[2 * i] = kHexDigits[b >> 4];
    hex[2 * i + 1] = kHexDigits[b & 0xF];
  }
  return hex;
}

namespace {

// Quote's text appended to `out`, for a caller that is building a longer text.
void appendQuoted(std::string* out, std::string_view s) {
  // The reservation is only a floor, since each escape makes the text longer than the input.
  out->reserve(out->size() + s.size() + 2);
  out->push_back('"');
  auto plain = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b < 0x7F && b != '"' && b != '\\';
  };
  for (std::size_t i = 0; i < s.size();) {
    // A run of printable ASCII stands as it is, but for the quote and the
    // backslash.
    if (plain(s[i])) {
      const std::size_t start = i;
      while (i < s.size() && plain(s[i])) ++i;
      out->append(s, start, i - start);
      continue;
    }
    // A decode result of kRuneError with width 1 is shown as a \x escape of that one byte, and the
    // scan moves on by one byte.
    Rune r = DecodeRune(s, i);
    if (r.r == kRuneError && r.width == 1) {
      appendHexByte(out, static_cast<unsigned char>(s[i]));
      i += 1;
      continue;
    }
    i += r.width;
    switch (r.r) {
      case '"': *out += "\\\""; continue;
      case '\\': *out += "\\\\"; continue;
      case '\a': *out += "\\a"; continue;
      case '\b': *out += "\\b"; continue;
      case '\f': *out += "\\f"; continue;
      case '\n': *out += "\\n"; continue;
      case '\r': *out += "\\r"; continue;
      case '\t': *out += "\\t"; continue;
      case '\v': *out += "\\v"; continue;
      default: break;
    }
    if (isPrint(r.r)) {
      AppendRune(out, r.r);
    } else if (r.r < 0x20 || r.r == 0x7F) {
      appendHexByte(out, static_cast<unsigned char>(r.r));
    } else if (r.r < 0x10000) {
      *out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out->push_back(kHexDigits[(r.r >> shift) & 0xF]);
    } else {
      *out += "\\U";
      for (int shift = 28; shift >= 0; shift -= 4) out->push_back(kHexDigits[(r.r >> shift) & 0xF]);
    }
  }
  out->push_back('"');
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  appendQuoted(&out, s);
  return out;
}

std::string ListText(const std::vector<std::string>& items) {
  std::string out = "[";
  out += Join(items, " ");
  out += ']';
  return out;
}

// Each placeholder is '%' and one verb character, and it takes the next argument in order.
// Arguments beyond the placeholders are ignored. A placeholder with no argument left becomes
// "%!v(MISSING)" for verb v. Only strings and errors heed %q, a list is always bracketed, and
// other verbs just print the value.
std::string FormatArgs(std::string_view fmt, std::span<const FmtArg> args, std::vector<Error>* wrapped) {
  std::string out;
  out.reserve(fmt.size() + 32 * args.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    // The text up to the next placeholder, in one piece; a "%" that ends
    // the format is text too.
    const std::size_t pct = std::min(fmt.find('%', i), fmt.size() - 1);
    if (pct + 1 == fmt.size()) {
      out.append(fmt.substr(i));
      break;
    }
    out.append(fmt.substr(i, pct - i));
    i = pct;
    char verb = fmt[++i];
    if (verb == '%') {
      out.push_back('%');
      continue;
    }
    if (next >= args.size()) {
      out += "%!";
      out.push_back(verb);
      out += "(MISSING)";
      continue;
    }
    const FmtArg::Variant& v = args[next++].value();
    std::string text;
    if (auto* s = std::get_if<std::string_view>(&v)) {
      if (verb == 'q') {
        appendQuoted(&out, *s);
      } else {
        out.append(*s);
      }
      continue;
    } else if (auto* e = std::get_if<const Error*>(&v)) {
      text = verb == 'q' ? Quote((*e)->Message()) : (*e)->Message();
      // An empty error prints as nothing, and only a non-empty one is recorded for wrapping.
      if (verb == 'w' && wrapped && **e) wrapped->push_back(**e);
    } else if (auto* l = std::get_if<const std::vector<std::string>*>(&v)) {
      text = ListText(**l);
    } else if (auto* b = std::get_if<bool>(&v)) {
      text = *b ? "true" : "false";
    } else if (auto* n = std::get_if<std::int64_t>(&v)) {
      text = std::to_string(*n);
    }
    out += text;
  }
  return out;
}

namespace {

// A finite value as its shortest round-trip decimal digits: the sign, the
// digits without a point, and the decimal exponent of the first digit.
struct Decimal {
  bool negative = false;
  std::string digits;
  // 1234.5 gives digits "12345" and exponent 3.
  int exponent = 0;
};

template <class F>
Decimal shortestDecimal(F f) {
  // to_chars writes the shortest round-trip digits as d[.ddd]e±XX.
  char buf[64];
  // Without a precision, scientific to_chars writes the shortest digits that read back as f:
  // 0.00012 gives "1.2e-04", so digits "12" and exponent -4.
  auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t epos = sci.find('e');
  Decimal d;
  for (char c : sci.substr(0, epos)) {
    if (c == '-') {
      d.negative = true;
    } else if (c != '.') {
      d.digits.push_back(c);
    }
  }
  std::string_view exp = sci.substr(epos + 1);
  // from_chars does not accept a leading '+', so the sign is dropped first.
  if (!exp.empty() && exp[0] == '+') exp.remove_prefix(1);
  std::from_chars(exp.data(), exp.data() + exp.size(), d.exponent);
  return d;
}

// "d.ddde-X" / "d.ddde+X", the exponent with at least `min_exp_digits` digits.
std::string exponentForm(const Decimal& d, std::size_t min_exp_digits) {
  // Digits "12345" with exponent 3 and two exponent digits give "1.2345e+03". A single digit takes
  // no point: "5e-7".
  std::string out = d.negative ? "-" : "";
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  out += d.exponent < 0 ? "e-" : "e+";
  std::string e = std::to_string(d.exponent < 0 ? -d.exponent : d.exponent);
  if (e.size() < min_exp_digits) out.append(min_exp_digits - e.size(), '0');
  return out + e;
}

// Plain decimal: "0.000ddd", "ddd000" or "dd.ddd".
std::string plainForm(const Decimal& d) {
  std::string out = d.negative ? "-" : "";
  const std::string& digits = d.digits;
  if (d.exponent < 0) {
    // Exponent -4 with digits "12" puts three zeros after the point: "0.00012".
    out += "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + digits;
  } else if (static_cast<std::size_t>(d.exponent) + 1 >= digits.size()) {
    // Digits "12" with exponent 4 are padded to five places: "12000".
    out += digits + std::string(static_cast<std::size_t>(d.exponent) + 1 - digits.size(), '0');
  } else {
    // Digits "12345" with exponent 1 put the point after two digits: "12.345".
    std::size_t point = static_cast<std::size_t>(d.exponent) + 1;
    out += digits.substr(0, point) + "." + digits.substr(point);
  }
  return out;
}

}  // namespace

std::string FormatFloat32(float f) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "+Inf" : "-Inf";
  Decimal d = shortestDecimal(f);
  // Exponents from -4 to 5 stay plain: 123456 prints as is, and 1e6 becomes "1e+06".
  if (d.exponent < -4 || d.exponent >= 6) return exponentForm(d, 2);
  return plainForm(d);
}

std::string FormatFloat64(double f) {
  Decimal d = shortestDecimal(f);
  double a = std::fabs(f);
  // The range is set by magnitude, and zero stays plain as "0": 1e-7 gives "1e-7", 1e21 gives
  // "1e+21".
  if (a != 0 && (a < 1e-6 || a >= 1e21)) return exponentForm(d, 1);
  return plainForm(d);
}

}  // namespace common
