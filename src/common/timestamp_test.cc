/*
 * Tests that ParseTimestamp accepts only the exact RFC 3339 shape and keeps the instant across
 * zone offsets. It also checks that its errors name the field out of range, or else give the
 * whole-text syntax error. Further checks cover String writing back the zone given with a trimmed
 * fraction, and the JSON hooks reading a string, skipping null and rejecting other types.
 */
#include "common/timestamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/json_decode.h"

namespace common {
namespace {

TEST(Timestamp, ParsesRFC3339AndKeepsTheInstant) {
  struct Case {
    std::string text;
    bool ok;
    std::int64_t unix = 0;
  } cases[] = {
      {"1970-01-01T00:00:00Z", true, 0},
      {"1970-01-01T01:00:00+01:00", true, 0},
      {"1969-12-31T23:00:00.999999999-01:00", true, 0},
      {"2024-02-29T12:00:00Z", true, 1709208000},
      {"2023-02-29T12:00:00Z", false},
      {"2026-13-01T00:00:00Z", false},
      {"2026-01-01T24:00:00Z", false},
      {"2026-01-01T00:00:60Z", false},
      {"2026-01-01T00:00:00", false},
      {"2026-01-01 00:00:00Z", false},
      {"2026-01-01t00:00:00z", false},
      {"2026-01-01T00:00:00.Z", false},
      {"2026-01-01T00:00:00+0100", false},
      {"2026-01-01T00:00:00+24:00", false},
      {"2026-01-01T00:00:00Zjunk", false},
      {"26-01-01T00:00:00Z", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    common::Result<Timestamp> t = ParseTimestamp(c.text);
    EXPECT_EQ(t.ok(), c.ok) << t.err.Message();
    if (c.ok && t.ok()) {
      // Unix ignores the fraction: 23:00 at -01:00 is midnight UTC, so the third case gives 0.
      EXPECT_EQ(t.value.Unix(), c.unix);
    }
  }
  common::Result<Timestamp> zero = ParseTimestamp("0001-01-01T00:00:00Z");
  ASSERT_TRUE(zero.ok());
  EXPECT_TRUE(zero.value.IsZero());
  EXPECT_TRUE(Timestamp().IsZero());
  // Only the fraction differs from the zero point, and it alone makes IsZero false.
  EXPECT_FALSE(ParseTimestamp("0001-01-01T00:00:00.5Z").value.IsZero());
}

TEST(Timestamp, ErrorsNameTheFieldOutOfRangeOrTheWholeText) {
  struct Case {
    std::string text, err;
  } cases[] = {
      {"2026-13-01T00:00:00Z", "parsing time \"2026-13-01T00:00:00Z\": month out of range"},
      {"2023-02-29T12:00:00Z", "parsing time \"2023-02-29T12:00:00Z\": day out of range"},
      {"2026-01-01T24:00:00Z", "parsing time \"2026-01-01T24:00:00Z\": hour out of range"},
      {"2026-01-01T00:60:00Z", "parsing time \"2026-01-01T00:60:00Z\": minute out of range"},
      {"2026-01-01T00:00:60Z", "parsing time \"2026-01-01T00:00:60Z\": second out of range"},
      {"2026-01-01T00:00:00+24:00", "parsing time \"2026-01-01T00:00:00+24:00\": time zone offset out of range"},
      {"2026-01-01T00:00:00.Z", "parsing time \"2026-01-01T00:00:00.Z\" as RFC 3339: invalid time stamp"},
      {"tomorrow", "parsing time \"tomorrow\" as RFC 3339: invalid time stamp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // "2026-01-01T00:00:00.Z" is a syntax error, not a range error, because the dot has no digits
    // after it.
    EXPECT_EQ(ParseTimestamp(c.text).err.Message(), c.err);
  }
  EXPECT_EQ(TimestampSyntaxError("x").Message(), "parsing time \"x\" as RFC 3339: invalid time stamp");
}

TEST(Timestamp, WrittenBackInTheZoneItWasGivenWithTrimmedFraction) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"2026-12-16T08:46:33.120+01:30", "2026-12-16T08:46:33.12+01:30"},
      {"2026-12-16T08:46:33.000Z", "2026-12-16T08:46:33Z"},
      {"2026-12-16T08:46:33.1234567891-00:15", "2026-12-16T08:46:33.123456789-00:15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Result<Timestamp> t = ParseTimestamp(c.in);
    ASSERT_TRUE(t.ok()) << t.err.Message();
    // The cases cover a trailing zero trimmed (120 to 12), an all-zero fraction dropped, and a
    // tenth digit discarded.
    EXPECT_EQ(t.value.String(), c.out);
  }
}

// A struct whose Fields lists its one Timestamp member under the JSON name "at".
struct Holder {
  Timestamp At;
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("at", s.At);
  }
};

TEST(Timestamp, JSONMemberIsAStringOrNull) {
  Holder h;
  // ReadText's error is false on success.
  ASSERT_FALSE(json::ReadText(R"({"at":"2026-01-02T03:04:05Z"})", &h));
  EXPECT_EQ(h.At.String(), "2026-01-02T03:04:05Z");
  // Null keeps the time read by the previous call.
  ASSERT_FALSE(json::ReadText(R"({"at":null})", &h));
  EXPECT_EQ(h.At.String(), "2026-01-02T03:04:05Z");
  // A number goes to the decoder's type error, which names "time".
  EXPECT_EQ(json::ReadText(R"({"at":5})", &h).Message(), "json: field at: cannot read number 5 as time");
}

}  // namespace
}  // namespace common
