#include "common/plain_object.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/json_write.h"

namespace common::json {
namespace {

// Builds the tree of what it is handed, taking every string as `take` says;
// it refuses pieces that are not plain, as a caller taking pieces must.
class TreeHandler final : public PlainObjectHandler {
 public:
  explicit TreeHandler(Take take) : take_(take) { open_.push_back(&root_); }

  Take BeginString(std::string_view key, std::size_t room) override {
    rooms.push_back(room);
    current_ = &add(key, Value::String(""));
    return take_;
  }
  bool Piece(std::string_view run) override {
    for (char ch : run) {
      if (ch < 0x20 || ch > 0x7E || ch == '\\') return false;
    }
    current_->text += run;
    return true;
  }
  bool EndString(std::string_view text) override {
    current_->text += text;
    return true;
  }
  void Null(std::string_view key) override { add(key, Value()); }
  bool BeginObject(std::string_view key) override {
    open_.push_back(&add(key, Value::Object()));
    return true;
  }
  void EndObject() override { open_.pop_back(); }

  std::string Text() const { return Compact(root_); }
  std::vector<std::size_t> rooms;  // as each string began

 private:
  Value& add(std::string_view key, Value v) {
    open_.back()->members.push_back({std::string(key), std::move(v)});
    return open_.back()->members.back().second;
  }

