/*
 * Tests the JSON layer end to end: Parse builds a Value tree that keeps member order, duplicate
 * keys and number literals as written, and ParseInPlace, ReadEvents and TextCursor must agree with
 * it message for message. ReadText and Decoder fill records that describe their members through a
 * static Fields(s, v) visitor, and WriteText, AppendString and Compact write them back. An Error
 * converts to true when something failed, which is why a successful parse is asserted with
 * ASSERT_FALSE. Many tests compare the Compact or WriteText output of two readings instead of
 * walking the values.
 */
#include "common/json.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/flat_map.h"
#include "common/fs.h"
#include "common/json_decode.h"
#include "common/json_text_cursor.h"
#include "common/json_write.h"
#include "support/env.h"

namespace common::json {
namespace {

TEST(JsonParse, KeepsMemberOrderDuplicatesAndNumberLiterals) {
  Value v;
  // Both "b" members are kept, in order, and each number keeps its literal text, so Compact gives
  // back the input byte for byte.
  ASSERT_FALSE(Parse(R"({"b":1.50,"a":[true,null,"x"],"b":-0e3})", Trailing::kWhiteSpaceOnly, &v));
  ASSERT_TRUE(v.IsObject());
  ASSERT_EQ(v.members.size(), 3u);
  EXPECT_EQ(v.members[0].first, "b");
  EXPECT_EQ(v.members[0].second.text, "1.50");
  EXPECT_EQ(v.members[2].second.text, "-0e3");
  EXPECT_EQ(v.members[1].second.items.size(), 3u);
  EXPECT_EQ(Compact(v), R"({"b":1.50,"a":[true,null,"x"],"b":-0e3})");
}

TEST(JsonParse, TrailingTextRules) {
  Value v;
  // kWhiteSpaceOnly allows spaces, newlines and tabs after the value but refuses any other
  // character, including a second value.
  EXPECT_FALSE(Parse("{} \n\t", Trailing::kWhiteSpaceOnly, &v));
  EXPECT_TRUE(Parse("{} x", Trailing::kWhiteSpaceOnly, &v));
  EXPECT_TRUE(Parse("{}{}", Trailing::kWhiteSpaceOnly, &v));
  // kIgnore stops after the first complete value, and the tree still holds it, as the next check
  // shows.
  EXPECT_FALSE(Parse(R"({"a":1} trailing garbage {)", Trailing::kIgnore, &v));
  EXPECT_EQ(v.members[0].first, "a");
  // The column of an early end is one past the last character read: two spaces end at column 3,
  // and the five characters of {"a": end at column 6.
  EXPECT_EQ(Parse("", Trailing::kIgnore, &v).Message(),
            "json: line 1, column 1: the text ends before the JSON value is complete");
  EXPECT_EQ(Parse("  ", Trailing::kWhiteSpaceOnly, &v).Message(),
            "json: line 1, column 3: the text ends before the JSON value is complete");
  EXPECT_EQ(Parse(R"({"a":)", Trailing::kWhiteSpaceOnly, &v).Message(),
            "json: line 1, column 6: the text ends before the JSON value is complete");
}

// Each fault names its line and column (columns in characters), the
// character found and what was expected in its place.
TEST(JsonParse, SyntaxErrorsNameThePositionCharacterAndContext) {
  struct Case {
    const char* in;
    const char* err;
  } cases[] = {
      {"kind: 5", "json: line 1, column 1: unexpected character 'k' where a value should begin"},
      {R"({"a" 1})", "json: line 1, column 6: unexpected character '1' after an object key (want ':')"},
      {R"({"a":1,})", "json: line 1, column 8: unexpected character '}' where an object key should begin"},
      {R"({"a":1 "b":2})",
       "json: line 1, column 8: unexpected character '\"' after an object member (want ',' or '}')"},
      {"[1 2]", "json: line 1, column 4: unexpected character '2' after an array element (want ',' or ']')"},
      {R"("ab\q")", "json: line 1, column 5: unexpected character 'q' after a backslash in a string"},
      {R"("\u12g4")", "json: line 1, column 6: unexpected character 'g' in a \\u escape (want 4 hexadecimal digits)"},
      {"[1.x]", "json: line 1, column 4: unexpected character 'x' after the decimal point of a number"},
      {"{} x", "json: line 1, column 4: unexpected character 'x' after the JSON value"},
      {"{\n  \"a\": 1,\n  \"b\" 2\n}",
       "json: line 3, column 7: unexpected character '2' after an object key (want ':')"},
      {"[\"\u00e9\\n\u20ac\", x]", "json: line 1, column 10: unexpected character 'x' where a value should begin"},
      {"{}\r\n\r\n  }", "json: line 3, column 3: unexpected character '}' after the JSON value"},
  };
  for (const auto& c : cases) {
    Value v;
    EXPECT_EQ(Parse(c.in, Trailing::kWhiteSpaceOnly, &v).Message(), c.err) << c.in;
  }
}

TEST(JsonParse, DeepNestingIsRefusedNotOverflowed) {
  Value v;
  // This is far past the limit, and the refusal must come back as an error message rather than a
  // crash.
  std::string deep(100000, '[');
  EXPECT_EQ(Parse(deep, Trailing::kWhiteSpaceOnly, &v).Message(), "json: nesting deeper than 1000 levels");
  // Five hundred levels stay within the limit and parse.
  std::string ok = std::string(500, '[') + std::string(500, ']');
  EXPECT_FALSE(Parse(ok, Trailing::kWhiteSpaceOnly, &v));
}

// Texts every other way of reading JSON must read as Parse does: a syntax
// error, trailing text, a NUL byte, no text at all, an unclosed and a too
// deep nesting.
std::vector<std::string> faultyTexts() {
  // The explicit length keeps the NUL byte and the text after it inside the string. "[[[" ends
  // unclosed, and 2000 brackets pass the nesting limit.
  return {R"({"a" 1})", "[1.x]", R"({"a":"b"} x)", std::string("[\"a\\n\", 1]\0 x", 14), "", "[[[",
          std::string(2000, '[')};
}

// Reading in place rewrites strings inside the text; every result and every
// message must still be the ones of the ordinary reading.
TEST(JsonParse, InPlaceReadingAgreesWithTheOrdinaryOne) {
  std::vector<std::string> cases = faultyTexts();
  // The added cases cover escapes and a surrogate pair, a long unescaped string, and a string
  // value standing alone. They also cover errors placed after strings that carry escapes, whose
  // messages must still name the same positions.
  cases.insert(cases.end(), {
                                R"({"a":"x\"y\u00e9\ud83d\ude00","b":[1,-2.5e3,true,null],"a":{}})",
                                R"({"ciphertext":")" + std::string(5000, 'A') + R"(","nonce":"AAAA"})",
                                R"(  "esc\n\t\/"   )",
                                R"({"a\n\n":1,})",
                                R"(["\n\n\n\n", "ab\q"])",
                                R"(["\n\n\n\n", "\u12g4"])",
                                R"("\u12)",
                            });
  for (const std::string& text : cases) {
    for (Trailing trailing : {Trailing::kWhiteSpaceOnly, Trailing::kIgnore}) {
      SCOPED_TRACE(text.substr(0, 40));
      Value want, got;
      Error wantErr = Parse(text, trailing, &want);
      // ParseInPlace rewrites its argument, so each round works on a fresh copy and the next
      // trailing mode still sees the original text.
      std::string scratch = text;
      Error gotErr = ParseInPlace(&scratch, trailing, &got);
      EXPECT_EQ(gotErr.Message(), wantErr.Message());
      // On failure only the messages are compared; the trees are not.
      if (!wantErr) {
        EXPECT_EQ(Compact(got), Compact(want));
      }
    }
  }
}

