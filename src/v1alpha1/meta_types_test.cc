// The Kubernetes value forms: quantity grammar, duration reading and
// canonical text, RFC 3339 time stamps, and how they are written back.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "common/json_decode.h"
#include "common/json_write.h"
#include "v1alpha1/v1alpha1.h"

namespace v1alpha1 {
namespace {

namespace json = common::json;

// Each valid string must parse and keep its text exactly as given, so forms like "+1", "007" and
// "1." are accepted and not rewritten. Suffixes are case-sensitive: "1k" and "1Mi" pass, while
// "1K" and "1mi" fail. An exponent needs digits ("1e" and "1e+" fail), and no space is allowed
// anywhere, including before the number (" 1").
TEST(Quantity, Grammar) {
  const char* valid[] = {"0",   "1",   "+1",  "-1",   "1.5",  "1.",  ".5",   "500m", "1Ki",
                         "1Mi", "1Gi", "1Ti", "1Pi",  "1Ei",  "1n",  "1u",   "1k",   "1M",
                         "1G",  "1T",  "1P",  "1E",   "1e3",  "1E3", "1e-3", "1e+3", "1.5e10",
                         "007", "-.5Gi"};
  for (const char* s : valid) {
    common::Result<Quantity> q = Quantity::Parse(s);
    EXPECT_TRUE(q.ok()) << s;
    // Text is compared with the input unchanged, which shows that Parse checks the form and stores
    // the text as it came.
    EXPECT_EQ(q.value.Text, s);
  }
  const char* invalid[] = {"",   ".",    "+",   "-",    "1K",  "1KB", "1GB",  "1 Gi", "1e",   "1e+",
                           "1ee3", "Gi", "1.2.3", "1,5", "1mi", "0x10", "--1", "1Ki5", "1e3.5", " 1"};
  for (const char* s : invalid) {
    EXPECT_FALSE(Quantity::Parse(s).ok()) << s;
  }
}

// Reads quantities through the general JSON reader with strict reading and scalars taken as text.
// Both a JSON string and a bare JSON number yield a quantity. Booleans, arrays, objects, an empty
// string and a string with an inner space all fail.
TEST(Quantity, JSONForms) {
  struct Case {
    const char* json;
    const char* text;  // nullptr: fails
  };
  const Case cases[] = {
      {R"("250m")", "250m"},
      {R"("  2Gi ")", "2Gi"},  // spaces around quoted text are dropped
      {"0.25", "0.25"},        // a number keeps its literal text
      {"1e3", "1e3"},
      {"-4", "-4"},
      {"true", nullptr},
      {"[]", nullptr},
      {"{}", nullptr},
      {R"("")", nullptr},
      {R"("1 k")", nullptr},
  };
  for (const Case& c : cases) {
    Quantity q;
    // A false Error means success. The test then prints e.Message() only when reading failed.
    common::Error e = json::ReadText(c.json, &q, {.strict = true, .scalars_as_text = true});
    if (c.text) {
      EXPECT_FALSE(e) << c.json << ": " << e.Message();
      EXPECT_EQ(q.Text, c.text) << c.json;
    } else {
      EXPECT_TRUE(e) << c.json;
    }
  }
  // null leaves the quantity as it was.
  Quantity q{"5"};
  // This read passes no options. It shows that a JSON null returns no error and does not reset a
  // quantity that already holds a value.
  EXPECT_FALSE(json::ReadText("null", &q));
  EXPECT_EQ(q.Text, "5");
}

// Spans are counted in nanoseconds. For example, kH = 60 * 60 * 1000 * 1000 * 1000 =
// 3,600,000,000,000.
constexpr std::int64_t kNs = 1;
constexpr std::int64_t kUs = 1000 * kNs;
constexpr std::int64_t kMs = 1000 * kUs;
constexpr std::int64_t kS = 1000 * kMs;
constexpr std::int64_t kMin = 60 * kS;
constexpr std::int64_t kH = 60 * kMin;

// A sign applies to the whole sum, so "-2m3.4s" is -(120 + 3.4) s. Units may come in any order
// ("10.5s4m"), and any unit may take a fraction. Both micro signs, U+00B5 and U+03BC, mean
// microseconds. Long fractions are accepted: "0.1h" with 21 digits is exactly 6 minutes. The int64
// limits are reached exactly.
TEST(Duration, Parse) {
  struct Case {
    const char* text;
    std::int64_t nanos;
  };
  const Case cases[] = {
      {"0", 0},
      {"+0", 0},
      {"-0", 0},
      {"0s", 0},
      {"5s", 5 * kS},
      {"-5s", -5 * kS},
      {"+5s", 5 * kS},
      {"5.6s", 5 * kS + 600 * kMs},
      {"5.s", 5 * kS},
      {".5s", 500 * kMs},
      {"1.004s", 1004 * kMs},
      {"100.00100s", 100 * kS + 1 * kMs},
      {"10ns", 10 * kNs},
      {"11us", 11 * kUs},
      {"12\u00b5s", 12 * kUs},
      {"12\u03bcs", 12 * kUs},
      {"13ms", 13 * kMs},
      {"15m", 15 * kMin},
      {"16h", 16 * kH},
      {"3h30m", 3 * kH + 30 * kMin},
      {"10.5s4m", 4 * kMin + 10 * kS + 500 * kMs},
      {"-2m3.4s", -(2 * kMin + 3 * kS + 400 * kMs)},
      {"1h2m3s4ms5us6ns", kH + 2 * kMin + 3 * kS + 4 * kMs + 5 * kUs + 6 * kNs},
      {"0.100000000000000000000h", 6 * kMin},
      {"9223372036854775807ns", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808ns", std::numeric_limits<std::int64_t>::min()},
  };
  // ASSERT ends the test at the first case that fails to parse, so later cases are not checked
  // after that.
  for (const Case& c : cases) {
    common::Result<Duration> d = Duration::Parse(c.text);
    ASSERT_TRUE(d.ok()) << c.text << ": " << d.err.Message();
    EXPECT_EQ(d.value.Nanoseconds, c.nanos) << c.text;
  }
}

// Error messages are compared as whole strings. A bare number fails without a unit unless it is 0.
// One past either int64 limit fails, and "3000000h" fails because 3e6 * 3.6e12 ns = 1.08e19 is
// above the maximum of about 9.22e18.
TEST(Duration, ParseFailures) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "invalid duration \"\""},
      {"3", "missing unit in duration \"3\""},
      {"-", "invalid duration \"-\""},
      {"s", "invalid duration \"s\""},
      {".", "invalid duration \".\""},
      {".s", "invalid duration \".s\""},
      {"1s1", "missing unit in duration \"1s1\""},
      {"1.2.3s", "missing unit in duration \"1.2.3s\""},
      {"1d", "unknown unit \"d\" in duration \"1d\""},
      {"1 s", "unknown unit \" s\" in duration \"1 s\""},
      {"9223372036854775808ns", "invalid duration \"9223372036854775808ns\""},
      {"-9223372036854775809ns", "invalid duration \"-9223372036854775809ns\""},
      {"3000000h", "invalid duration \"3000000h\""},
  };
  for (const Case& c : cases) {
    common::Result<Duration> d = Duration::Parse(c.text);
    ASSERT_FALSE(d.ok()) << c.text;
    EXPECT_EQ(d.err.Message(), c.message);
  }
}

