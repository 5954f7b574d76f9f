/*
 * Checks scalar typing end to end through convert, which returns a document's JSON text or "ERROR:
 * " followed by the message. The ScalarTyping suite places each case after "v: " and expects the
 * object {"v": json}, with cases grouped as booleans, nulls, integers, floats, texts and tags.
 * Separate tests cover tags that do not fit, top-level scalars and the rejection of infinite and
 * NaN values. KeyConversion places each case before ": v" and expects either its key text or a
 * whole error output. Each Case pairs YAML input with the expected JSON or error text.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "yaml/convert_test_support.h"
#include "yaml/yaml.h"

namespace yaml {
namespace {

// ---------------------------------------------------------------------------
// Plain scalars are typed by the YAML 1.1 rules; every other style is text.

class ScalarTyping : public testing::TestWithParam<Case> {};

TEST_P(ScalarTyping, AsValue) {
  EXPECT_EQ(convert("v: " + GetParam().yaml), "{\"v\":" + GetParam().json + "}");
}

// Only the listed spellings are flags: mixed case such as "yEs" and longer text such as "yes
// please" stay strings.
INSTANTIATE_TEST_SUITE_P(
    Booleans, ScalarTyping,
    testing::ValuesIn(std::vector<Case>{
        {"y", "true"},      {"Y", "true"},      {"yes", "true"},     {"Yes", "true"},
        {"YES", "true"},    {"true", "true"},   {"True", "true"},    {"TRUE", "true"},
        {"on", "true"},     {"On", "true"},     {"ON", "true"},      {"n", "false"},
        {"N", "false"},     {"no", "false"},    {"No", "false"},     {"NO", "false"},
        {"false", "false"}, {"False", "false"}, {"FALSE", "false"},  {"off", "false"},
        {"Off", "false"},   {"OFF", "false"},   {"yEs", "\"yEs\""},  {"tRUE", "\"tRUE\""},
        {"oN", "\"oN\""},   {"yes please", "\"yes please\""},
    }));

// "v: " with nothing after it gives an empty plain scalar, which is null.
INSTANTIATE_TEST_SUITE_P(Nulls, ScalarTyping,
                         testing::ValuesIn(std::vector<Case>{
                             {"", "null"},
                             {"~", "null"},
                             {"null", "null"},
                             {"Null", "null"},
                             {"NULL", "null"},
                             {"nULL", "\"nULL\""},
                         }));

// "-0" prints 0 because the sign is dropped for zero, and "08" fails as octal and falls back to
// the float 8. "18446744073709551616" overflows uint64 and is printed as the float64
// 18446744073709552000. The hexadecimal overflow is no float, so it stays text.
INSTANTIATE_TEST_SUITE_P(
    Integers, ScalarTyping,
    testing::ValuesIn(std::vector<Case>{
        {"0", "0"},
        {"-0", "0"},
        {"12", "12"},
        {"+12", "12"},
        {"-12", "-12"},
        {"1_000_000", "1000000"},
        {"0x1F", "31"},
        {"0X1f", "\"0X1f\""},  // the base prefixes are lower case only
        {"0B101", "\"0B101\""},
        {"0O17", "\"0O17\""},
        {"-0x1F", "-31"},
        {"0x_1F", "31"},
        {"0b101", "5"},
        {"-0b101", "-5"},
        {"017", "15"},
        {"-017", "-15"},
        {"0o17", "15"},
        {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775808", "-9223372036854775808"},
        // Beyond int64 an unsigned form still fits uint64; past that, or
        // signed, a decimal becomes a float64 and other bases stay text.
        {"9223372036854775808", "9223372036854775808"},
        {"0xFFFFFFFFFFFFFFFF", "18446744073709551615"},
        {"18446744073709551616", "18446744073709552000"},
        {"-9223372036854775809", "-9223372036854776000"},
        {"0x10000000000000000", "\"0x10000000000000000\""},
        {"08", "8"},  // no octal digit, but a decimal float
        {"0b102", "\"0b102\""},
        {"0x", "\"0x\""},
        {"0xG", "\"0xG\""},
        {"1_", "1"},
        {"_1", "\"_1\""},
        {"+", "\"+\""},
        {"12abc", "\"12abc\""},
    }));

// Out-of-range input stays text ("1e400") and underflow gives 0. The expected texts show floats
// written without an exponent up to 1e20 and with one from 1e21.
INSTANTIATE_TEST_SUITE_P(
    Floats, ScalarTyping,
    testing::ValuesIn(std::vector<Case>{
        {"1.5", "1.5"},
        {"-1.5e3", "-1500"},
        {"+1.5E+3", "1500"},
        {"1e6", "1000000"},
        {"1.0", "1"},
        {"1.", "1"},
        {".5", "0.5"},
        {"-.5", "-0.5"},
        {"1_000.5", "1000.5"},
        {"0.1", "0.1"},
        {"3.14159265358979", "3.14159265358979"},
        {"0.000001", "0.000001"},
        {"1e-7", "1e-7"},
        {"1.5e-10", "1.5e-10"},
        {"1e20", "100000000000000000000"},
        {"1e21", "1e+21"},
        {"-2.5e300", "-2.5e+300"},
        {"1e400", "\"1e400\""},  // out of range: not a number
        {"1e-400", "0"},
        {".", "\".\""},
        {".e3", "\".e3\""},
        {"1.2.3", "\"1.2.3\""},
        {"1e", "\"1e\""},
        {"..5", "\"..5\""},
    }));

INSTANTIATE_TEST_SUITE_P(
    Texts, ScalarTyping,
    testing::ValuesIn(std::vector<Case>{
        {"2001-12-14", "\"2001-12-14\""},
        {"2001-12-14t21:59:43.10-05:00", "\"2001-12-14t21:59:43.10-05:00\""},
        {"2001-12-14 21:59:43.10 -5", "\"2001-12-14 21:59:43.10 -5\""},
        {"1:20", "\"1:20\""},
        {"<<", "\"\\u003c\\u003c\""},
        {"'123'", "\"123\""},
        {"\"yes\"", "\"yes\""},
        {"'~'", "\"~\""},
        {"''", "\"\""},
        {"\".inf\"", "\".inf\""},
        {"|\n  123\n", "\"123\\n\""},
        {">-\n  true\n", "\"true\""},
        {"a <b> & c", "\"a \\u003cb\\u003e \\u0026 c\""},
        {"\"tab\\there\"", "\"tab\\there\""},
    }));

// Typed tags resolve even quoted values, while local ("!custom") and non-specific ("!") tags keep
// the text. The expected !!binary result is the decoded bytes.
INSTANTIATE_TEST_SUITE_P(
    Tags, ScalarTyping,
    testing::ValuesIn(std::vector<Case>{
        {"!!str 123", "\"123\""},
        {"!!str yes", "\"yes\""},
        {"!!str", "\"\""},
        {"!!int \"12\"", "12"},
        {"!!int 0x10", "16"},
        {"!!float 1", "1"},
        {"!!float '2.5'", "2.5"},
        {"!!bool yes", "true"},
        {"!!null ~", "null"},
        {"!!timestamp 2001-12-14", "\"2001-12-14\""},
        {"!!binary aGVsbG8=", "\"hello\""},
        {"!custom 12", "\"12\""},
        {"! 12", "\"12\""},
    }));

// Each message names the kind the value resolves to by the plain rules and the tag asked for. The
// line is 1 because the scalar sits on the document's first line.
TEST(ScalarTyping, TagsThatDoNotFitFail) {
  const std::vector<Case> cases = {
      {"!!int abc", "yaml: line 1: cannot decode !!str \"abc\" as a !!int"},
      {"!!int 1.5", "yaml: line 1: cannot decode !!float \"1.5\" as a !!int"},
      {"!!bool 1", "yaml: line 1: cannot decode !!int \"1\" as a !!bool"},
      {"!!null 0", "yaml: line 1: cannot decode !!int \"0\" as a !!null"},
      {"!!binary '***'",
       "yaml: line 1: !!binary value contains invalid base64 data: invalid base64 at byte 0"},
  };
  // The json field holds only the message; convert's output must match it after the "ERROR: "
  // prefix.
  for (const Case& c : cases) EXPECT_EQ(convert("v: " + c.yaml), "ERROR: " + c.json) << c.yaml;
}

// Scalars and a sequence are typed with no enclosing mapping.
TEST(ScalarTyping, TopLevelScalars) {
  for (const Case& c : std::vector<Case>{{"hello", "\"hello\""},
                                         {"42", "42"},
                                         {"- a\n- 1\n- true\n- ~", "[\"a\",1,true,null]"}}) {
    EXPECT_EQ(convert(c.yaml), c.json) << c.yaml;
  }
}

// The error spells the value in its lower-case YAML form whatever the input spelling, so "+.inf"
// shows as ".inf" and ".NaN" as ".nan".
TEST(ScalarTyping, InfiniteAndNaNValuesFail) {
  const std::vector<Case> cases = {
      {".inf", ".inf"},   {".Inf", ".inf"},    {".INF", ".inf"},
      {"+.inf", ".inf"},  {"-.inf", "-.inf"},  {"-.INF", "-.inf"},
      {".nan", ".nan"},   {".NaN", ".nan"},    {".NAN", ".nan"},
  };
  for (const Case& c : cases) {
    const std::string want = "ERROR: yaml: unsupported value: " + c.json;
    EXPECT_EQ(convert("v: " + c.yaml), want) << c.yaml;
    // The same failure must appear inside a flow sequence within a block sequence, so nesting does
    // not hide it.
    EXPECT_EQ(convert("- [" + c.yaml + "]"), want) << c.yaml;
  }
}

// ---------------------------------------------------------------------------
// Mapping keys become text.

class KeyConversion : public testing::TestWithParam<Case> {};

TEST_P(KeyConversion, Converts) {
  std::string got = convert(GetParam().yaml + ": v");
  // rfind at position 0 is a prefix test: expected texts starting with "ERROR" are whole error
  // outputs, not key texts.
  if (GetParam().json.rfind("ERROR", 0) == 0) {
    EXPECT_EQ(got, GetParam().json);
  } else {
    EXPECT_EQ(got, "{\"" + GetParam().json + "\":\"v\"}");
  }
}

// Non-text keys become text. Integers take decimal form ("-0x10" is "-16") and flags become true
// or false. Floats take float32 precision ("3.14159265358979" gives "3.1415927", "1e6" gives
// "1e+06"), and "1e300" overflows float32 to ".inf". Null, sequence and mapping keys fail.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyConversion,
    testing::ValuesIn(std::vector<Case>{
        {"name", "name"},
        {"'1'", "1"},
        {"1", "1"},
        {"-0x10", "-16"},
        {"18446744073709551615", "18446744073709551615"},
        {"yes", "true"},
        {"Off", "false"},
        {"1.5", "1.5"},
        {"1e6", "1e+06"},
        {"100000", "100000"},
        {"100000.0", "100000"},
        {"1000000.0", "1e+06"},
        {"0.00001", "1e-05"},
        {"0.0001", "0.0001"},
        {"3.14159265358979", "3.1415927"},
        {".inf", ".inf"},
        {"-.Inf", "-.inf"},
        {".NaN", ".nan"},
        {"1e300", ".inf"},  // beyond single precision
        {"-1e300", "-.inf"},
        {"1e-50", "0"},
        {"2001-12-14", "2001-12-14"},
        {"~", "ERROR: yaml: unsupported map key: null"},
        {"null", "ERROR: yaml: unsupported map key: null"},
        {"? [a]\n", "ERROR: yaml: unsupported map key: a sequence"},
        {"? {a: 1}\n", "ERROR: yaml: unsupported map key: a mapping"},
    }));

TEST(KeyConversion, EmptyKeyIsNull) {
  // An explicit key with no content is null and fails, while a quoted empty key is the empty text.
  EXPECT_EQ(convert("? \n: v\n"), "ERROR: yaml: unsupported map key: null");
  EXPECT_EQ(convert("'': v"), "{\"\":\"v\"}");
}

TEST(KeyConversion, NestedBadKeyFails) {
  // A bad key deep inside a sequence still fails the whole document.
  EXPECT_EQ(convert("a:\n  - b:\n      ~: 1\n"), "ERROR: yaml: unsupported map key: null");
}

}  // namespace
}  // namespace yaml
