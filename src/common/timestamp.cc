/*
 * Parses and writes RFC 3339 time stamps held in Timestamp, and connects them to the JSON reader
 * and writer. ParseTimestamp reads the fixed-width fields with digits and expect, then checks each
 * field's range. The day is checked against daysIn, which counts leap years. It then reads an
 * optional fraction and a required zone. String writes the civil fields back as they were given,
 * and Unix uses daysFromCivil and the offset to reach one instant.
 */
#include "common/timestamp.h"

#include <cstdio>

#include "common/ascii.h"
#include "common/format.h"

namespace common {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // Counts January and February in the previous year, so the leap day falls at the end of a
  // March-based year.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Day of that March-based year: March gives (153*0+2)/5 = 0 and January gives (153*10+2)/5 =
  // 306.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Traced for 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080, and 4*146097+135080 =
  // 719468, which returns 0.
  return era * 146097 + doe - 719468;
}

bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(std::int64_t y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Only valid for m in 1..12; ParseTimestamp checks the month before calling this.
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `n` decimal digits at s[*i].
bool digits(std::string_view s, std::size_t* i, std::size_t n, int* out) {
  if (*i + n > s.size() || CountDigits(s, *i) < n) return false;
  int v = 0;
  // The bounds and digit checks come first, so on failure neither *i nor *out changes.
  for (std::size_t k = 0; k < n; ++k) v = v * 10 + (s[*i + k] - '0');
  *i += n;
  *out = v;
  return true;
}

bool expect(std::string_view s, std::size_t* i, char c) {
  if (*i >= s.size() || s[*i] != c) return false;
  ++*i;
  return true;
}

}  // namespace

std::int64_t Timestamp::Unix() const {
  // The offset is subtracted: "1970-01-01T01:00:00+01:00" gives 3600-3600 = 0. Nanoseconds are not
  // counted.
  return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60;
}

// Compares instants, so nanos must be zero and the offset is taken into account.
bool Timestamp::IsZero() const { return nanos == 0 && Unix() == daysFromCivil(1, 1, 1) * 86400; }

std::string Timestamp::String() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d", static_cast<long long>(year), month, day, hour,
                minute, second);
  std::string out = buf;
  if (nanos != 0) {
    std::snprintf(buf, sizeof buf, ".%09d", nanos);
    std::string frac = buf;
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  if (utc) {
    out += "Z";
  } else {
    // The sign is written on its own so that -15 minutes keeps it as "-00:15", since -15/60 is 0.
    int off = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', off / 60, off % 60);
    out += buf;
  }
  return out;
}

Error TimestampSyntaxError(std::string_view text) {
  return Errorf("parsing time %q as RFC 3339: invalid time stamp", text);
}

Result<Timestamp> ParseTimestamp(std::string_view s) {
  Timestamp t;
  std::size_t i = 0;
  int year = 0;
  // Any shape fault in the fixed part gives the syntax error before any range is checked.
  if (!digits(s, &i, 4, &year) || !expect(s, &i, '-') || !digits(s, &i, 2, &t.month) || !expect(s, &i, '-') ||
      !digits(s, &i, 2, &t.day) || !expect(s, &i, 'T') || !digits(s, &i, 2, &t.hour) || !expect(s, &i, ':') ||
      !digits(s, &i, 2, &t.minute) || !expect(s, &i, ':') || !digits(s, &i, 2, &t.second)) {
    return TimestampSyntaxError(s);
  }
  t.year = year;
  if (t.month < 1 || t.month > 12) return Errorf("parsing time %q: month out of range", s);
  if (t.day < 1 || t.day > daysIn(t.year, t.month)) return Errorf("parsing time %q: day out of range", s);
  if (t.hour > 23) return Errorf("parsing time %q: hour out of range", s);
  if (t.minute > 59) return Errorf("parsing time %q: minute out of range", s);
  if (t.second > 59) return Errorf("parsing time %q: second out of range", s);
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t n = CountDigits(s, i);
    if (n == 0) return TimestampSyntaxError(s);
    int scale = 100000000;
    // Scale reaches 0 after nine digits, which ends the sum, while i += n still skips the rest:
    // ".1234567891" gives 123456789.
    for (std::size_t k = 0; k < n && scale > 0; ++k, scale /= 10) t.nanos += (s[i + k] - '0') * scale;
    i += n;
  }
  if (i < s.size() && s[i] == 'Z') {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    bool neg = s[i] == '-';
    ++i;
    int oh = 0, om = 0;
    if (!digits(s, &i, 2, &oh) || !expect(s, &i, ':') || !digits(s, &i, 2, &om)) return TimestampSyntaxError(s);
    if (oh > 23 || om > 59) return Errorf("parsing time %q: time zone offset out of range", s);
    // Only a numeric offset clears utc, so "+00:00" is written back numerically.
    t.utc = false;
    t.offsetMinutes = (oh * 60 + om) * (neg ? -1 : 1);
  } else {
    return TimestampSyntaxError(s);
  }
  // Text left after the zone is rejected.
  if (i != s.size()) return TimestampSyntaxError(s);
  return t;
}

Error DecodeJSON(json::Decoder& d, const json::Value& v, Timestamp* out) {
  // Null returns no error and leaves *out as it was.
  if (v.IsNull()) return Error();
  if (!v.IsString()) return d.TypeError(v, "time");
  Result<Timestamp> t = ParseTimestamp(v.text);
  if (!t.ok()) return t.err;
  *out = t.value;
  return Error();
}

void WriteJSON(json::Writer& w, const Timestamp& t) { w.String(t.String()); }

}  // namespace common
