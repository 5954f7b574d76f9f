#include "yaml/yaml.h"

#include <chrono>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/json.h"

namespace yaml {
namespace {

using testing::HasSubstr;

// The JSON of a document, or "ERROR: message".
std::string convert(const std::string& text) {
  common::Result<std::string> r = ToJSON(text);
  if (!r.ok()) return "ERROR: " + r.err.Message();
  return r.value;
}

struct Case {
  std::string yaml;
  std::string json;
};

void PrintTo(const Case& c, std::ostream* os) { *os << testing::PrintToString(c.yaml); }

// ---------------------------------------------------------------------------
// Plain scalars are typed by the YAML 1.1 rules; every other style is text.

class ScalarTyping : public testing::TestWithParam<Case> {};

TEST_P(ScalarTyping, AsValue) {
  EXPECT_EQ(convert("v: " + GetParam().yaml), "{\"v\":" + GetParam().json + "}");
}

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

INSTANTIATE_TEST_SUITE_P(Nulls, ScalarTyping,
                         testing::ValuesIn(std::vector<Case>{
                             {"", "null"},
                             {"~", "null"},
                             {"null", "null"},
                             {"Null", "null"},
                             {"NULL", "null"},
                             {"nULL", "\"nULL\""},
                         }));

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
        {"0X1f", "31"},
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

TEST(ScalarTyping, TagsThatDoNotFitFail) {
  const std::vector<Case> cases = {
      {"!!int abc", "yaml: line 1: cannot decode !!str \"abc\" as a !!int"},
      {"!!int 1.5", "yaml: line 1: cannot decode !!float \"1.5\" as a !!int"},
      {"!!bool 1", "yaml: line 1: cannot decode !!int \"1\" as a !!bool"},
      {"!!null 0", "yaml: line 1: cannot decode !!int \"0\" as a !!null"},
      {"!!binary '***'",
       "yaml: line 1: !!binary value contains invalid base64 data: illegal base64 data at input byte 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert("v: " + c.yaml), "ERROR: " + c.json) << c.yaml;
}

TEST(ScalarTyping, TopLevelScalars) {
  for (const Case& c : std::vector<Case>{{"hello", "\"hello\""},
                                         {"42", "42"},
                                         {"- a\n- 1\n- true\n- ~", "[\"a\",1,true,null]"}}) {
    EXPECT_EQ(convert(c.yaml), c.json) << c.yaml;
  }
}

TEST(ScalarTyping, InfiniteAndNaNValuesFail) {
  const std::vector<Case> cases = {
      {".inf", ".inf"},   {".Inf", ".inf"},    {".INF", ".inf"},
      {"+.inf", ".inf"},  {"-.inf", "-.inf"},  {"-.INF", "-.inf"},
      {".nan", ".nan"},   {".NaN", ".nan"},    {".NAN", ".nan"},
  };
  for (const Case& c : cases) {
    const std::string want = "ERROR: yaml: unsupported value: " + c.json;
    EXPECT_EQ(convert("v: " + c.yaml), want) << c.yaml;
    EXPECT_EQ(convert("- [" + c.yaml + "]"), want) << c.yaml;
  }
}

// ---------------------------------------------------------------------------
// Mapping keys become text.

class KeyConversion : public testing::TestWithParam<Case> {};

TEST_P(KeyConversion, Converts) {
  std::string got = convert(GetParam().yaml + ": v");
  if (GetParam().json.rfind("ERROR", 0) == 0) {
    EXPECT_EQ(got, GetParam().json);
  } else {
    EXPECT_EQ(got, "{\"" + GetParam().json + "\":\"v\"}");
  }
}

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
  EXPECT_EQ(convert("? \n: v\n"), "ERROR: yaml: unsupported map key: null");
  EXPECT_EQ(convert("'': v"), "{\"\":\"v\"}");
}

TEST(KeyConversion, NestedBadKeyFails) {
  EXPECT_EQ(convert("a:\n  - b:\n      ~: 1\n"), "ERROR: yaml: unsupported map key: null");
}

// ---------------------------------------------------------------------------
// Anchors, aliases, merge keys and repeated keys.

TEST(Structure, Resolves) {
  const std::vector<Case> cases = {
      {"a: &x {b: 1}\nc: *x\n", "{\"a\":{\"b\":1},\"c\":{\"b\":1}}"},
      {"a: &s text\nb: [*s, *s]\n", "{\"a\":\"text\",\"b\":[\"text\",\"text\"]}"},
      {"- &k key\n- {*k : v}\n", "[\"key\",{\"key\":\"v\"}]"},
      // An anchor may be defined again; aliases take the latest one.
      {"- &a 1\n- *a\n- &a 2\n- *a\n", "[1,1,2,2]"},
      // Repeated keys: the later value at the place of the first.
      {"a: 1\nb: 2\na: 3\n", "{\"a\":3,\"b\":2}"},
      {"1: a\n0x1: b\n", "{\"1\":\"b\"}"},
      {"true: a\nyes: b\n", "{\"true\":\"b\"}"},
      // "y" is a flag in YAML 1.1, also as a key.
      {"x: 1\ny: 2\n", "{\"x\":1,\"true\":2}"},
      // Merged keys, explicit keys winning wherever they stand.
      {"base: &b {x: 1, z: 2}\nd:\n  <<: *b\n  z: 3\n",
       "{\"base\":{\"x\":1,\"z\":2},\"d\":{\"x\":1,\"z\":3}}"},
      {"base: &b {x: 1, z: 2}\nd:\n  z: 3\n  <<: *b\n",
       "{\"base\":{\"x\":1,\"z\":2},\"d\":{\"z\":3,\"x\":1}}"},
      // Of a list of merged mappings the earlier wins.
      {"- &p {x: 1}\n- &q {x: 2, z: 3}\n- {<<: [*p, *q], w: 4}\n",
       "[{\"x\":1},{\"x\":2,\"z\":3},{\"x\":1,\"z\":3,\"w\":4}]"},
      // An inline mapping may be merged too, and merges nest.
      {"a: {<<: {x: 1}}\n", "{\"a\":{\"x\":1}}"},
      {"- &p {x: 1}\n- &q {<<: *p, z: 2}\n- {<<: *q}\n",
       "[{\"x\":1},{\"x\":1,\"z\":2},{\"x\":1,\"z\":2}]"},
      {"- &p {x: 1}\n- {!!merge <<: *p}\n", "[{\"x\":1},{\"x\":1}]"},
      // A quoted "<<" is an ordinary key.
      {"'<<': {x: 1}\n", "{\"\\u003c\\u003c\":{\"x\":1}}"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.yaml), c.json) << c.yaml;
}

TEST(Structure, Rejects) {
  const std::vector<Case> cases = {
      {"a: *nope\n", "ERROR: yaml: line 1: unknown anchor \"nope\" referenced"},
      {"a: &x [1, *x]\n", "ERROR: yaml: line 1: anchor \"x\" value contains itself"},
      {"a:\n  <<: 1\n", "ERROR: yaml: line 2: map merge requires map or sequence of maps as the value"},
      {"a:\n  <<: [{x: 1}, 2]\n", "ERROR: yaml: line 2: map merge requires map or sequence of maps as the value"},
      {"a:\n  <<: ~\n", "ERROR: yaml: line 2: map merge requires map or sequence of maps as the value"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.yaml), c.json) << c.yaml;
}

// ---------------------------------------------------------------------------
// Documents and input forms.

TEST(Documents, OnlyTheFirstIsRead) {
  EXPECT_EQ(convert("a: 1\n---\nb: 2\n"), "{\"a\":1}");
  EXPECT_EQ(convert("--- a: 1\n...\n--- [unclosed\n"), "ERROR: yaml: line 1, column 6: "
            "mapping values are not allowed in this context");
  EXPECT_EQ(convert("---\na: 1\n...\n--- [unclosed\n"), "{\"a\":1}");
  EXPECT_EQ(convert("a: 1\n--- [unclosed\n"), "{\"a\":1}");
  EXPECT_EQ(convert("- 1\n--- b: c: d\n"), "[1]");
}

TEST(Documents, EmptyDocumentsAreNull) {
  for (const char* text : {"", "\n\n", "# only a comment\n", "---\n", "--- # c\n...\n",
                           "%YAML 1.1\n---\n"}) {
    EXPECT_EQ(convert(text), "null") << text;
  }
  common::Result<std::string> none = ToJSON(std::string_view());
  ASSERT_TRUE(none.ok()) << none.err.Message();
  EXPECT_EQ(none.value, "null");
}

TEST(Documents, CarriageReturnLineFeeds) {
  EXPECT_EQ(convert("a: 1\r\nb: |\r\n  x\r\n  y\r\nc:\r\n  - 'q\r\n    r'\r\n"),
            "{\"a\":1,\"b\":\"x\\ny\\n\",\"c\":[\"q r\"]}");
}

TEST(Documents, ByteOrderMarkIsSkipped) {
  EXPECT_EQ(convert("\xef\xbb\xbf" "a: 1\n"), "{\"a\":1}");
}

TEST(Documents, SyntaxErrorsNameLineAndColumn) {
  EXPECT_EQ(convert("a: 1\nb: 2\nc: d: e\n"),
            "ERROR: yaml: line 3, column 5: mapping values are not allowed in this context");
  EXPECT_EQ(convert("a: [1, 2\n"), "ERROR: yaml: line 2, column 1: did not find expected ',' or ']'");
  EXPECT_EQ(convert("a: 'open\n"), "ERROR: yaml: line 2, column 1: found unexpected end of stream");
  EXPECT_EQ(convert("a:\n\tb: 1\n"),
            "ERROR: yaml: line 2, column 1: found character that cannot start any token");
}

TEST(Documents, InvalidUTF8Fails) {
  EXPECT_EQ(convert("a: \xff\xfe\x01\n"), "ERROR: yaml: byte 3: invalid leading UTF-8 octet");
}

// ---------------------------------------------------------------------------
// Hostile input ends in an error, quickly and without exhausting memory.

double secondsFor(const std::string& text, std::string* result) {
  auto start = std::chrono::steady_clock::now();
  *result = convert(text);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(Hostile, DeepNestingFails) {
  std::string got;
  EXPECT_LT(secondsFor(std::string(1'000'000, '['), &got), 10.0);
  EXPECT_THAT(got, HasSubstr("nesting deeper than 1000 levels"));

  std::string blocks;
  for (int i = 0; i < 2000; ++i) blocks += std::string(static_cast<std::size_t>(i), ' ') + "- \n";
  EXPECT_THAT(convert(blocks), HasSubstr("nesting deeper than 1000 levels"));
}

TEST(Hostile, NestingAtTheLimitStillConvertsToReadableJSON) {
  std::string text = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  std::string got = convert(text);
  ASSERT_EQ(got, text);
  common::json::Value v;
  EXPECT_FALSE(common::json::Parse(got, common::json::Trailing::kWhiteSpaceOnly, &v));
  EXPECT_THAT(convert("[" + text + "]"), HasSubstr("nesting deeper"));
}

TEST(Hostile, AliasesCannotNestTooDeep) {
  std::string deep = std::string(600, '[') + std::string(600, ']');
  EXPECT_THAT(convert("a: &d " + deep + "\nb: " + std::string(600, '[') + "*d" +
                      std::string(600, ']') + "\n"),
              HasSubstr("nesting deeper than 1000 levels"));
}

TEST(Hostile, BillionLaughsFails) {
  const std::string text =
      "a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol]\n"
      "b: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
      "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b]\n"
      "d: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
      "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d]\n"
      "f: &f [*e, *e, *e, *e, *e, *e, *e, *e, *e]\n"
      "g: &g [*f, *f, *f, *f, *f, *f, *f, *f, *f]\n"
      "h: &h [*g, *g, *g, *g, *g, *g, *g, *g, *g]\n"
      "i: &i [*h, *h, *h, *h, *h, *h, *h, *h, *h]\n";
  std::string got;
  EXPECT_LT(secondsFor(text, &got), 10.0);
  EXPECT_THAT(got, HasSubstr("too large after expanding aliases"));
}

TEST(Hostile, LargeAliasedTextFails) {
  std::string text = "a: &a " + std::string(1 << 20, 'x') + "\nb: [";
  for (int i = 0; i < 64; ++i) text += "*a, ";
  text += "*a]\n";
  EXPECT_THAT(convert(text), HasSubstr("too large after expanding aliases"));
}

TEST(Hostile, ModestAliasUseIsFine) {
  std::string text = "a: &a {k: [1, 2, 3]}\nb: [";
  for (int i = 0; i < 1000; ++i) text += "*a, ";
  text += "*a]\n";
  common::Result<std::string> r = ToJSON(text);
  ASSERT_TRUE(r.ok()) << r.err.Message();
}

// ---------------------------------------------------------------------------
// The tree is available for callers that need the scalar types.

TEST(Tree, KeepsTypesAndKeyText) {
  common::Result<Node> r = Parse("i: 0x10\nf: 1e6\nb: on\ns: '1e6'\nn:\n");
  ASSERT_TRUE(r.ok()) << r.err.Message();
  const Node& m = r.value;
  ASSERT_EQ(m.kind, Kind::kMapping);
  ASSERT_EQ(m.entries.size(), 5u);
  EXPECT_EQ(m.entries[0].second.kind, Kind::kInt);
  EXPECT_EQ(m.entries[0].second.text, "16");
  EXPECT_EQ(m.entries[1].second.kind, Kind::kFloat);
  EXPECT_EQ(KeyText(m.entries[1].second).value, "1e+06");
  EXPECT_EQ(KeyText(m.entries[2].second).value, "true");
  EXPECT_EQ(m.entries[3].second.kind, Kind::kString);
  EXPECT_EQ(m.entries[4].second.kind, Kind::kNull);
  EXPECT_FALSE(KeyText(m.entries[4].second).ok());
}

}  // namespace
}  // namespace yaml
