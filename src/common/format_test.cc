/*
 * Checks the text helpers declared in format.h against fixed expectations: Quote's escaping,
 * HexLower, Sprintf's placeholders and the two float layouts. The table tests stream the expected
 * text after each comparison, so a failing row can be found even when its input bytes print badly.
 */
#include "common/format.h"

#include <gtest/gtest.h>

#include <limits>

namespace common {
namespace {

TEST(Quote, EscapesLikeGoQuoting) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x01\x1f", 3), R"("\x00\x01\x1f")"},
      {"\x7f", R"("\x7f")"},
      {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", "\"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\""},  // letters stay
      {"\xc2\xa0", R"("\u00a0")"},        // no-break space is not printable
      {"\xc2\x85", R"("\u0085")"},        // C1 control
      {"\xe2\x80\xa8", R"("\u2028")"},    // line separator
      {"\xef\xbb\xbf", R"("\ufeff")"},    // byte-order mark (format character)
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},  // tag character beyond the BMP
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // emoji is a symbol
      {"\xff", R"("\xff")"},                     // invalid byte
      {"a\xc3", R"("a\xc3")"},                   // truncated sequence
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},     // encoded surrogate
      {"\xc0\xaf", R"("\xc0\xaf")"},             // overlong encoding
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},      // a real U+FFFD is printable
      // printable ASCII stands as it is, apart from the two escaped characters
      {" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~",
       "\" !\\\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.want;
}

TEST(HexLower, TwoLowerCaseDigitsPerByte) {
  EXPECT_EQ(common::HexLower(""), "");
  EXPECT_EQ(common::HexLower(std::string("\x00\x0f\xa0\xff\x7e", 5)), "000fa0ff7e");
}

TEST(Sprintf, Placeholders) {
  std::vector<std::string> list = {"EU", "EU-DE"};
  std::vector<std::string> empty;
  // One call covers each placeholder kind: %q escapes the inner quote, a list is joined by spaces
  // inside brackets, and an empty list gives "[]".
  EXPECT_EQ(Sprintf("%s|%d|%q|%v|%v|%%", "a b", 42, "x\"y", list, empty), "a b|42|\"x\\\"y\"|[EU EU-DE]|[]|%");
  EXPECT_EQ(Sprintf("%v and %v", Error::New("boom"), true), "boom and true");
  // The most negative int64 has no positive counterpart, so it is the edge case for the decimal
  // conversion.
  EXPECT_EQ(Sprintf("%d", std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  // A placeholder with no argument left is written as "%!s(MISSING)" in the text instead of
  // failing the call.
  EXPECT_EQ(Sprintf("%s %s", "only"), "only %!s(MISSING)");
  EXPECT_EQ(Sprintf("%d%", 50), "50%");  // a "%" that ends the format is text
}

// Rows sit on both sides of each switch: 100000 (exponent 5) stays plain while 1e6 (exponent 6)
// does not, 0.0001 (exponent -4) stays plain while 0.00001 does not, and the exponent has at least
// two digits ("1e-05").
TEST(FormatFloat32, ShortestFormWithGLayout) {
  struct Case {
    float in;
    const char* want;
  } cases[] = {
      {1e6f, "1e+06"},        {100000.f, "100000"},    {0.00001f, "1e-05"},
      {0.0001f, "0.0001"},    {3.14159265358979f, "3.1415927"}, {0.1f, "0.1"},
      {-2.5f, "-2.5"},        {1.5e-7f, "1.5e-07"},    {123456.7f, "123456.7"},
      {1234567.f, "1.234567e+06"}, {3e38f, "3e+38"},   {0.f, "0"},
      {std::numeric_limits<float>::infinity(), "+Inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat32(c.in), c.want) << c.want;
}

// Rows sit on both sides of each switch: 1e20 stays plain and 1e21 does not, 0.000001 stays plain
// and 1e-7 does not; the exponent is not padded, -0 keeps its sign, and the smallest and largest
// doubles round-trip.
TEST(FormatFloat64, ShortestFormWithJSONLayout) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {
      {1e6, "1000000"},          {1e20, "100000000000000000000"}, {1e21, "1e+21"},
      {-1.5e300, "-1.5e+300"},   {0.000001, "0.000001"},         {1e-7, "1e-7"},
      {-2.5e-10, "-2.5e-10"},    {0.1, "0.1"},                   {3.14, "3.14"},
      {123.456, "123.456"},      {0.0, "0"},                     {-0.0, "-0"},
      {5e-324, "5e-324"},        {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat64(c.in), c.want) << c.want;
}

}  // namespace
}  // namespace common
