#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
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
const std::vector<SplitCase> kSplitCases = {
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
    SplitCase{"bracket later is not JSON", "a: 1\n[b]\n---\nc", {"a: 1\n[b]\n", "c"}}};

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitYAMLTest, testing::ValuesIn(kSplitCases),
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

// A file handed on in pieces of at most `piece` bytes, failing with `fault`
// (when set) once `failAt` bytes were handed on; `given` counts them.
struct PieceSource {
  std::string text;
  std::size_t piece = 1;
  std::size_t given = 0;
  std::size_t failAt = std::string::npos;
  common::Error fault;

  ReadBlock Reader() {
    return [this](std::span<char> room) -> common::Result<std::size_t> {
      if (given >= failAt && fault) return fault;
      std::size_t n = std::min({room.size(), piece, text.size() - given, failAt - given});
      std::memcpy(room.data(), text.data() + given, n);
      given += n;
      return n;
    };
  }
};

std::vector<std::string> streamed(Documents& docs) {
  std::vector<std::string> out;
  while (std::optional<std::string_view> doc = docs.Next()) out.emplace_back(*doc);
  return out;
}

std::vector<std::string> whole(std::string_view input) {
  std::vector<std::string> out;
  for (std::string_view doc : SplitYAML(input)) out.emplace_back(doc);
  return out;
}

// Cutting a file read in pieces gives SplitYAML's documents for every size
// of piece and of reading block, so for every place where a piece ends: in
// a marker, a line ending, a character of several bytes.
void expectStreamedAsWhole(const std::string& input, const std::string& name) {
  const std::vector<std::string> want = whole(input);
  for (std::size_t size = 1; size <= input.size() + 1; ++size) {
    PieceSource source{input, size};
    Documents docs(source.Reader(), size);
    ASSERT_EQ(streamed(docs), want) << name << ", pieces of " << size;
    EXPECT_FALSE(docs.Err()) << name;
    EXPECT_EQ(source.given, input.size()) << name;
    // A block larger than the pieces: several reads fill one block.
    PieceSource small{input, size};
    Documents large(small.Reader(), 2 * size + 3);
    ASSERT_EQ(streamed(large), want) << name << ", pieces of " << size << " in larger blocks";
    // The length known beforehand, so that the buffer is never grown.
    PieceSource known{input, size};
    Documents sized(known.Reader(), size, input.size());
    ASSERT_EQ(streamed(sized), want) << name << ", pieces of " << size << " of a known length";
  }
}

TEST(StreamedDocuments, StreamedAsSplitOnTheSplitCases) {
  for (const SplitCase& c : kSplitCases) expectStreamedAsWhole(c.input, c.name);
}

TEST(StreamedDocuments, StreamedAsSplitOnGeneratedFiles) {
  // Lines that end documents, lines that almost do, and contents that are
  // dropped or kept, joined in pseudo-random orders.
  const std::vector<std::string> lines = {
      "a: 1\n",  "---\n",    "...\n",     "--- # c\r\n", "b: 2\r\n", "# only a comment\n",
      "  \n",    "\xc2\xa0\n", "---\t\n",    "----\n",     "... x\n",  "  ---\n",
      "null\n",  "--- !!map\n", "\xe3\x80\x80", "{\"a\": 1}\n", "[b]\n",    "x",
  };
  std::uint32_t state = 12345;
  auto next = [&state](std::uint32_t bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % bound;
  };
  for (int n = 0; n < 300; ++n) {
    std::string input;
    const std::uint32_t count = next(9);
    for (std::uint32_t i = 0; i < count; ++i) input += lines[next(static_cast<std::uint32_t>(lines.size()))];
    expectStreamedAsWhole(input, "generated file " + std::to_string(n) + ": " + input);
  }
}