// The events of a tree, written one after another; RecordedEvents writes
// what a reading hands on the same way, and can stop at a given event.
void writeEvents(const Value& v, std::string* out) {
  // Writes a tree in the notation RecordedEvents logs: keys as key:name, numbers with a leading #,
  // and each event followed by a space.
  switch (v.kind) {
    case Kind::kNull: out->append("null "); return;
    case Kind::kBool: out->append(v.boolean ? "true " : "false "); return;
    case Kind::kNumber: out->append("#").append(v.text).append(" "); return;
    case Kind::kString: out->append("\"").append(v.text).append("\" "); return;
    case Kind::kArray:
      out->append("[ ");
      for (const Value& x : v.items) writeEvents(x, out);
      out->append("] ");
      return;
    case Kind::kObject:
      out->append("{ ");
      for (const Member& m : v.members) {
        out->append("key:").append(m.first).append(" ");
        writeEvents(m.second, out);
      }
      out->append("} ");
      return;
  }
}

// Logs each event a reading hands on. When given stopAt, it refuses the event with that index,
// counting from 0, which ends the reading with an error.
class RecordedEvents : public Events {
 public:
  // The default is the largest size_t, so in practice no event is refused.
  explicit RecordedEvents(std::size_t stopAt = ~std::size_t{0}) : stopAt_(stopAt) {}
  std::string log;