// The canonical form writes hours, then minutes, then seconds with a decimal fraction. Once
// minutes appear, seconds are always written: 8m plus 1ns becomes "8m0.000000001s". Spans under a
// second use the largest unit that still gives a leading digit, so 1100ns becomes "1.1µs" with
// U+00B5. Zero becomes "0s". For the maximum, 2562047 h, 47 m and 16 s add up to 9,223,372,036 s,
// and the rest is .854775807 s.
TEST(Duration, CanonicalText) {
  struct Case {
    std::int64_t nanos;
    const char* text;
  };
  const Case cases[] = {
      {0, "0s"},
      {1 * kNs, "1ns"},
      {1100 * kNs, "1.1\u00b5s"},
      {2200 * kUs, "2.2ms"},
      {3300 * kMs, "3.3s"},
      {-3300 * kMs, "-3.3s"},
      {4 * kMin + 5 * kS, "4m5s"},
      {4 * kMin + 5001 * kMs, "4m5.001s"},
      {5 * kH + 6 * kMin + 7001 * kMs, "5h6m7.001s"},
      {8 * kMin + 1 * kNs, "8m0.000000001s"},
      {std::numeric_limits<std::int64_t>::max(), "2562047h47m16.854775807s"},
      {std::numeric_limits<std::int64_t>::min(), "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Duration{c.nanos}.String(), c.text);
    // The canonical text reads back to the same span.
    common::Result<Duration> back = Duration::Parse(c.text);
    ASSERT_TRUE(back.ok()) << c.text;
    EXPECT_EQ(back.value.Nanoseconds, c.nanos) << c.text;
  }
}

// The valid forms require a "T" separator and a zone, either "Z" or ±hh:mm with a colon. Year 0001
// and "-00:00" are accepted. Rejected forms include days that do not exist (29 February in 2023,
// 31 April), hour 24, minute or second 60, a dot with no digits after it, a zone offset of 24
// hours, a single-digit month, trailing text, and a date alone.
TEST(Time, RFC3339) {
  const char* valid[] = {"2024-05-01T12:00:00Z", "2024-02-29T23:59:59.999999999+05:30",
                         "2024-05-01T12:00:00-00:00", "0001-01-01T00:00:00Z"};
  for (const char* s : valid) {
    EXPECT_TRUE(Time::Parse(s).ok()) << s;
  }
  const char* invalid[] = {"",
                           "2023-02-29T00:00:00Z",  // not a leap year
                           "2024-04-31T00:00:00Z",
                           "2024-05-01 12:00:00Z",
                           "2024-05-01T12:00:00",
                           "2024-13-01T00:00:00Z",
                           "2024-00-01T00:00:00Z",
                           "2024-05-01T24:00:00Z",
                           "2024-05-01T12:60:00Z",
                           "2024-05-01T12:00:60Z",
                           "2024-05-01T12:00:00.Z",
                           "2024-05-01T12:00:00+0100",
                           "2024-05-01T12:00:00+24:00",
                           "2024-5-01T12:00:00Z",
                           "2024-05-01T12:00:00Zjunk",
                           "2024-05-01"};
  for (const char* s : invalid) {
    EXPECT_FALSE(Time::Parse(s).ok()) << s;
  }
}

// The forms are written back as Kubernetes writes them: quantities and
// durations as text, the zero time as null.
TEST(ValueForms, WrittenBack) {
  // Only some fields are set. CreationTimestamp is left as the zero time so that its null form can
  // be checked.
  Agent a;
  a.Spec.IdleTimeout = Duration{90 * kMin};
  // "1e9" is expected back as "1e9", not rewritten into another form, because a quantity's text is
  // written unchanged.
  a.Spec.Resources.Limits = ResourceList{{"cpu", Quantity{"500m"}}, {"memory", Quantity{"1e9"}}};
  a.Metadata.Name = "a";
  a.Metadata.DeletionTimestamp = Time{"2024-05-01T12:00:00Z"};
  // Compact style writes no spaces, so the exact substrings below can be searched for.
  std::string out = json::WriteText(a, json::Writer::Style::kCompact);
  EXPECT_NE(out.find(R"("creationTimestamp":null)"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("deletionTimestamp":"2024-05-01T12:00:00Z")"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("limits":{"cpu":"500m","memory":"1e9"})"), std::string::npos) << out;
  // 90 minutes is written in canonical form. The zero seconds are kept, giving "1h30m0s".
  EXPECT_NE(out.find(R"("idleTimeout":"1h30m0s")"), std::string::npos) << out;

  // What is written reads back strictly to the same values.
  Agent back;
  // Uses the same strict, text-scalar options as the JSON tests, so every written field must be
  // accepted on reading.
  common::Error e = json::ReadText(out, &back, {.strict = true, .scalars_as_text = true});
  ASSERT_FALSE(e) << e.Message();
  EXPECT_EQ(back.Spec.IdleTimeout, a.Spec.IdleTimeout);
  EXPECT_EQ(back.Spec.Resources.Limits, a.Spec.Resources.Limits);
  EXPECT_EQ(back.Metadata.DeletionTimestamp, a.Metadata.DeletionTimestamp);
  // The null written for creationTimestamp reads back as the zero time.
  EXPECT_TRUE(back.Metadata.CreationTimestamp.IsZero());
}

}  // namespace
}  // namespace v1alpha1
