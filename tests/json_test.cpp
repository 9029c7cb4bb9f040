#include "json.h"

#include <gtest/gtest.h>

using namespace tav;
using Json = nlohmann::json;

namespace {

// The read-only view and its editable copy must say what the editable
// parser says of the same text, number kinds included.
TEST(FastJson, CopiesMatchTheEditableParser) {
  for (const char* text : {
           // -0 is an integer there and unsigned here: the same value either way.
           R"({"a":[1,-1,0,1.5,2.0,1e3,18446744073709551615,-9223372036854775808],"b":null,"z":-0})",
           R"({"s":"é\n\u00e9\ud83d\ude00","t":true,"f":false,"o":{"z":1,"a":[{}]}})",
           R"({"k":1,"k":2})",  // a repeated member: the last one wins
           R"([])",
           R"("bare")",
       }) {
    FastJson fast(text);
    ASSERT_TRUE(fast.ok()) << text;
    Json copy = to_json(fast.root());
    Json slow = Json::parse(text);
    EXPECT_EQ(copy.dump(), slow.dump()) << text;
    if (copy.is_object() && copy.contains("a")) {
      for (std::size_t i = 0; i < copy["a"].size(); ++i)
        EXPECT_EQ(copy["a"][i].type(), slow["a"][i].type()) << text << " element " << i;
    }
  }
}

TEST(FastJson, MemberLooksUpObjectsOnly) {
  FastJson doc(R"({"k":"first","k":"last","n":5,"list":["k"]})");
  EXPECT_EQ(text_of(member(doc.root(), "k")), "last");
  EXPECT_EQ(text_of(member(doc.root(), "n")), std::nullopt);
  EXPECT_EQ(member(doc.root(), "missing"), std::nullopt);
  EXPECT_EQ(member(*member(doc.root(), "list"), "k"), std::nullopt);
}

TEST(FastJson, SyntaxErrorNamesTheLineAndAReparseReplacesTheDocument) {
  FastJson doc;
  auto bad = doc.parse_or_error("{\n\"a\": 1,\n\"b\": ]\n}");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, ErrorCode::E_CORRUPT);
  EXPECT_EQ(std::get<double>(bad.error().detail.at("line")), 3);
  EXPECT_FALSE(doc.ok());
  ASSERT_TRUE(doc.parse_or_error(R"({"a":"x"})"));
  EXPECT_EQ(text_of(member(doc.root(), "a")), "x");
}

// A document carried as a string argument is parsed where it lies in the
// arguments' buffer; what follows it there (the next argument's text) must
// not be read as part of it.
TEST(FastJson, AStringOfADocumentParsesWhereItLies) {
  struct Case {
    const char* inner;
    bool ok;
  } cases[] = {
      {R"({"a":[1,2.5,"x"],"b":{}})", true},
      {R"({"a":[1,2)", false},  // the next text would close it
      {R"({"a":"unclosed)", false},
      {"7", true},
  };
  for (const Case& c : cases) {
    std::string args = Json{{"json", c.inner}, {"next", "\"]}]}"}}.dump();
    FastJson outer(args);
    ASSERT_TRUE(outer.ok());
    std::string_view inner = *text_of(member(outer.root(), "json"));
    ParseInput input = outer.input_of(inner);
    EXPECT_TRUE(input.is_padded()) << c.inner;
    FastJson doc(input);
    EXPECT_EQ(doc.ok(), c.ok) << c.inner;
    if (c.ok) {
      EXPECT_EQ(to_json(doc.root()), Json::parse(c.inner)) << c.inner;
    }
  }
  // Text from elsewhere is copied first.
  FastJson outer(R"({"json":"{}"})");
  std::string elsewhere = "{}";
  EXPECT_FALSE(outer.input_of(elsewhere).is_padded());
}

}  // namespace

namespace {

// The canonical text must be byte for byte what the editable DOM writes
// back: members sorted, the last repeated name kept, its number forms and
// escapes.
TEST(CanonicalText, MatchesTheEditableDomDump) {
  const char* cases[] = {
      R"({"b":1,"a":[true,false,null],"A":{"z":{},"y":[]}})",
      R"({"a":1,"a":2,"b":{"x":1,"x":"last"}})",
      R"([0,-0,-5,9223372036854775807,9223372036854775808,18446744073709551615,-9223372036854775808])",
      R"([1.0,-0.0,1280.5,0.1,1e2,1E-7,2.5e-5,123456789.123,1.7976931348623157e308,5e-324,0.30000000000000004])",
      R"(["plain","q\"b\\s\/","\b\f\n\r\t","\u0000\u001f\u007f","\u00e9\u4e2d\ud83d\ude00","Tiếng Việt"])",
      R"({"\u00e9":1,"e":2,"é":3,"":0})",
      "  { \"spaced\" : [ 1 , 2 ] }  ",
  };
  for (const char* text : cases) {
    FastJson fast(text);
    ASSERT_TRUE(fast.ok()) << text;
    EXPECT_EQ(canonical_text(fast.root()), Json::parse(text).dump()) << text;
  }
}

}  // namespace