  bool Null() override { return note("null "); }
  bool Bool(bool b) override { return note(b ? "true " : "false "); }
  bool Number(std::string_view literal) override { return note("#" + std::string(literal) + " "); }
  bool String(std::string_view text) override { return note("\"" + std::string(text) + "\" "); }
  bool Key(std::string_view key) override { return note("key:" + std::string(key) + " "); }
  bool StartObject() override { return note("{ "); }
  bool EndObject() override { return note("} "); }
  bool StartArray() override { return note("[ "); }
  bool EndArray() override { return note("] "); }

 private:
  bool note(const std::string& event) {
    // count_ grows for every event, the refused one included, and the refused event is not logged.
    if (count_++ == stopAt_) return false;
    log += event;
    return true;
  }
  std::size_t stopAt_;
  std::size_t count_ = 0;
};

TEST(JsonParse, EventsAreThoseOfTheTreeWithItsErrors) {
  std::vector<std::string> cases = faultyTexts();
  cases.insert(cases.end(), {
                                R"({"a":"x\"y\u00e9","b":[1,-2.5e3,true,null],"a":{},"c":[[],{}]})",
                                std::string("[\"a\\u0000b\", 1]", 15),
                                R"(  "esc\n"   )",
                            });
  for (const std::string& text : cases) {
    for (Trailing trailing : {Trailing::kWhiteSpaceOnly, Trailing::kIgnore}) {
      SCOPED_TRACE(text.substr(0, 40));
      Value tree;
      Error treeErr = Parse(text, trailing, &tree);
      RecordedEvents events;
      // ReadEvents must fail with Parse's message, and on success hand on the tree's values in the
      // tree's order, duplicate keys included.
      Error err = ReadEvents(text, trailing, &events);
      EXPECT_EQ(err.Message(), treeErr.Message());
      if (!treeErr) {
        std::string want;
        writeEvents(tree, &want);
        EXPECT_EQ(events.log, want);
      }
    }
  }
}

TEST(JsonParse, EventsStopTheReadingWithAnError) {
  // Events 0, 1, 3 and 5 are the object's start, the key a, the number 1 and the array's end;
  // refusing any of them must turn into an error.
  for (std::size_t stopAt : {0, 1, 3, 5}) {
    RecordedEvents events(stopAt);
    EXPECT_TRUE(ReadEvents(R"({"a":[1,2],"b":"c"})", Trailing::kWhiteSpaceOnly, &events)) << stopAt;
  }
}

