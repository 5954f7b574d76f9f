#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "policyload/policyload.h"

namespace policyload {
namespace {

using Docs = std::vector<std::string_view>;

struct SplitCase {
  const char* name;
  std::string input;
  Docs want;
};

class SplitYAMLTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitYAMLTest, Splits) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(SplitYAML(c.input), c.want) << c.name;
}

// "\xc2\xa0" is U+00A0 and "\xc2\x85" is U+0085, both Unicode white space.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitYAMLTest,
    testing::Values(
        SplitCase{"empty", "", {}},
        SplitCase{"white space only", " \t\r\n\v\f\xc2\xa0\xc2\x85\n", {}},
        SplitCase{"lone separator", "---", {}},
        SplitCase{"lone separator with line feed", "---\n", {}},
        SplitCase{"separators in a row", "---\n---\n\n---\n", {}},
        SplitCase{"only white space between separators", "---\n  \n\xc2\xa0\n---\n", {}},
        SplitCase{"two mappings", "a: 1\n---\nb: 2\n", {"a: 1\n", "b: 2\n"}},
        SplitCase{"content before first separator", "a: 1\n---\n", {"a: 1\n"}},
        SplitCase{"separator on first line", "---\na: 1\n", {"a: 1\n"}},
        SplitCase{"trailing spaces and tabs", "a: 1\n--- \t \nb: 2\n", {"a: 1\n", "b: 2\n"}},
        SplitCase{"separator with comment", "a: 1\n--- # next\nb: 2\n", {"a: 1\n", "b: 2\n"}},
        SplitCase{"separator with mapping entry", "a: 1\n--- c: 3\nb: 2\n", {"a: 1\n", "b: 2\n"}},
        SplitCase{"separator with tag", "--- !!map\nb: 2\n", {"b: 2\n"}},
        SplitCase{"hyphens then letter", "---a\n", {"---a\n"}},
        SplitCase{"four hyphens", "a: 1\n----\nb: 2\n", {"a: 1\n----\nb: 2\n"}},
        SplitCase{"hyphens tab text", "a: 1\n---\tx\nb: 2\n", {"a: 1\n---\tx\nb: 2\n"}},
        SplitCase{"indented hyphens", "a: |\n  ---\n", {"a: |\n  ---\n"}},
        SplitCase{"end marker", "a: 1\n...\nb: 2\n", {"a: 1\n", "b: 2\n"}},
        SplitCase{"end marker with trailing blanks", "a: 1\n... \r\nb: 2", {"a: 1\n", "b: 2"}},
        SplitCase{"end marker with comment is content", "a: 1\n... # x\n", {"a: 1\n... # x\n"}},
        SplitCase{"comment-only document kept", "# only\n---\na: 1\n", {"# only\n", "a: 1\n"}},
        SplitCase{"CRLF", "a: 1\r\n---\r\nb: 2\r\n", {"a: 1\r\n", "b: 2\r\n"}},
        SplitCase{"directive is its own document", "%YAML 1.1\n---\na: 1\n", {"%YAML 1.1\n", "a: 1\n"}},
        SplitCase{"last line without line feed", "a: 1\n---\nb: 2", {"a: 1\n", "b: 2"}},
        SplitCase{"document kept untrimmed", "\n  a: 1\n\n---\n", {"\n  a: 1\n\n"}},
        SplitCase{"JSON object kept whole and trimmed",
                  " \n{\"a\": 1}\n---\n{\"b\": 2}\n\n",
                  {"{\"a\": 1}\n---\n{\"b\": 2}"}},
        SplitCase{"JSON array after Unicode white space", "\xc2\xa0[1,\n2]\xc2\x85", {"[1,\n2]"}},
        SplitCase{"byte-order mark is never JSON",
                  "\xef\xbb\xbf{\"a\": 1}\n---\nb: 2\n",
                  {"\xef\xbb\xbf{\"a\": 1}\n", "b: 2\n"}},
        SplitCase{"bracket later is not JSON", "a: 1\n[b]\n---\nc", {"a: 1\n[b]\n", "c"}}),
    [](const testing::TestParamInfo<SplitCase>& param_info) {
      std::string name;
      for (const char* p = param_info.param.name; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

// The documents are the input's own bytes, not copies of them.
TEST(SplitYAML, DocumentsAreViewsIntoTheInput) {
  const std::string input = "a: 1\n---\nb: 2\r\n...\nc: 3";
  Docs docs = SplitYAML(input);
  ASSERT_EQ(docs, (Docs{"a: 1\n", "b: 2\r\n", "c: 3"}));
  EXPECT_EQ(docs[0].data(), input.data());
  EXPECT_EQ(docs[1].data(), input.data() + 9);
  EXPECT_EQ(docs[2].data(), input.data() + input.size() - 4);
}

}  // namespace
}  // namespace policyload