namespace {

std::string nested(std::size_t depth, std::string_view inner = "1") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(JsonDepth, TooDeepAtCountsBracketsOutsideStrings) {
  struct Case {
    const char* text;
    std::size_t limit;
    std::optional<std::size_t> at;
  } cases[] = {
      {"1", 0, std::nullopt},
      {"[]", 0, 0},
      {"[[1],{\"a\":{}}]", 3, std::nullopt},
      {"[[1],{\"a\":{}}]", 1, 1},
      {"[{\"a\":[{}]}]", 3, 7},
      // Brackets in strings, after escaped quotes and backslashes, do not count.
      {R"(["[[[{{{", "\"[[", "\\", {}])", 2, std::nullopt},
      {R"(["\\\"[", [[]]])", 2, 11},
      // Closing brackets end levels; stray ones do not go below the top.
      {"[][][]]]][[", 1, 10},
      {R"("unclosed [[[)", 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(too_deep_at(c.text, c.limit), c.at) << c.text << " / " << c.limit;
}

TEST(JsonDepth, ParsedValuesNestAsTheirTextCounts) {
  struct Case {
    std::string text;
    std::size_t limit;
  } cases[] = {
      {"1", 0},
      {"[]", 0},
      {"{}", 1},
      {R"([[1],{"a":{}}])", 2},
      {R"([[1],{"a":{}}])", 3},
      {R"({"a":1,"b":[2,{"c":[[]]}],"d":"[[[["})", 3},
      {R"({"a":1,"b":[2,{"c":[[]]}],"d":"[[[["})", 4},
      {nested(64), 63},
      {nested(64), 64},
  };
  for (const Case& c : cases) {
    FastJson doc(c.text);
    ASSERT_TRUE(doc.ok()) << c.text;
    EXPECT_EQ(nests_deeper_than(doc.root(), c.limit), too_deep_at(c.text, c.limit).has_value())
        << c.text << " / " << c.limit;
  }
}

// Every parser here reads the same depth and refuses one level more, and a
// hostile depth is a syntax error at its line rather than a stack overflow.
TEST(JsonDepth, ParsersStopAtTheDocumentBound) {
  std::string deepest = nested(kMaxDocumentDepth);
  EXPECT_TRUE(FastJson(deepest).ok());
  EXPECT_TRUE(parse_json(deepest));
  std::string beyond = nested(kMaxDocumentDepth + 1);
  EXPECT_FALSE(FastJson(beyond).ok());
  EXPECT_FALSE(parse_json(beyond));
  for (std::string hostile : {"{\"a\":\n" + nested(200'000) + "}", std::string(200'000, '{')}) {
    auto parsed = parse_json(hostile);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().code, ErrorCode::E_CORRUPT);
    FastJson fast;
    EXPECT_FALSE(fast.parse_or_error(hostile));
  }
  EXPECT_EQ(std::get<double>(parse_json("{\"a\":\n" + nested(200'000) + "}").error().detail.at("line")), 2);
}

// A number beyond double's range is a syntax error at its line, for the
// editable DOM and for the fast parser's fallback alike, never an exception.
TEST(JsonNumbers, OutOfRangeIsASyntaxErrorAtItsLine) {
  struct Case {
    std::string text;
    double line;
  } cases[] = {
      {"[1742e9993]", 1},
      {"{\"a\":\n1e999}", 2},
      {"{\"x\": 1,\n\"y\":\n-1e400}", 3},
  };
  for (const Case& c : cases) {
    auto parsed = parse_json(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().code, ErrorCode::E_CORRUPT) << c.text;
    EXPECT_EQ(std::get<double>(parsed.error().detail.at("line")), c.line) << c.text;
    FastJson fast;
    auto checked = fast.parse_or_error(c.text);
    ASSERT_FALSE(checked) << c.text;
    EXPECT_EQ(checked.error().code, ErrorCode::E_CORRUPT) << c.text;
  }
}

}  // namespace