// The public JSON test suite: every y_ file parses, every n_ file is refused,
// and no i_ file crashes.
TEST(JsonParse, JsonTestSuite) {
  // The test is skipped when the test data is not present.
  if (!testsupport::TestDataDir()) GTEST_SKIP() << testsupport::TestDataSkipMessage();
  std::string dir = std::string(TOLVIN_TESTDATA_DIR) + "/jsontestsuite/test_parsing";
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr) << dir;
  int seen = 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // A name needs at least one character before the .json suffix to be read.
    if (name.size() < 6 || name.substr(name.size() - 5) != ".json") continue;
    auto data = fs::ReadFile(dir + "/" + name);
    ASSERT_TRUE(data.ok()) << name;
    Value v;
    Error err = Parse(data.value, Trailing::kWhiteSpaceOnly, &v);
    // The text cursor reads what the tree holds, and fails as Parse does.
    TextCursor c;
    Error opened = c.Open(data.value, Trailing::kWhiteSpaceOnly);
    EXPECT_EQ(opened.Message(), err.Message()) << name;
    Value taken;
    // The trees are compared only when Open succeeded and Take returned a value.
    if (!opened && c.Take(&taken)) {
      EXPECT_EQ(WriteText(taken, Writer::Style::kCompact), WriteText(v, Writer::Style::kCompact)) << name;
    }
    // The leading letter of a suite file sets the expectation: y must parse, n must fail, and any
    // other only has to run without crashing.
    if (name[0] == 'y') {
      EXPECT_FALSE(err) << name << ": " << err.Message();
    } else if (name[0] == 'n') {
      EXPECT_TRUE(err) << name;
    }
    ++seen;
  }
  closedir(d);
  // This keeps an empty or wrong directory from passing silently.
  EXPECT_GT(seen, 300);
}

TEST(JsonWrite, EscapesLikeGoEncoding) {
  std::string out;
  AppendString(&out, std::string("<a href=\"x\">&</a>\n\r\t\b\f\x01\x1f\x7f", 25));
  EXPECT_EQ(out, R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e\n\r\t\b\f\u0001\u001f)" "\x7f\"");
  out.clear();
  AppendString(&out, "\xe2\x80\xa8\xe2\x80\xa9 \xff caf\xc3\xa9 \\");
  EXPECT_EQ(out, "\"\\u2028\\u2029 \\ufffd caf\xc3\xa9 \\\\\"");
}

// A record describes itself through a static Fields(s, v): v is called with each JSON name and
// member, and written text follows that order.
struct Inner {
  std::string Name;
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("name", s.Name);
  }
};

// Covers each kind of member the decoder and writer handle. Members marked kOmitEmpty are left out
// of written text when false, empty or absent.
struct Record {
  std::string Text;
  bool Flag = false;
  std::int32_t Small = 0;
  std::int64_t Big = 0;
  std::vector<std::string> List;
  std::optional<std::vector<std::string>> MaybeList;
  std::map<std::string, std::string> Labels;
  std::vector<std::uint8_t> Bytes;
  // Holds the member's value as a Value tree, left undecoded.
  Value Raw;
  Inner Nested;
  std::optional<Inner> MaybeNested;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("text", s.Text);
    v("flag", s.Flag, kOmitEmpty);
    v("small", s.Small);
    v("big", s.Big);
    v("list", s.List);
    v("maybeList", s.MaybeList, kOmitEmpty);
    v("labels", s.Labels, kOmitEmpty);
    v("bytes", s.Bytes, kOmitEmpty);
    v("raw", s.Raw);
    v("nested", s.Nested);
    v("maybeNested", s.MaybeNested, kOmitEmpty);
  }
};

TEST(JsonDecode, KeyMatchingExactThenFoldedLaterWins) {
  Record r;
  // TEXT, text and Text all fill Text, and the last of them, c, stays. FLAG and NAME fill their
  // members by case folding, inside nested as well.
  ASSERT_FALSE(ReadText(R"({"TEXT":"a","text":"b","Text":"c","FLAG":true,"nested":{"NAME":"n"}})", &r));
  EXPECT_EQ(r.Text, "c") << "later key filling the same member wins";
  EXPECT_TRUE(r.Flag);
  EXPECT_EQ(r.Nested.Name, "n");
}

// Two members whose names fold alike: a key fills the one it equals, and
// failing that the first it folds to.
struct TwoNames {
  std::string Lower, Upper;
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("id", s.Lower);
    v("ID", s.Upper);
  }
};

