// Points in time in their RFC 3339 text form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json_decode.h"
#include "common/json_write.h"

namespace common {

// A point in time in its RFC 3339 form. The value keeps the civil time and
// the zone offset it was given in, so that it is written back as read.
struct Timestamp {
  std::int64_t year = 1;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int nanos = 0;
  int offsetMinutes = 0;  // east of UTC
  bool utc = true;        // written with "Z" rather than a numeric offset

  // Seconds since 1970-01-01T00:00:00Z.
  std::int64_t Unix() const;
  // Whether this is the zero point in time, 0001-01-01T00:00:00Z.
  bool IsZero() const;
  // RFC 3339 with fractional seconds only as far as they are not zero.
  std::string String() const;
};

// Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+hh:mm|-hh:mm)". A field out of
// its range is named in the error; any other fault gives TimestampSyntaxError.
// Digits of the fraction beyond nanoseconds are read and dropped.
Result<Timestamp> ParseTimestamp(std::string_view text);
// The error of a text that is not an RFC 3339 time stamp at all.
Error TimestampSyntaxError(std::string_view text);

// A JSON string in the RFC 3339 form; null leaves the value as it is.
Error DecodeJSON(json::Decoder& d, const json::Value& v, Timestamp* out);
void WriteJSON(json::Writer& w, const Timestamp& t);

}  // namespace common