  Take take_;
  Value root_ = Value::Object();
  std::vector<Value*> open_;
  Value* current_ = nullptr;
};

// The compact text of what the reader makes of `text` cut at `cuts`
// (ascending offsets); nothing when it declines.
std::optional<std::string> readCut(std::string_view text, const std::vector<std::size_t>& cuts,
                                   Take take = Take::kPieces) {
  TreeHandler h(take);
  PlainObjectReader reader(&h, text.size());
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    if (!reader.Feed(text.substr(at, cut - at))) return std::nullopt;
    at = cut;
  }
  if (!reader.Feed(text.substr(at)) || !reader.Finish()) return std::nullopt;
  return h.Text();
}

// Every way of cutting `text` once, and cutting it at every byte.
std::vector<std::vector<std::size_t>> allCuts(std::string_view text) {
  std::vector<std::vector<std::size_t>> splits = {{}};
  for (std::size_t cut = 0; cut <= text.size(); ++cut) splits.push_back({cut});
  std::vector<std::size_t> bytewise;
  for (std::size_t cut = 1; cut < text.size(); ++cut) bytewise.push_back(cut);
  splits.push_back(bytewise);
  return splits;
}

// What the reader accepts, in any pieces, it reads as the general reader
// does; the rest (whether the general reader takes it or not) it declines.
TEST(PlainObjectReader, AgreesWithTheGeneralReaderInAnyPieces) {
  struct Case {
    std::string name, text;
    bool plain;
  } cases[] = {
      {"empty object", "{}", true},
      {"strings and nulls", R"({"a":"x y","b":null,"c":""})", true},
      {"white space everywhere", " \t\r\n{ \"a\" :\n\"1\" , \"b\"\t:null }\r\n ", true},
      {"duplicate keys kept in order", R"({"a":"1","b":"2","a":null})", true},
      {"nested objects", R"({"a":{},"b":{"c":"d","e":{"f":null}},"g":"h"})", true},
      {"bad escape in a string", R"({"a":"\u-not-an-escape"})", false},
      {"characters of JSON inside strings", R"({"{,}:[]":"{/,:} ]["})", true},
      {"empty key", R"({"":"v"})", true},
      // Declined: JSON the general reader takes, but not plain.
      {"number", R"({"a":1})", false},
      {"true", R"({"a":true})", false},
      {"array", R"({"a":[]})", false},
      {"escape in a string", R"({"a":"x\"y"})", false},
      {"escape in a key", R"({"a\n":"x"})", false},
      {"non-ASCII in a string", "{\"a\":\"\xc3\xb6\"}", false},
      {"tab in a string", "{\"a\":\"\t\"}", false},
      {"top-level array", "[]", false},
      {"top-level null", "null", false},
      {"top-level string", R"("x")", false},
      // Declined: not JSON.
      {"empty text", "", false},
      {"only white space", " \n", false},
      {"truncated in a key", R"({"a)", false},
      {"truncated in a string", R"({"a":"xy)", false},
      {"truncated after a member", R"({"a":"x")", false},
      {"truncated in a nested object", R"({"a":{"b":null})", false},
      {"text after the object", "{}{}", false},
      {"NUL after the object", std::string("{}\0", 3), false},
      {"comma before the end", R"({"a":"x",})", false},
      {"missing colon", R"({"a" "x"})", false},
      {"missing comma", R"({"a":"x" "b":"y"})", false},
      {"misspelt null", R"({"a":nul})", false},
      {"key without quotes", R"({a:"x"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value v;
    const bool json = !Parse(c.text, Trailing::kWhiteSpaceOnly, &v);
    if (c.plain) {
      ASSERT_TRUE(json) << "the general reader refuses a plain form";
    }
    for (const auto& cuts : allCuts(c.text)) {
      SCOPED_TRACE(::testing::PrintToString(cuts));
      const std::optional<std::string> got = readCut(c.text, cuts);
      ASSERT_EQ(got.has_value(), c.plain);
      if (got) {
        EXPECT_EQ(*got, Compact(v));
      }
      // Skipping or gathering the strings accepts the same texts.
      EXPECT_EQ(readCut(c.text, cuts, Take::kSkip).has_value(), c.plain);
      EXPECT_EQ(readCut(c.text, cuts, Take::kText).has_value(), c.plain);
    }
  }
}

// The handler declines what it does not take; a gathered text has a bound
// and is plain like a skipped one; a long key is handed on cut short.
TEST(PlainObjectReader, HandlerDeclinesAndBounds) {
  struct Declining final : PlainObjectHandler {
    Take take = Take::kPieces;
    bool piece = true, end = true, object = true;
    std::string key;
    Take BeginString(std::string_view k, std::size_t) override {
      key = k;
      return take;
    }
    bool Piece(std::string_view) override { return piece; }
    bool EndString(std::string_view) override { return end; }
    void Null(std::string_view k) override { key = k; }
    bool BeginObject(std::string_view) override { return object; }
    void EndObject() override {}
  };
  const std::string longest(PlainObjectReader::kLongestText, 'x');
  struct Case {
    std::string name;
    Take take;
    bool piece, end, object;
    std::string text;
    bool accepted;
  } cases[] = {
      {"string declined", Take::kDecline, true, true, true, R"({"a":"x"})", false},
      {"piece refused", Take::kPieces, false, true, true, R"({"a":"x"})", false},
      {"an empty string hands no piece", Take::kPieces, false, true, true, R"({"a":""})", true},
      {"end refused", Take::kPieces, true, false, true, R"({"a":""})", false},
      {"object refused", Take::kPieces, true, true, false, R"({"a":{}})", false},
      {"longest text", Take::kText, true, true, true, "{\"a\":\"" + longest + "\"}", true},
      {"text too long", Take::kText, true, true, true, "{\"a\":\"" + longest + "x\"}", false},
      {"pieces are the handler's to refuse", Take::kPieces, true, true, true, "{\"a\":\"\x01\"}", true},
      {"skipped text must be plain", Take::kSkip, true, true, true, "{\"a\":\"\x01\"}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Declining h;
    h.take = c.take;
    h.piece = c.piece;
    h.end = c.end;
    h.object = c.object;
    PlainObjectReader reader(&h);
    EXPECT_EQ(reader.Feed(c.text) && reader.Finish(), c.accepted);
  }

  Declining h;
  PlainObjectReader reader(&h);
  const std::string key(200, 'k');
  ASSERT_TRUE(reader.Feed("{\"" + key + "\":null}"));
  EXPECT_EQ(h.key, key.substr(0, PlainObjectReader::kLongestKey + 1));
}

// A string's room: its length when it ends in the piece, else the rest of
// the text by the size hint, or 0 without one.
TEST(PlainObjectReader, RoomOfAString) {
  const std::string text = R"({"a":"0123456789","b":"01234567890123456789"})";
  TreeHandler h(Take::kPieces);
  PlainObjectReader reader(&h, text.size());
  const std::size_t cut = text.find("0123456789\"}");  // inside b's content
  ASSERT_TRUE(reader.Feed(text.substr(0, cut)));
  ASSERT_TRUE(reader.Feed(text.substr(cut)));
  ASSERT_TRUE(reader.Finish());
  const std::size_t bStart = text.find("\"0123456789012") + 1;
  EXPECT_EQ(h.rooms, (std::vector<std::size_t>{10, text.size() - bStart}));

  TreeHandler unknown(Take::kPieces);
  PlainObjectReader noHint(&unknown);
  ASSERT_TRUE(noHint.Feed(R"({"a":"01)"));
  EXPECT_EQ(unknown.rooms, std::vector<std::size_t>{0});
}

}  // namespace
}  // namespace common::json