TEST(JsonDecode, ExactNameBeforeAnEarlierFoldedOne) {
  struct Case {
    const char* doc;
    const char* lower;
    const char* upper;
  } cases[] = {
      {R"({"ID":"x"})", "", "x"},
      {R"({"id":"x"})", "x", ""},
      {R"({"Id":"x"})", "x", ""},
  };
  // Id equals neither name, so it goes to the first member it folds to, id, which is listed first,
  // and fills Lower.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    TwoNames r;
    ASSERT_FALSE(ReadText(c.doc, &r));
    EXPECT_EQ(r.Lower, c.lower);
    EXPECT_EQ(r.Upper, c.upper);
  }
}

TEST(JsonDecode, NullLeavesScalarsAndMakesListsAbsent) {
  Record r;
  r.Text = "kept";
  r.Flag = true;
  r.Big = 7;
  r.MaybeList = std::vector<std::string>{"x"};
  r.List = {"y"};
  // null leaves Text, Flag and Big at what they held, clears List and resets MaybeList to absent.
  // A null nested record is accepted.
  ASSERT_FALSE(ReadText(R"({"text":null,"flag":null,"big":null,"maybeList":null,"list":null,"nested":null})", &r));
  EXPECT_EQ(r.Text, "kept");
  EXPECT_TRUE(r.Flag);
  EXPECT_EQ(r.Big, 7);
  EXPECT_FALSE(r.MaybeList.has_value());
  EXPECT_TRUE(r.List.empty());

  Record given;
  ASSERT_FALSE(ReadText(R"({"maybeList":[]})", &given));
  ASSERT_TRUE(given.MaybeList.has_value()) << "given empty differs from not given";
  EXPECT_TRUE(given.MaybeList->empty());
}

TEST(JsonDecode, StrictUnknownKeyAndTypeErrors) {
  Record r;
  // With strict, an unknown key is an error whose message names the key alone, even inside nested.
  EXPECT_EQ(ReadText(R"({"text":"a","tetx":"b"})", &r, {.strict = true}).Message(), R"(json: unknown field "tetx")");
  EXPECT_FALSE(ReadText(R"({"tetx":"b"})", &r)) << "unknown keys are ignored unless strict";
  EXPECT_EQ(ReadText(R"({"nested":{"nmae":"x"}})", &r, {.strict = true}).Message(), R"(json: unknown field "nmae")");
  struct Case {
    const char* doc;
    bool ok;
  } cases[] = {
      {R"({"big":9223372036854775807})", true},  {R"({"big":-9223372036854775808})", true},
      {R"({"big":9223372036854775808})", false}, {R"({"big":1.0})", false},
      {R"({"big":1e2})", false},                 {R"({"big":"12"})", false},
      {R"({"small":2147483648})", false},        {R"({"small":-2147483648})", true},
      {R"({"text":12})", false},                 {R"({"text":true})", false},
      {R"({"flag":"true"})", false},             {R"({"list":"a"})", false},
      {R"({"labels":{"a":1}})", false},          {R"({"nested":[]})", false},
      {R"({"bytes":"aGk="})", true},             {R"({"bytes":"aGk"})", false},
      {R"([])", false},
  };
  // Integer members take only integer literals within their type's range, so 1.0, 1e2 and "12" are
  // refused for big. For small, 2147483648 is one past the top of int32. Base64 text lacking its
  // padding is refused, and the top level must be an object.
  for (const auto& c : cases) {
    Record x;
    EXPECT_EQ(!ReadText(c.doc, &x), c.ok) << c.doc;
  }
  EXPECT_EQ(ReadText(R"({"big":1.5})", &r).Message(), "json: field big: cannot read number 1.5 as int64");
  // Type names in messages say what the input should be.
  EXPECT_EQ(ReadText(R"({"bytes":7})", &r).Message(),
            "json: field bytes: cannot read number 7 as base64 text");
  // A double can be read directly, but a quoted number is refused for it.
  double d = 0;
  EXPECT_EQ(ReadText(R"("7")", &d).Message(), "json: cannot read string as number");
}