TEST(StreamedDocuments, StreamedAsSplitOnLargeDocuments) {
  // A document far larger than a block, between small ones; white space of
  // several bytes a character before JSON, longer than a block.
  std::string big;
  for (int i = 0; i < 2000; ++i) big += "key" + std::to_string(i) + ": value\r\n";
  const std::vector<std::string> inputs = {
      "a: 1\n---\n" + big + "...\nb: 2",
      big + "---\n" + big,
      std::string(300, ' ') + "\xe3\x80\x80\xc2\xa0\xc2\x85" + std::string(300, '\n') + "{\"a\": [1]}\n---\n\t",
      std::string(300, ' ') + "\xe3\x80\x80\n" + big,
  };
  for (const std::string& input : inputs) {
    for (std::size_t block : {1, 7, 64, 4096}) {
      PieceSource source{input, block};
      Documents docs(source.Reader(), block);
      EXPECT_EQ(streamed(docs), whole(input)) << "blocks of " << block;
    }
  }
}

// What the first character that is not white space shows, read from pieces
// cut inside a character of several bytes.
TEST(StreamedDocuments, LookTellsTheShapeOfTheFile) {
  using Shape = Documents::Shape;
  const struct {
    std::string input;
    Shape want;
  } cases[] = {
      {"", Shape::kEmpty},
      {" \n\t\xe3\x80\x80\xc2\xa0\n", Shape::kEmpty},
      {"\xe3\x80\x80{\"a\": 1}", Shape::kJSON},
      {"\xc2\x85\n[1]", Shape::kJSON},
      {"\xc2\xa0" "a: 1\n", Shape::kDocuments},
      {"\xef\xbb\xbf{}", Shape::kDocuments},
      {"\xe3\x80", Shape::kDocuments},  // cut short: not white space
      {"---\n{}", Shape::kDocuments},
  };
  for (const auto& c : cases) {
    for (std::size_t piece = 1; piece <= c.input.size() + 1; ++piece) {
      PieceSource source{c.input, piece};
      Documents docs(source.Reader(), piece);
      EXPECT_EQ(docs.Look(), c.want) << c.input << ", pieces of " << piece;
    }
    EXPECT_EQ(Documents(c.input).Look(), c.want) << c.input;
  }
}

// Only the documents not yet handed on are held: the file is read as far as
// the next document needs, and a read error ends the documents, is kept,
// and is found by Drain past a document where the reading stopped.
TEST(StreamedDocuments, ReadsAsFarAsNeededAndKeepsTheReadError) {
  std::string input;
  for (int i = 0; i < 100; ++i) input += "doc: " + std::to_string(i) + "\n---\n";

  PieceSource source{input, 64};
  Documents docs(source.Reader(), 64);
  ASSERT_EQ(docs.Next(), std::optional<std::string_view>("doc: 0\n"));
  EXPECT_LE(source.given, 128u);
  EXPECT_FALSE(docs.Drain());
  EXPECT_EQ(source.given, input.size());
  EXPECT_EQ(docs.Next(), std::nullopt);

  const common::Error fault = common::Error::New("read agent.yaml: input/output error");
  PieceSource failing{input, 64, 0, 200, fault};
  Documents cut(failing.Reader(), 64);
  std::vector<std::string> before = streamed(cut);
  EXPECT_FALSE(before.empty());
  EXPECT_LT(before.size(), 100u);
  EXPECT_TRUE(cut.Err().Is(fault));
  EXPECT_TRUE(cut.Drain().Is(fault));

  // Stopped after the first document, the error lies ahead: Drain finds it.
  PieceSource later{input, 64, 0, input.size() - 10, fault};
  Documents stopped(later.Reader(), 64);
  ASSERT_TRUE(stopped.Next().has_value());
  EXPECT_FALSE(stopped.Err());
  EXPECT_TRUE(stopped.Drain().Is(fault));

  // An error before the first character is known leaves no shape.
  PieceSource early{"  " + input, 1, 0, 1, fault};
  Documents none(early.Reader(), 1);
  EXPECT_EQ(none.Look(), Documents::Shape::kEmpty);
  EXPECT_TRUE(none.Err().Is(fault));
  EXPECT_EQ(none.Next(), std::nullopt);
}

}  // namespace
}  // namespace policyload
