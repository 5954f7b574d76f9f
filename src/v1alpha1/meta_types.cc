/*
 * Parses, checks and writes the value forms that meta_types.h declares: quantities, durations and
 * time stamps. Quantity::Parse reads a sign, whole digits and an optional fraction, then hands the
 * rest to isQuantitySuffix, and keeps the text as given. Duration::Parse adds up number-and-unit
 * pairs as unsigned nanoseconds, capped at 2^63, and applies the sign only at the end.
 * Duration::String writes backwards into a fixed buffer through formatFraction and formatInt. The
 * DecodeJSON functions route JSON null, strings and numbers to these parsers, and the WriteJSON
 * functions write each value back as a JSON string, or as null for the zero time.
 */
#include "v1alpha1/meta_types.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "common/ascii.h"
#include "common/format.h"
#include "common/text.h"
#include "common/timestamp.h"

namespace v1alpha1 {

using common::Error;
using common::Result;
namespace json = common::json;

namespace {

using common::CountDigits;
using common::IsDigit;

// Accepts the empty suffix, one of the listed SI units, or e/E with an optional sign and at least
// one digit that runs to the end. For example, "e+3" passes (pos 2, one digit, 2+1 == 3), while
// "e+" and "e3x" fail.
bool isQuantitySuffix(std::string_view suffix) {
  static constexpr std::string_view kSuffixes[] = {
      "",                                    // none
      "Ki", "Mi", "Gi", "Ti", "Pi", "Ei",    // binary SI
      "n",  "u",  "m",  "k",  "M",  "G",  "T", "P", "E",  // decimal SI
  };
  for (std::string_view s : kSuffixes) {
    if (s == suffix) return true;
  }
  // A decimal exponent: e or E, then a signed integer.
  if (suffix.size() < 2 || (suffix[0] != 'e' && suffix[0] != 'E')) return false;
  std::size_t pos = 1;
  if (suffix[pos] == '+' || suffix[pos] == '-') ++pos;
  std::size_t digits = CountDigits(suffix, pos);
  return digits > 0 && pos + digits == suffix.size();
}

Error quantityFormatError() {
  return Error::New("quantities must match the regular expression '^([+-]?[0-9.]+)([eEinumkKMGTP]*[-+]?[0-9]*)$'");
}

// Duration units in nanoseconds.
struct DurationUnit {
  std::string_view name;
  std::uint64_t nanos;
};
// Both the micro sign and the Greek mu spell microseconds. Names are compared exactly, so "MS" or
// "Ms" is an unknown unit.
constexpr DurationUnit kDurationUnits[] = {
    {"ns", 1},
    {"us", 1000},
    {"\u00b5s", 1000},  // micro sign
    {"\u03bcs", 1000},  // Greek small letter mu
    {"ms", 1000 * 1000},
    {"s", 1000ULL * 1000 * 1000},
    {"m", 60ULL * 1000 * 1000 * 1000},
    {"h", 3600ULL * 1000 * 1000 * 1000},
};

// One past the largest int64, which is the magnitude of the most negative duration. Running sums
// may reach it, and only a positive result is then held to one less.
constexpr std::uint64_t kDurationLimit = std::uint64_t{1} << 63;

Error invalidDuration(std::string_view orig) {
  return Error::New(common::Sprintf("invalid duration %q", orig));
}

// Writes the fraction of `v` with `prec` digits into the front of `buf` at
// `*w`, dropping trailing zeros (and the point when nothing is left);
// returns the whole part.
std::uint64_t formatFraction(char* buf, int* w, std::uint64_t v, int prec) {
  // Example: v = 1500000 and prec = 6. The five low zeros are skipped, 5 is written, then '.', and
  // 1 is returned, which gives "1.5".
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    int digit = static_cast<int>(v % 10);
    print = print || digit != 0;
    if (print) buf[--*w] = static_cast<char>('0' + digit);
    v /= 10;
  }
  if (print) buf[--*w] = '.';
  return v;
}

void formatInt(char* buf, int* w, std::uint64_t v) {
  // Zero still writes a digit, so a sub-unit value such as half a second becomes "0.5s" and not
  // ".5s".
  if (v == 0) {
    buf[--*w] = '0';
    return;
  }
  while (v > 0) {
    buf[--*w] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

}  // namespace

// At least one digit must appear in the whole or the fraction part, so "." and "+" fail while ".5"
// and "5." pass. The stored text keeps its sign and suffix as written.
Result<Quantity> Quantity::Parse(std::string_view text) {
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  std::size_t whole = CountDigits(text, pos);
  pos += whole;
  std::size_t fraction = 0;
  if (pos < text.size() && text[pos] == '.') {
    fraction = CountDigits(text, pos + 1);
    pos += 1 + fraction;
  }
  if (whole + fraction == 0 || !isQuantitySuffix(text.substr(pos))) return quantityFormatError();
  return Quantity{std::string(text)};
}

// Strings are trimmed before parsing, and numbers are parsed from their JSON text. Null returns
// without touching out. Booleans, arrays and objects get the grammar error rather than a type
// error.
Error DecodeJSON(json::Decoder&, const json::Value& v, Quantity* out) {
  Result<Quantity> q;
  switch (v.kind) {
    case json::Kind::kNull:
      return Error();
    case json::Kind::kString:
      q = Quantity::Parse(common::TrimWhiteSpace(v.text));
      break;
    case json::Kind::kNumber:
      q = Quantity::Parse(v.text);
      break;
    default:
      return quantityFormatError();
  }
  if (!q.ok()) return q.err;
  *out = std::move(q.value);
  return Error();
}

void WriteJSON(json::Writer& w, const Quantity& q) { w.String(q.String()); }

// Example "1.5h": whole 1, fraction 5 with scale 10, unit 3.6e12 ns, so value = 3.6e12 + 5 ×
// 3.6e11 = 5.4e12.
Result<Duration> Duration::Parse(std::string_view text) {
  const std::string_view orig = text;
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // The sign is already stripped, so "-0" and "+0" also give the zero duration here. Any other
  // number needs a unit.
  if (s == "0") return Duration{};
  if (s.empty()) return invalidDuration(orig);
  std::uint64_t total = 0;
  while (!s.empty()) {
    if (s[0] != '.' && !IsDigit(s[0])) return invalidDuration(orig);
    // The whole part; overflowing it is an error.
    std::uint64_t whole = 0;
    std::size_t n = CountDigits(s, 0);
    for (std::size_t i = 0; i < n; ++i) {
      // Checked before multiplying, so whole * 10 can never wrap the 64-bit value.
      if (whole > kDurationLimit / 10) return invalidDuration(orig);
      whole = whole * 10 + static_cast<std::uint64_t>(s[i] - '0');
      if (whole > kDurationLimit) return invalidDuration(orig);
    }
    bool has_whole = n > 0;
    s.remove_prefix(n);
    // The fraction; digits beyond what fits are dropped.
    std::uint64_t fraction = 0;
    double scale = 1;
    bool has_fraction = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      std::size_t m = CountDigits(s, 0);
      bool overflow = false;
      for (std::size_t i = 0; i < m; ++i) {
        if (overflow) continue;
        // Extra fraction digits are skipped rather than rejected. Scale grows only with the digits
        // that were kept, so fraction/scale stays the value read so far.
        if (fraction > (kDurationLimit - 1) / 10) {
          overflow = true;
          continue;
        }
        std::uint64_t next = fraction * 10 + static_cast<std::uint64_t>(s[i] - '0');
        if (next > kDurationLimit) {
          overflow = true;
          continue;
        }
        fraction = next;
        scale *= 10;
      }
      has_fraction = m > 0;
      s.remove_prefix(m);
    }
    // A lone "." (as in ".h") carries no digits on either side and fails here.
    if (!has_whole && !has_fraction) return invalidDuration(orig);
    // The unit runs up to the next digit or point.
    std::size_t u = 0;
    while (u < s.size() && s[u] != '.' && !IsDigit(s[u])) ++u;
    // A bare number such as "15" ends here with no unit.
    if (u == 0) return Error::New(common::Sprintf("missing unit in duration %q", orig));
    std::string_view unit_name = s.substr(0, u);
    s.remove_prefix(u);
    const DurationUnit* unit = nullptr;
    for (const DurationUnit& du : kDurationUnits) {
      if (du.name == unit_name) unit = &du;
    }
    if (!unit) {
      return Error::New(common::Sprintf("unknown unit %q in duration %q", unit_name, orig));
    }
    // Guards whole * nanos against wrapping before the product is formed.
    if (whole > kDurationLimit / unit->nanos) return invalidDuration(orig);
    std::uint64_t value = whole * unit->nanos;
    if (fraction > 0) {
      // The fraction goes through double and is truncated toward zero when converted back.
      value += static_cast<std::uint64_t>(static_cast<double>(fraction) *
                                          (static_cast<double>(unit->nanos) / scale));
      if (value > kDurationLimit) return invalidDuration(orig);
    }
    total += value;
    if (total > kDurationLimit) return invalidDuration(orig);
  }
  // A magnitude of up to exactly 2^63 reaches this point. Two's complement negation maps it to the
  // smallest int64.
  if (negative) {
    // -(1<<63) is representable; negate in unsigned arithmetic.
    return Duration{static_cast<std::int64_t>(~total + 1)};
  }
  // Positive results must fit in int64, so 2^63 itself is rejected here although its negative
  // passed.
  if (total > kDurationLimit - 1) return invalidDuration(orig);
  return Duration{static_cast<std::int64_t>(total)};
}

std::string Duration::String() const {
  if (Nanoseconds == 0) return "0s";
  // 32 bytes hold the longest form: "-2562047h47m16.854775808s", 25 characters, for the most
  // negative value.
  char buf[32];
  int w = sizeof buf;
  bool negative = Nanoseconds < 0;
  std::uint64_t u = static_cast<std::uint64_t>(Nanoseconds);
  // Negating in unsigned arithmetic keeps the smallest int64 from overflowing.
  if (negative) u = ~u + 1;
  constexpr std::uint64_t kSecond = 1000ULL * 1000 * 1000;
  if (u < kSecond) {
    // Below a second the unit is ns, µs or ms with a fraction.
    int prec = 0;
    buf[--w] = 's';
    if (u < 1000) {
      buf[--w] = 'n';
    } else if (u < 1000 * 1000) {
      prec = 3;
      // Written backwards, so the second UTF-8 byte of µ comes first.
      buf[--w] = '\xb5';  // U+00B5 in UTF-8 is C2 B5
      buf[--w] = '\xc2';
    } else {
      prec = 6;
      buf[--w] = 'm';
    }
    u = formatFraction(buf, &w, u, prec);
    formatInt(buf, &w, u);
  } else {
    buf[--w] = 's';
    u = formatFraction(buf, &w, u, 9);
    formatInt(buf, &w, u % 60);
    u /= 60;
    if (u > 0) {
      buf[--w] = 'm';
      formatInt(buf, &w, u % 60);
      u /= 60;
      if (u > 0) {
        buf[--w] = 'h';
        formatInt(buf, &w, u);
      }
    }
  }
  if (negative) buf[--w] = '-';
  return std::string(buf + w, sizeof buf - static_cast<std::size_t>(w));
}

// Null leaves out unchanged. The string is parsed untrimmed, unlike a quantity string.
Error DecodeJSON(json::Decoder& d, const json::Value& v, Duration* out) {
  if (v.IsNull()) return Error();
  if (!v.IsString()) return d.TypeError(v, "duration");
  Result<Duration> r = Duration::Parse(v.text);
  if (!r.ok()) return r.err;
  *out = r.value;
  return Error();
}

void WriteJSON(json::Writer& w, const Duration& d) { w.String(d.String()); }

// The text is stored exactly as given once it has been checked.
Result<Time> Time::Parse(std::string_view text) {
  // Every fault is reported as a text that is not a time stamp at all.
  if (!common::ParseTimestamp(text).ok()) return common::TimestampSyntaxError(text);
  return Time{std::string(text)};
}

// Null resets out to the zero time, whereas the Quantity and Duration readers leave out as it was.
Error DecodeJSON(json::Decoder& d, const json::Value& v, Time* out) {
  if (v.IsNull()) {
    *out = Time{};
    return Error();
  }
  if (!v.IsString()) return d.TypeError(v, "time");
  Result<Time> r = Time::Parse(v.text);
  if (!r.ok()) return r.err;
  *out = std::move(r.value);
  return Error();
}

// The zero time is written as null, which this file's reader turns back into the zero time.
void WriteJSON(json::Writer& w, const Time& t) {
  if (t.IsZero()) {
    w.Null();
  } else {
    w.String(t.Text);
  }
}

}  // namespace v1alpha1
