// The event pull of the direct reading: which scalars it takes as text, and
// what passing over a value leaves to the general path.
#include "yaml/records.h"

#include <gtest/gtest.h>

#include <string>

namespace yaml {
namespace {

// Pulls the events of `text` up to its first scalar.
bool toFirstScalar(EventPull& p) {
  // Next passes over the stream start, document start and any collection start before reaching the
  // first scalar.
  while (p.Next()) {
    if (p.Type() == YAML_SCALAR_EVENT) return true;
  }
  return false;
}

TEST(EventPull, TakesAsTextWhatTheValueHoldsAsText) {
  struct TextCase {
    const char* doc;
    bool text;
    const char* want;
  };
  // Quoted scalars and plain words such as an image name or a date stay text; plain words typed as
  // bool, integer or null, the merge key, and scalars with a tag or anchor are declined.
  const TextCase cases[] = {
      {"name", true, "name"},          {"'y'", true, "y"},
      {"\"123\"", true, "123"},        {"registry.example/a:1", true, "registry.example/a:1"},
      {"y", false, ""},                {"NO", false, ""},
      {"12", false, ""},               {"~", false, ""},
      {"<<", false, ""},               {"!!str x", false, ""},
      {"&a word", false, ""},          {"2001-12-14", true, "2001-12-14"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.doc);
    EventPull p(c.doc);
    ASSERT_TRUE(toFirstScalar(p));
    std::string_view text;
    ASSERT_EQ(p.Text(&text), c.text);
    if (c.text) {
      EXPECT_EQ(text, c.want);
    }
  }
}

TEST(EventPull, ScalarTypesAsTheValueDoes) {
  struct ScalarCase {
    const char* doc;
    bool taken;
    common::json::Kind kind;
    const char* text;
  };
  const ScalarCase cases[] = {
      {"yes", true, common::json::Kind::kBool, ""},
      {"0x1F", true, common::json::Kind::kNumber, "31"},
      {"1e3", true, common::json::Kind::kNumber, "1000"},
      {"", true, common::json::Kind::kNull, ""},
      {".inf", false, common::json::Kind::kNull, ""},
      {"<<", false, common::json::Kind::kNull, ""},
  };
  for (const ScalarCase& c : cases) {
    SCOPED_TRACE(c.doc);
    // The scalar is a mapping value, so the first scalar is the key and Next moves to the value;
    // an empty value reads as null.
    const std::string doc = std::string("k: ") + c.doc;
    EventPull p(doc);
    ASSERT_TRUE(toFirstScalar(p) && p.Next());
    common::json::Value v;
    ASSERT_EQ(p.Scalar(&v), c.taken);
    if (!c.taken) continue;
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.text, c.text);
  }
}

TEST(EventPull, SkipLeavesWhatTheGeneralPathJudges) {
  struct SkipCase {
    std::string doc;
    bool skipped;
  };
  // A plain nested value is skipped; an anchor with its alias, a merge key, a tag, a key that is a
  // collection or true, NaN, malformed flow and 600 levels of nesting all decline.
  const SkipCase cases[] = {
      {"{a: [1, {b: c}], d: x}", true},
      {"{a: &x 1, b: *x}", false},
      {"{<<: {a: 1}}", false},
      {"{a: !!str 1}", false},
      {"{? [a]: 1}", false},
      {"{true: 1}", false},
      {"{a: .nan}", false},
      {"{a: [b}", false},
      {std::string(600, '[') + std::string(600, ']'), false},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.doc.substr(0, 40));
    EventPull p(c.doc);
    ASSERT_TRUE(p.Next() && p.Next() && p.Next());  // the stream, the document, the value
    const bool skipped = p.Skip();
    EXPECT_EQ(skipped, c.skipped);
    if (skipped) {
      // After a skip the current event is the value's last, so the next event is the document's
      // end.
      EXPECT_TRUE(p.Next() && p.Type() == YAML_DOCUMENT_END_EVENT);
    }
  }
}

}  // namespace
}  // namespace yaml
