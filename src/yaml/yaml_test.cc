#include "yaml/yaml.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/json.h"
#include "yaml/convert_test_support.h"

namespace yaml {
namespace {

using testing::HasSubstr;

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

// Small mappings find repeated keys by comparing them, larger ones through
// an index: both give the later value at the place of the first, and tell
// keys apart by type and value (1 and 0x1 are one key, -0.0 and 0.0 are not).
TEST(Structure, RepeatedKeysInSmallAndLargeMappings) {
  const std::string repeats = "a: 1\n1: x\n1.0: y\n0x1: z\n-0.0: m\n0.0: o\n.nan: p\n.nan: q\ntrue: t\non: u\na: 2\n1.00: w\n";
  // The integer key 1 and the float key 1.0 stay two entries of the tree
  // whose key texts then coincide: the JSON keeps the later value.
  const std::string json = "{\"a\":2,\"1\":\"w\",\"-0\":\"m\",\"0\":\"o\",\".nan\":\"q\",\"true\":\"u\"";
  EXPECT_EQ(convert(repeats), json + "}");
  std::string padded = repeats;
  std::string paddedJSON = json;
  for (int i = 0; i < 20; ++i) {
    padded += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    paddedJSON += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
  }
  EXPECT_EQ(convert(padded), paddedJSON + "}");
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
// Hostile input ends in an error without exhausting memory; how long it
// takes is measured by the benchmarks.

TEST(Hostile, DeepNestingFails) {
  // Refused at the first level too many, whatever follows.
  EXPECT_EQ(convert(std::string(1'000'000, '[')), "ERROR: yaml: line 1: nesting deeper than 1000 levels");
  EXPECT_EQ(convert("a: " + std::string(100'000, '{') + "\n"), "ERROR: yaml: line 1: nesting deeper than 1000 levels");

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
  EXPECT_THAT(convert(text), HasSubstr("too large after expanding aliases"));
  // The work is bounded by the budget, not by what the text asks for.
  ExpansionBudget budget;
  ASSERT_FALSE(Parse(text, &budget).ok());
  EXPECT_LE(budget.used, kMaxAliasExpansion);
}

// Nine levels of nine references, the references being lists, mappings, or
// mappings that merge the level below.
TEST(Hostile, AliasBombsOfListsMappingsAndMergeKeysFail) {
  for (const char* level : {"[@, @]", "{a: @, b: @}", "{<<: @, x: 1}"}) {
    const std::string text = AliasBomb(level);
    ExpansionBudget budget;
    common::Result<Node> r = Parse(text, &budget);
    ASSERT_FALSE(r.ok()) << level;
    EXPECT_EQ(r.err.Message(), "yaml: line 5: document is too large after expanding aliases") << level;
    EXPECT_LE(budget.used, kMaxAliasExpansion) << level;
  }
}

// A budget carried from document to document: what one document spent is
// gone for the next.
TEST(Hostile, TheBudgetIsSharedByTheDocumentsOfAFile) {
  std::string doc = "big: &a " + std::string(1 << 20, 'x') + "\nrefs: [";
  for (int i = 0; i < 17; ++i) doc += "*a, ";
  doc += "*a]\n";
  ExpansionBudget budget;
  ASSERT_TRUE(Parse(doc, &budget).ok());
  EXPECT_GT(budget.used, kMaxAliasExpansion / 2);
  common::Result<Node> second = Parse(doc, &budget);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.err.Message(), "yaml: line 2: document is too large after expanding aliases");
  // Each call of the plain form has a budget of its own.
  EXPECT_TRUE(Parse(doc).ok());
  EXPECT_TRUE(Parse(doc).ok());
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
// ParseValue builds the value without the tree where it can; its result,
// its error and what it charges to the budget must be the tree's.

// Whether two values are the same, float marks included.
bool sameValue(const common::json::Value& a, const common::json::Value& b) {
  if (a.kind != b.kind || a.boolean != b.boolean || a.text != b.text || a.source_float != b.source_float ||
      a.items.size() != b.items.size() || a.members.size() != b.members.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    if (!sameValue(a.items[i], b.items[i])) return false;
  }
  for (std::size_t i = 0; i < a.members.size(); ++i) {
    if (a.members[i].first != b.members[i].first || !sameValue(a.members[i].second, b.members[i].second)) {
      return false;
    }
  }
  return true;
}

TEST(ParseValue, MatchesTheTreeAndItsConversion) {
  std::string many_keys;  // a large mapping with repeated keys
  for (int i = 0; i < 40; ++i) many_keys += "k" + std::to_string(i % 23) + ": " + std::to_string(i) + "\n";
  const std::vector<std::string> docs = {
      "",
      "# only a comment\n",
      "a: 1\nb: 1.5\nc: 1e6\nd: yes\ne: ~\nf: '1e6'\ng: !!float 3\nh: !!binary aGk=\n",
      "a: 1\nb: 2\na: 3\nb: 4\n",
      many_keys,
      "a: &x {b: 1, c: [1, 2]}\nd: *x\ne: &y text\nf: [*y, *x]\n",
      // Shapes only the tree resolves: merge keys, keys that are not text,
      // floats JSON cannot hold, mappings and aliases as keys.
      "base: &b {x: 1, z: 2}\nd:\n  <<: *b\n  z: 3\n",
      "1: a\n\"1\": b\n",
      "a: .inf\n",
      "a: .inf\na: 1\n",
      "a: {~: 1}\na: 2\n",
      "? [a]\n: 1\n",
      "- &k key\n- {*k : v}\n",
      "- {<<: [1]}\n",
      // Errors of the events, met before or after a shape of the tree.
      "a: [1\n",
      "a: *nope\n",
      "1: a\nb: *nope\n",
      "a: !!int x\n",
      "&a [*a]\n",
  };
  for (const std::string& doc : docs) {
    ExpansionBudget tree_budget;
    common::Result<Node> tree = Parse(doc, &tree_budget);
    common::Result<common::json::Value> want =
        tree.ok() ? NodeToValue(tree.value) : common::Result<common::json::Value>(tree.err);
    ExpansionBudget budget;
    common::Result<common::json::Value> got = ParseValue(doc, &budget);
    ASSERT_EQ(got.ok(), want.ok()) << doc;
    if (!want.ok()) {
      EXPECT_EQ(got.err.Message(), want.err.Message()) << doc;
    } else {
      EXPECT_TRUE(sameValue(got.value, want.value)) << doc;
    }
    EXPECT_EQ(budget.used, tree_budget.used) << doc;
  }
}

// The documents of a file spend one budget alike, whichever way each is
// built: a document that needs the tree is charged once, not twice.
TEST(ParseValue, ChargesTheBudgetOnceWhenTheTreeIsNeeded) {
  std::string doc = "m: &m {<<: {k: 1}}\nbig: &a " + std::string(1 << 20, 'x') + "\nrefs: [";
  for (int i = 0; i < 17; ++i) doc += "*a, ";
  doc += "*a]\n";
  ExpansionBudget budget;
  ASSERT_TRUE(ParseValue(doc, &budget).ok());
  ExpansionBudget tree_budget;
  ASSERT_TRUE(Parse(doc, &tree_budget).ok());
  EXPECT_EQ(budget.used, tree_budget.used);
  common::Result<common::json::Value> second = ParseValue(doc, &budget);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.err.Message(), "yaml: line 3: document is too large after expanding aliases");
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
