// The cursor over a document's events: how it types scalars and keys, and
// what it leaves to the document's value by failing.
#include "yaml/cursor.h"

#include <gtest/gtest.h>

#include <string>

#include "common/json_write.h"
#include "yaml/yaml.h"

namespace yaml {
namespace {

namespace json = common::json;

// Each scalar is set as the value of key "k", so the cursor types it when NextKey arrives at it. A
// taken case must give the listed kind and text, as "0x1F" gives kNumber with text "31". The
// others must make the cursor fail: arrive fails outright on the anchored "&a word" and on the
// alias "*a".
TEST(EventCursor, TypesScalarsAsTheValueDoes) {
  struct ScalarCase {
    const char* doc;
    bool taken;
    json::Kind kind;
    const char* text;
  };
  const ScalarCase cases[] = {
      {"name", true, json::Kind::kString, "name"},
      {"'y'", true, json::Kind::kString, "y"},
      {"\"123\"", true, json::Kind::kString, "123"},
      {"2001-12-14", true, json::Kind::kString, "2001-12-14"},
      {"!!str 12", true, json::Kind::kString, "12"},
      {"yes", true, json::Kind::kBool, ""},
      {"0x1F", true, json::Kind::kNumber, "31"},
      {"1e3", true, json::Kind::kNumber, "1000"},
      {"", true, json::Kind::kNull, ""},
      {".inf", false, json::Kind::kNull, ""},
      {"<<", false, json::Kind::kNull, ""},
      {"&a word", false, json::Kind::kNull, ""},
      {"*a", false, json::Kind::kNull, ""},
  };
  for (const ScalarCase& c : cases) {
    SCOPED_TRACE(c.doc);
    const std::string doc = std::string("k: ") + c.doc;
    EventCursor cur(doc);
    ASSERT_TRUE(cur.Start());
    ASSERT_EQ(cur.Current(), json::Kind::kObject);
    cur.Enter();
    std::string_view key;
    // NextKey returns false whenever arriving at the value fails, so its result is the case's
    // `taken` and Failed is the opposite.
    EXPECT_EQ(cur.NextKey(&key), c.taken);
    EXPECT_EQ(cur.Failed(), !c.taken);
    if (!c.taken) continue;
    EXPECT_EQ(key, "k");
    EXPECT_EQ(cur.Current(), c.kind);
    // A boolean's value is read through Boolean, not Text, and the table leaves its text empty, so
    // text is compared only for the other kinds.
    if (c.kind != json::Kind::kBool) {
      EXPECT_EQ(cur.Text(), c.text);
    }
  }
}

// Skip walks the whole value through State::skip and Finish then demands the document's end. The
// repeated "a" in the first case still skips, since skip never tracks members. The others fail on
// an anchored value, a non-text key ("{true: 1}" is a boolean key, "? [a]" a sequence one), an
// untyped float, a parser error, or 600 brackets passing kStreamDepth.
TEST(EventCursor, FailsWhereTheValueMustJudge) {
  struct SkipCase {
    std::string doc;
    bool skipped;
  };
  const SkipCase cases[] = {
      {"{a: [1, {b: c}], d: x, a: y}", true},
      {"{a: &x 1, b: *x}", false},
      {"{<<: {a: 1}}", false},
      {"{a: !!str 1}", true},
      {"{? [a]: 1}", false},
      {"{true: 1}", false},
      {"{a: .nan}", false},
      {"{a: [b}", false},
      {std::string(600, '[') + std::string(600, ']'), false},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.doc.substr(0, 40));
    EventCursor cur(c.doc);
    // A failed Start leaves nothing to skip, so the case reads as not skipped without calling Skip
    // or Finish.
    const bool skipped = [&] {
      if (!cur.Start()) return false;
      cur.Skip();
      return cur.Finish();
    }();
    EXPECT_EQ(skipped, c.skipped);
  }
}

// The first member's value is a mapping, so Take feeds its events to a TreeBuilder until the
// builder has a root. The second member's scalar carries the anchor "&n", and arrive fails on any
// anchored scalar, so NextKey returns false.
TEST(EventCursor, TakesAValueWholeThroughTheTreeBuilder) {
  EventCursor cur("{a: {b: [1, x], b: 2}, c: &n 1}");
  ASSERT_TRUE(cur.Start());
  cur.Enter();
  std::string_view key;
  ASSERT_TRUE(cur.NextKey(&key));
  json::Value v;
  ASSERT_TRUE(cur.Take(&v));
  // A repeated key keeps the later value in the place of the first.
  EXPECT_EQ(json::Compact(v), "{\"b\":2}");
  // An anchored value charges the file's alias budget: the tree's to read.
  EXPECT_FALSE(cur.NextKey(&key));
  EXPECT_TRUE(cur.Failed());
}

// A scalar taken is the value the document's tree holds in its place, with
// nothing left over from the scalar before it.
TEST(EventCursor, TakesScalarsAsTheTreeHoldsThem) {
  // The kinds alternate so that Take's fresh Value is tested against stale state. After "yes",
  // State::boolean stays true, yet "'quoted'" must come out with boolean false, because Take sets
  // it only for kBool.
  const char* docs[] = {
      "[yes, 'quoted', 1.5, no, plainword, 0x1F, !!str 12, ~, '', 1e3, -0, 2001-12-14, !!float 2]",
      "{a: on, b: c, d: 10.0, e: \"word\", f: null}",
  };
  for (const char* doc : docs) {
    SCOPED_TRACE(doc);
    common::Result<json::Value> tree = ParseValue(doc);
    ASSERT_TRUE(tree.ok()) << tree.err.Message();
    EventCursor cur(doc);
    ASSERT_TRUE(cur.Start());
    const bool array = cur.Current() == json::Kind::kArray;
    cur.Enter();
    std::size_t i = 0;
    std::string_view key;
    // Items and members come in the tree's order; at() throws if the cursor yields more than the
    // tree holds.
    while (array ? cur.NextItem() : cur.NextKey(&key)) {
      const json::Value& want = array ? tree.value.items.at(i) : tree.value.members.at(i).second;
      json::Value got;
      ASSERT_TRUE(cur.Take(&got));
      EXPECT_EQ(got, want) << "item " << i << ": " << json::Compact(got) << " against " << json::Compact(want);
      ++i;
    }
    EXPECT_FALSE(cur.Failed());
    // Equal counts show that the cursor did not stop early without failing.
    EXPECT_EQ(i, array ? tree.value.items.size() : tree.value.members.size());
  }
}

// A comment-only text gives stream start then stream end. Start marks the cursor empty with kind
// null, and Finish then returns true without reading further.
TEST(EventCursor, NoDocumentReadsAsNull) {
  EventCursor cur("# only a comment\n");
  ASSERT_TRUE(cur.Start());
  EXPECT_EQ(cur.Current(), json::Kind::kNull);
  EXPECT_TRUE(cur.Finish());
}

}  // namespace
}  // namespace yaml