TEST(JsonDecode, ScalarsAsTextOnlyForTextMembers) {
  Record r;
  // scalars_as_text lets a number or boolean fill a text member. The number is written anew from
  // its value, so 1e6 becomes 1e+06.
  DecodeOptions o{.strict = true, .scalars_as_text = true};
  ASSERT_FALSE(ReadText(R"({"text":true,"labels":{"a":1,"b":1e6,"c":0.1}})", &r, o));
  EXPECT_EQ(r.Text, "true");
  EXPECT_EQ(r.Labels["a"], "1");
  EXPECT_EQ(r.Labels["b"], "1e+06");
  EXPECT_EQ(r.Labels["c"], "0.1");
  // Integer members still refuse quoted numbers under this option.
  EXPECT_TRUE(ReadText(R"({"big":"12"})", &r, o)) << "a quoted integer stays refused";
}

// The same text map as a tree and as a sorted list, for comparing the two.
struct Maps {
  std::map<std::string, std::string> Tree;
  std::optional<FlatMap<std::string>> Flat;
  std::map<std::string, std::int32_t> Numbers;
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("tree", s.Tree);
    v("flat", s.Flat);
    v("numbers", s.Numbers);
  }
};

// A sorted list fills and reads like std::map (order, repeated keys, nulls,
// errors with their field paths), and decoding that takes the tree's texts
// gives the same records and errors as decoding that copies them.
TEST(JsonDecode, FlatMapAndTakingDecodeMatchStdMap) {
  const char* docs[] = {
      R"({"tree":{"b":"2","a":"1","b":"3","c":4},"flat":{"b":"2","a":"1","b":"3","c":4}})",
      R"({"tree":{"x":"1","y":"2"},"flat":{"x":"1","y":"2"},"numbers":{"n":7,"m":-1}})",
      R"({"tree":{"z":"","z":"last","a":"","a":true},"flat":{"z":"","z":"last","a":"","a":true}})",
      R"({"tree":{},"flat":{}})",
      R"({"flat":null})",
      R"({"flat":{"a":"1","b":[]}})",
      R"({"tree":{"a":"1","b":{}}})",
      R"({"numbers":{"a":1,"b":1.5}})",
      R"({"flat":"x"})",
  };
  // Each document is decoded twice: dc copies from v, and dt takes the strings out of a copy of
  // it. The documents hold repeated keys, where the later value stays, a null for the optional
  // map, scalars turned to text, and errors with their paths.
  DecodeOptions o{.strict = true, .scalars_as_text = true};
  for (const char* doc : docs) {
    Value v;
    ASSERT_FALSE(Parse(doc, Trailing::kWhiteSpaceOnly, &v)) << doc;
    Maps copied, taken;
    Decoder dc(o), dt(o);
    Error ec = dc.Decode(v, &copied);
    // DecodeTaking is handed a copy, so v stays intact for the checks below.
    Value owned = v;
    Error et = dt.DecodeTaking(std::move(owned), &taken);
    EXPECT_EQ(ec.Message(), et.Message()) << doc;
    if (ec) continue;
    // Comparing with a fresh parse shows that Decode left v unchanged.
    EXPECT_EQ(Compact(v), [&] {
      Value again;
      EXPECT_FALSE(Parse(doc, Trailing::kWhiteSpaceOnly, &again));
      return Compact(again);
    }()) << "copying decoding leaves the tree as it was";
    EXPECT_EQ(copied.Tree, taken.Tree) << doc;
    EXPECT_EQ(copied.Flat, taken.Flat) << doc;
    EXPECT_EQ(copied.Numbers, taken.Numbers) << doc;
    if (copied.Flat) {
      // Same entries in the same order as a std::map filled from the same text.
      std::map<std::string, std::string> expected;
      // The std::map is filled from the flat member's own value, so both maps see exactly the same
      // entries.
      ASSERT_FALSE(Decoder(o).Decode(*FindMember(v, "flat"), &expected)) << doc;
      using Entries = std::vector<std::pair<std::string, std::string>>;
      // FlatMap must iterate in key order with one entry per key, as std::map does.
      EXPECT_EQ(Entries(copied.Flat->begin(), copied.Flat->end()), Entries(expected.begin(), expected.end()))
          << doc;
      EXPECT_EQ(WriteText(*copied.Flat, Writer::Style::kCompact), WriteText(expected, Writer::Style::kCompact)) << doc;
    }
  }
  Maps m;
  // The error path joins the member names with a dot.
  EXPECT_EQ(ReadText(R"({"flat":{"a":"1","b":[]}})", &m).Message(),
            "json: field flat.b: cannot read array as string");
}

TEST(JsonDecode, RawMemberKeepsTheValueUndecoded) {
  Record r;
  // The raw member keeps 2.50 and the member order z, a as written.
  ASSERT_FALSE(ReadText(R"({"raw":{"z":[1,2.50],"a":null}})", &r));
  EXPECT_EQ(Compact(r.Raw), R"({"z":[1,2.50],"a":null})");
}

// Records read through the text cursor are what decoding the tree gives,
// errors included, whatever members a reader passes over or takes whole.
TEST(JsonDecode, TextCursorReadsAsTheTree) {
  const std::vector<std::string> texts = {
      R"({"text":"a","flag":true,"small":-3,"big":9007199254740993,"list":["x","y"],"maybeList":[],
          "labels":{"b":"1","a":"2","b":"3"},"bytes":"AQI=","raw":{"any":[1,{"deep":null}]},
          "nested":{"name":"n","extra":[{"skipped":[1,2]}]},"maybeNested":{"NAME":"m"}})",
      R"({"TEXT":"a","text":"b","Text":"c","list":["1"],"list":["2","3"]})",
      R"({"text":null,"flag":null,"list":null,"maybeList":null,"nested":null,"maybeNested":null})",
      R"({"unknown":{"a":[1,2,{"b":3}]},"text":"after"})",
      R"({"small":2147483648})",
      R"({"small":1.5})",
      R"({"flag":"yes"})",
      R"({"list":["a",1]})",
      R"({"labels":{"a":{}}})",
      R"({"nested":{"name":["x"]}})",
      R"({"bytes":"not base64!"})",
      R"([1,2])",
      R"("text")",
      R"(null)",
      R"({})",
  };
  // Each text is read both without and with strict, so errors for unknown keys are compared as
  // well.
  for (const DecodeOptions options : {DecodeOptions{}, DecodeOptions{.strict = true}}) {
    for (const std::string& text : texts) {
      Record fromTree, fromCursor;
      Error treeErr = ReadText(text, &fromTree, options);
      TextCursor c;
      // Every text parses, so any difference can only come from decoding.
      ASSERT_FALSE(c.Open(text, Trailing::kWhiteSpaceOnly)) << text;
      Error cursorErr = ReadRecord(c, &fromCursor, options);
      EXPECT_EQ(cursorErr.Message(), treeErr.Message()) << text;
      if (!treeErr && !cursorErr) {
        // Records are compared through their written text, which covers every member.
        EXPECT_EQ(WriteText(fromCursor, Writer::Style::kCompact), WriteText(fromTree, Writer::Style::kCompact)) << text;
      }
    }
  }
}

TEST(JsonWrite, RecordsInOrderWithOmission) {
  Record r;
  // Written order follows Fields. flag, maybeList, labels and maybeNested are omitted as false,
  // absent, empty and absent. Zero integers, the unset raw value as null and the empty nested
  // record are still written, and WriteText ends with a newline.
  r.Text = "<x>";
  r.List = {"a"};
  r.Bytes = {'h', 'i'};
  EXPECT_EQ(WriteText(r, Writer::Style::kCompact),
            R"({"text":"\u003cx\u003e","small":0,"big":0,"list":["a"],"bytes":"aGk=","raw":null,"nested":{"name":""}})"
            "\n");
  Inner in{"n"};
  // The indented style uses two spaces per level, and an empty array stays [] on one line.
  EXPECT_EQ(WriteText(std::vector<Inner>{in}, Writer::Style::kIndented), "[\n  {\n    \"name\": \"n\"\n  }\n]\n");
  EXPECT_EQ(WriteText(std::vector<Inner>{}, Writer::Style::kIndented), "[]\n");
}

}  // namespace
}  // namespace common::json
