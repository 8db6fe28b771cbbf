/*
 * Runs JSON texts through the reader and values through the writer, and pins the exact bytes,
 * error wording and positions. Tables of good and bad texts cover parsing as a whole, while other
 * tests call the reader step by step: open a container, ask for the next key or element, consume
 * its value, then finish. Strings get sweeps over run lengths, because both sides handle plain
 * bytes in blocks. Skipping and reading a value are compared with each other over many damaged
 * texts, so a change to one way must be matched in the other.
 */
#include "store/models/json_text_reader.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/models/json_writer.h"

namespace tessary::store {
namespace {

struct GoodText {
  std::string text;
  std::string compact;  // the value written back
};

class ParseGood : public testing::TestWithParam<GoodText> {};

// The value is checked through the writer, so a row fails if either side changes its rules.
TEST_P(ParseGood, ReadsAndWritesBack) {
  auto value = parse_json_text(GetParam().text);
  ASSERT_TRUE(value.has_value()) << value.error().message();
  EXPECT_EQ(to_compact_json(*value), GetParam().compact);
}

INSTANTIATE_TEST_SUITE_P(
    JsonText, ParseGood,
    testing::Values(GoodText{" \t\r\n{ \"a\" : [ 1 , -2 , 3.5 , true , false , null ] } \n",
                             R"({"a":[1,-2,3.5,true,false,null]})"},
                    GoodText{R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\b\f\n\r\t")"},
                    GoodText{R"("\u0041\u00e7\u20ac\ud83d\ude00")", "\"A\xC3\xA7\xE2\x82\xAC\xF0\x9F\x98\x80\""},
                    GoodText{R"("\u0001\u001f\u007f")", "\"\\u0001\\u001f\x7f\""},
                    GoodText{"\"\xC3\xA7\xE3\x81\x82\xF0\x9F\x98\x80\"", "\"\xC3\xA7\xE3\x81\x82\xF0\x9F\x98\x80\""},
                    GoodText{"18446744073709551615", "18446744073709551615"},
                    GoodText{"-9223372036854775808", "-9223372036854775808"}, GoodText{"1E2", "100.0"},
                    GoodText{"-0", "0"}, GoodText{"1e-400", "0.0"}, GoodText{R"({"k":1,"k":2})", R"({"k":2})"},
                    GoodText{"[]", "[]"}, GoodText{"{}", "{}"}));

// The message includes line and column, so a row pins where reading stops as well as why.
struct BadText {
  std::string text;
  std::string message;  // with position
};

class ParseBad : public testing::TestWithParam<BadText> {};

TEST_P(ParseBad, FailsWithMessageAndPosition) {
  auto value = parse_json_text(GetParam().text);
  ASSERT_FALSE(value.has_value()) << GetParam().text;
  EXPECT_EQ(value.error().message(), GetParam().message) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    JsonText, ParseBad,
    testing::Values(
        BadText{"", "EOF while parsing a value at line 1 column 0"},
        BadText{"   \n ", "EOF while parsing a value at line 2 column 1"},
        BadText{"{} x", "trailing characters at line 1 column 4"},
        BadText{"1 2", "trailing characters at line 1 column 3"}, BadText{"[1,]", "trailing comma at line 1 column 4"},
        BadText{R"({"a":1,})", "trailing comma at line 1 column 8"},
        BadText{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        BadText{R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        BadText{R"({"a" 1})", "expected `:` at line 1 column 6"},
        BadText{"{1:2}", "key must be a string at line 1 column 2"},
        BadText{"{\n  \"a\": x}", "expected value at line 2 column 8"},
        BadText{"nul", "EOF while parsing a value at line 1 column 3"},
        BadText{"nulx", "expected ident at line 1 column 4"}, BadText{"01", "invalid number at line 1 column 2"},
        BadText{"1.", "invalid number at line 1 column 2"}, BadText{"1e", "invalid number at line 1 column 2"},
        BadText{"-", "EOF while parsing a value at line 1 column 1"},
        BadText{"-a", "invalid number at line 1 column 2"}, BadText{"1e400", "number out of range at line 1 column 5"},
        BadText{"\"abc", "EOF while parsing a string at line 1 column 4"},
        BadText{"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        BadText{R"("\x")", "invalid escape at line 1 column 3"},
        BadText{R"("\u12g4")", "invalid escape at line 1 column 6"},
        BadText{R"("\ud800")", "lone surrogate in hex escape at line 1 column 7"},
        BadText{R"("\ud800\u0041")", "lone surrogate in hex escape at line 1 column 13"},
        BadText{R"("\udc00")", "lone surrogate in hex escape at line 1 column 7"},
        BadText{"\"\xC3\"", "invalid UTF-8 in string at line 1 column 2"},
        BadText{"\"\xED\xA0\x80\"", "invalid UTF-8 in string at line 1 column 2"},
        BadText{"\"\xC0\xAF\"", "invalid UTF-8 in string at line 1 column 2"},
        BadText{"[1,{\"a\":", "EOF while parsing a value at line 1 column 8"},
        BadText{"[1", "EOF while parsing a list at line 1 column 2"},
        BadText{"{\"a\":1", "EOF while parsing an object at line 1 column 6"}));

// Plain runs are taken sixteen and then eight bytes at a time: each byte that
// ends a run must be met wherever it falls in or after a block, and the tail
// must be read.
TEST(JsonTextStrings, EveryStopByteIsMetAtEveryPlaceOfARun) {
  // A non-empty message marks a stop that must be refused; an empty one means the text is accepted
  // and decoded takes the stop's place.
  struct Stop {
    std::string byte;
    std::string decoded;  // empty: the text is refused
    std::string message;
  };
  // These mix bytes that need work (escapes, multi-byte characters, faults) with 0x7f and ~, plain
  // bytes at the top of the ASCII range that a block test could wrongly take for a stop.
  const Stop stops[] = {
      {"", "", ""},  // the closing quote right after the run
      {"\\n", "\n", ""},
      {"\\u00e9", "\xC3\xA9", ""},
      {"\xC3\xA9", "\xC3\xA9", ""},
      {"\x7f", "\x7f", ""},
      {"~", "~", ""},
      {"\x1f", "", "control character (\\u0000-\\u001F) found while parsing a string"},
      {"\xC3", "", "invalid UTF-8 in string"},
      {"\xff", "", "invalid UTF-8 in string"},
  };
  // Lengths 0 to 39 put the stop at each offset of a sixteen-byte block at least twice, and in the
  // eight-byte and single-byte steps after it. At n = 39 two blocks of sixteen leave seven bytes.
  for (std::size_t n = 0; n < 40; ++n) {
    const std::string run(n, 'A');
    for (const auto& stop : stops) {
      // The nine bytes after the stop are more than one eight-byte block, so reading must take up
      // plain runs again. They are joined at run time because in one literal "\x1f" followed by B
      // would be read as a longer hex escape.
      const std::string text = "\"" + run + stop.byte + "BCDEFGHIJ\"";
      JsonTextReader reader(text);
      auto value = reader.read_string_view();
      if (stop.message.empty()) {
        ASSERT_TRUE(value.has_value()) << n << " " << text << ": " << value.error().message();
        EXPECT_EQ(*value, run + stop.decoded + "BCDEFGHIJ") << n << " " << text;
        EXPECT_TRUE(reader.finish().has_value());
      } else {
        ASSERT_FALSE(value.has_value()) << n << " " << text;
        // The opening quote and n plain bytes come first, so the stop is byte n + 2: column 5 for
        // n = 3.
        EXPECT_EQ(value.error().message(), stop.message + " at line 1 column " + std::to_string(n + 2)) << text;
      }
    }
    // Without a closing quote the block steps must not run past the end; the error column is then
    // the whole length, n + 1.
    const std::string unclosed = "\"" + run;
    JsonTextReader open(unclosed);
    auto unterminated = open.read_string_view();
    ASSERT_FALSE(unterminated.has_value());
    EXPECT_EQ(unterminated.error().message(), "EOF while parsing a string at line 1 column " + std::to_string(n + 1));
  }
}

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// This is the deepest nesting accepted; the tests around it fix the limit from both sides.
TEST(JsonTextNesting, AcceptsOneHundredTwentySevenLevels) { EXPECT_TRUE(parse_json_text(nested(127)).has_value()); }

TEST(JsonTextNesting, RefusesTheHundredTwentyEighthLevel) {
  auto value = parse_json_text(nested(128));
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error().description, "recursion limit exceeded");
  // The error stands at the bracket that goes one level too deep, before any closing bracket is
  // reached.
  EXPECT_EQ(value.error().column, 128u);
}

// A reader that recursed without a limit would use up the stack here. Arrays, objects and skipping
// each get their own input or call, since the limit has to hold on every one of these paths.
TEST(JsonTextNesting, DeepInputIsAnErrorNotACrash) {
  const std::string deep_arrays(1'000'000, '[');
  EXPECT_EQ(parse_json_text(deep_arrays).error().description, "recursion limit exceeded");
  std::string deep_objects;
  for (int i = 0; i < 200'000; ++i) deep_objects += "{\"a\":";
  EXPECT_EQ(parse_json_text(deep_objects).error().description, "recursion limit exceeded");
  JsonTextReader reader(deep_arrays);
  EXPECT_EQ(reader.skip_value().error().description, "recursion limit exceeded");
}

// described is the wording that type errors use for the number, which also shows the value it was
// read as.
struct NumberCase {
  std::string text;
  JsonNumber::Kind kind;
  std::string described;
};

class NumberKinds : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberKinds, ClassifiesLikeTheReadingRules) {
  JsonTextReader reader(GetParam().text);
  auto number = reader.read_number();
  ASSERT_TRUE(number.has_value()) << number.error().message();
  EXPECT_EQ(number->kind, GetParam().kind);
  EXPECT_EQ(describe_json_number(*number), GetParam().described);
}

using Kind = JsonNumber::Kind;
// The kind follows the spelling first: a fraction or an exponent makes a number floating even when
// it is whole, as with 1.0 and 1e2. Integers that fit neither 64-bit form become floating too.
// 18446744073709551616 is one above the unsigned maximum, and -9223372036854775809 is one below
// the signed minimum, so it is rounded and shown as -9223372036854775808.0.
INSTANTIATE_TEST_SUITE_P(
    JsonText, NumberKinds,
    testing::Values(NumberCase{"0", Kind::unsigned_integer, "integer `0`"},
                    NumberCase{"9223372036854775808", Kind::unsigned_integer, "integer `9223372036854775808`"},
                    NumberCase{"18446744073709551615", Kind::unsigned_integer, "integer `18446744073709551615`"},
                    NumberCase{"18446744073709551616", Kind::floating, "floating point `18446744073709551616.0`"},
                    NumberCase{"-1", Kind::negative_integer, "integer `-1`"},
                    NumberCase{"-9223372036854775808", Kind::negative_integer, "integer `-9223372036854775808`"},
                    NumberCase{"-9223372036854775809", Kind::floating, "floating point `-9223372036854775808.0`"},
                    NumberCase{"1.0", Kind::floating, "floating point `1.0`"},
                    NumberCase{"1e2", Kind::floating, "floating point `100.0`"},
                    NumberCase{"1.5", Kind::floating, "floating point `1.5`"},
                    NumberCase{"-0.25e1", Kind::floating, "floating point `-2.5`"}));

// At this level repeated keys are not merged or refused: "b" is delivered twice, and what to do
// about it is left to the caller.
TEST(JsonTextReaderKeys, DeliversKeysInDocumentOrderWithEscapesDecoded) {
  JsonTextReader reader(R"({"b":1,"a":2,"T\u0079pe":3,"b":4})");
  ASSERT_TRUE(reader.begin_object().has_value());
  std::vector<std::string> keys;
  while (true) {
    // Two results are nested here: the outer one fails on bad text, the inner one is empty once
    // the object has closed.
    auto key = reader.next_key();
    ASSERT_TRUE(key.has_value());
    if (!*key) break;
    keys.emplace_back(**key);
    // The member's value has to be consumed before the next key can be asked for.
    ASSERT_TRUE(reader.skip_value().has_value());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "Type", "b"}));
  EXPECT_TRUE(reader.finish().has_value());
}

// The caller names what it expected, and the reader looks at the value ahead to name what it
// found. Scalars are shown with their value, strings quoted and escaped again, but arrays and
// objects just by kind, so the message does not grow with their content.
TEST(JsonTextReaderInvalidType, DescribesTheValueMet) {
  const std::pair<std::string, std::string> cases[] = {
      {"null", "invalid type: null, expected x"},
      {"true", "invalid type: boolean `true`, expected x"},
      {"-3", "invalid type: integer `-3`, expected x"},
      {"2.5", "invalid type: floating point `2.5`, expected x"},
      {R"("a\"b")", R"(invalid type: string "a\"b", expected x)"},
      {"[1]", "invalid type: sequence, expected x"},
      {"{}", "invalid type: map, expected x"},
  };
  for (const auto& [text, message] : cases) {
    JsonTextReader reader(text);
    EXPECT_EQ(reader.invalid_type("x").description, message) << text;
  }
}

TEST(JsonWriterEscaping, EscapesOnlyWhatJsonRequires) {
  std::string out;
  append_json_string(out, std::string("\"\\/\b\t\n\f\r\x01\x1f\x7f \xC3\xA7\xC3\xA3", 16));
  EXPECT_EQ(out, "\"\\\"\\\\/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f \xC3\xA7\xC3\xA3\"");
  out.clear();
  // Without the length the string would end at the zero byte and the case would test just "a".
  append_json_string(out, std::string("a\0b", 3));
  EXPECT_EQ(out, "\"a\\u0000b\"");
}

// The writer takes plain runs by blocks too; bytes from 0x80 (whose low bits
// look like control bytes) stay as they are.
TEST(JsonWriterEscaping, EveryByteToEscapeIsMetAtEveryPlaceOfARun) {
  // Each pair is the raw bytes and their written form; where both are equal, the bytes must pass
  // through a block untouched.
  const std::pair<std::string, std::string> marks[] = {
      {"\"", "\\\""},   {"\\", "\\\\"},           {std::string(1, '\0'), "\\u0000"}, {"\x1f", "\\u001f"},
      {"\n", "\\n"},    {"\xC2\x85", "\xC2\x85"}, {"\xC2\x9F", "\xC2\x9F"},          {"\xE2\x80\x8B", "\xE2\x80\x8B"},
      {"\x7f", "\x7f"},
  };
  for (std::size_t n = 0; n < 40; ++n) {
    const std::string run(n, 'a');
    for (const auto& [raw, written] : marks) {
      // The tails put the mark at the very end, before a run longer than eight bytes, and before a
      // second mark, so that work after the first escape is covered as well.
      for (const std::string& tail : {std::string(), std::string("bcdefghij"), "\xC3\xA7" + raw}) {
        std::string out;
        append_json_string(out, run + raw + tail);
        std::string tail_written;
        append_json_string(tail_written, tail);
        // substr(1) drops the tail's opening quote and keeps its closing one, which ends the
        // expected string.
        EXPECT_EQ(out, "\"" + run + written + tail_written.substr(1)) << n << " " << written;
      }
    }
  }
}

// The reader's nesting limit does not apply to writing: 100,000 arrays inside the outer one give
// 100,001 brackets on each side. A writer that recursed per level could exhaust the stack.
TEST(JsonWriterValues, WritesParsedValuesOfAnyDepth) {
  nlohmann::json deep = nlohmann::json::array();
  nlohmann::json* cursor = &deep;
  for (int i = 0; i < 100'000; ++i) {
    cursor->push_back(nlohmann::json::array());
    // Moving the pointer down instead of recursing builds the depth. It stays valid because an
    // array gets nothing more once the pointer has moved into its element.
    cursor = &(*cursor)[0];
  }
  const std::string text = to_compact_json(deep);
  EXPECT_EQ(text, std::string(100'001, '[') + std::string(100'001, ']'));
}

// nlohmann::json keeps object keys sorted, so "a" is written before "b" although it was given
// later. JSON has no NaN, so that value is written as null.
TEST(JsonWriterValues, WritesScalarsAndMembersInValueOrder) {
  const nlohmann::json value = {
      {"b", {1, -2, 18446744073709551615u, 2.5, nullptr, true}}, {"a", {{"x", "\n"}}}, {"nan", std::nan("")}};
  EXPECT_EQ(to_compact_json(value), R"({"a":{"x":"\n"},"b":[1,-2,18446744073709551615,2.5,null,true],"nan":null})");
}

// The indented layout is the one of the export files, which a parsed value's
// dump(2) wrote before: the same bytes for every shape met there.
TEST(JsonWriterLayout, IndentedWritesWhatDumpWithTwoSpacesWrites) {
  // Empty containers appear alone, as members and as elements, because they take no line breaks
  // inside, unlike filled ones.
  const std::vector<nlohmann::json> values = {
      nlohmann::json::object(),
      nlohmann::json::array(),
      {{"a", nlohmann::json::object()}, {"b", nlohmann::json::array()}, {"c", nullptr}},
      {{"encrypted", false},
       {"folders", {{{"id", "f"}, {"name", "Pasta \"ç\"\n\u00e9"}}}},
       {"items", {{{"n", -3}, {"u", {1, 2}}, {"x", {{"y", {{"z", true}}}}}}, nlohmann::json::object()}}},
      nlohmann::json::array({nlohmann::json::array({nlohmann::json::array()}), "\x01\x7f"}),
      "solta",
      7,
  };
  for (const auto& value : values) {
    std::string out;
    JsonWriter writer(out, JsonLayout::indented);
    writer.value(value);
    EXPECT_EQ(out, value.dump(2)) << value.dump();
  }
}

// The text already holds an open object with one member, which this writer did not write. Taking
// it up adds nothing by itself, but the next key must get a comma and the closing brace must be
// written at the right indent. The earlier text keeps its own layout, so the indented result mixes
// both.
TEST(JsonWriterLayout, AnObjectIsTakenUpAfterTheMembersTheTextHolds) {
  for (const auto layout : {JsonLayout::compact, JsonLayout::indented}) {
    std::string out = R"({"items":[1])";
    JsonWriter writer(out, layout);
    writer.continue_object();
    writer.key("pending");
    writer.u64(2);
    writer.end_object();
    EXPECT_EQ(out,
              layout == JsonLayout::compact ? R"({"items":[1],"pending":2})" : "{\"items\":[1],\n  \"pending\": 2\n}");
  }
}

// A table's key, written unescaped, takes the same place and separators as
// one written through key(): first and later members, nested, in both layouts.
TEST(JsonWriterLayout, APlainKeyWritesWhatKeyWrites) {
  // One sequence of calls serves both ways of writing a key, so any difference in the output can
  // come from the key call alone.
  const auto write = [](JsonLayout layout, bool plain) {
    std::string out;
    JsonWriter writer(out, layout);
    const auto key = [&](std::string_view name) { plain ? writer.plain_key(name) : writer.key(name); };
    writer.begin_object();
    key("id");
    writer.string("a");
    key("collectionIds");
    writer.begin_array();
    writer.begin_object();
    key("x_1");
    writer.null();
    writer.end_object();
    writer.end_array();
    key("canEdit");
    writer.boolean(true);
    writer.end_object();
    return out;
  };
  for (const auto layout : {JsonLayout::compact, JsonLayout::indented})
    EXPECT_EQ(write(layout, true), write(layout, false));
  // Equal outputs could still be wrong in the same way, so the compact text is also pinned
  // literally.
  EXPECT_EQ(write(JsonLayout::compact, true), R"({"id":"a","collectionIds":[{"x_1":null}],"canEdit":true})");
}

// What a reader gives for one value of `text` read (or skipped) inside
// `depth` levels of arrays, then for the rest of the text: each result's
// error and position, so two ways over the same text can be compared.
std::string outcome(const std::string& text, std::size_t depth, bool skip) {
  // The wrapping arrays put the value inside open containers, where commas and brackets after it
  // mean something else than at the top.
  const std::string wrapped = std::string(depth, '[') + text + std::string(depth, ']');
  JsonTextReader reader(wrapped);
  const auto shown = [](const JsonResult<void>& r) { return r ? std::string("ok") : r.error().message(); };
  std::string out;
  for (std::size_t i = 0; i < depth; ++i) {
    // An error and an empty array both end here. An empty text at depth 1 makes "[]", which has no
    // element to read or skip, so both ways give the same answer.
    if (!reader.begin_array() || !reader.next_element().value_or(false)) return "no wrapper";
  }
  JsonResult<void> value;
  if (skip) {
    value = reader.skip_value();
  } else if (auto read = reader.read_value(); !read) {
    // The value read is dropped, since skipping has none to compare; its error is all that counts.
    value = std::unexpected(read.error());
  }
  out = shown(value);
  // After a failure the reader is not asked for more; the first error and its position are the
  // whole outcome.
  if (!value) return out;
  for (std::size_t i = 0; i < depth; ++i) {
    auto more = reader.next_element();
    if (!more) return out + " | " + more.error().message();
  }
  return out + " | " + shown(reader.finish());
}

// Skipping a value finds exactly the errors reading it finds, at the same
// place, and stops where reading stops: over documents of every kind of
// member, every prefix of them, and each byte of them replaced by one that
// breaks or changes the text, at the top and nested.
TEST(JsonTextSkip, StopsAndFailsWhereReadingDoes) {
  // Some documents are faulty from the start, and the nested ones reach the depth limit:
  // nested(127) is accepted at depth 0 but goes too deep inside even one wrapper, where both ways
  // must refuse it at the same bracket.
  const std::vector<std::string> documents = {
      R"({"Type":1,"Name":"2.abc|def|ghi","Notes":null,"Favorite":false,"Login":{"Uris":[{"Uri":"x","Match":null}],"Totp":"ok"},"Fields":[{"Type":0,"Value":"C-1"},[],{}],"Edit":true})",
      R"([ 0, -12, 123456789012345678, 1234567890123456789, 1.5, -0.25e1, 1e400, 01, -, "a\"b\\c\/d\b\f\n\r\t", "\u00e9\ud83d\ude00", "Ábaco ✓ 漢字" ])",
      " { \"a\" : [ true , false , null ] , \"b\" : { } , \"c\" : [ ] }\n",
      "\"\xC3\xA9\xE2\x9C\x93\"",
      "\"\\ud800\"",
      "\"\\x\"",
      "[1,]",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "{1:2}",
      "nul",
      "tru",
      "[\"\x01\"]",
      "\"\xC0\x80\"",
      "\"\xED\xA0\x80\"",
      "[-0,0.0,2E+3,3e-2]",
      nested(100),
      nested(127),
      "{\"a\":" + nested(126) + "}",
  };
  const std::string replacements[] = {"}", "]", ",", ":", "\"", "\\", "\x01", "\xFF",
                                      "x", " ", "0", "{", "[",  ".",  "e",    "-"};
  std::vector<std::string> texts;
  for (const auto& doc : documents) {
    texts.push_back(doc);
    // A document of L bytes gives itself, L prefixes and 16 L replacements: the four bytes of [1,]
    // make 69 texts. Cutting and replacing work on bytes, not characters, so multi-byte UTF-8
    // sequences are broken up too.
    for (std::size_t i = 0; i < doc.size(); ++i) {
      texts.push_back(doc.substr(0, i));
      for (const auto& r : replacements) texts.push_back(doc.substr(0, i) + r + doc.substr(i + 1));
    }
  }
  std::size_t failures = 0;
  for (const auto& text : texts) {
    for (const std::size_t depth : {0u, 1u, 3u}) {
      const auto read = outcome(text, depth, false);
      const auto skipped = outcome(text, depth, true);
      // failures goes up just when the outcomes differ, and the first 20 are printed. The total is
      // checked at the end, so one fault cannot flood the log and is still counted in full.
      if (read != skipped && ++failures <= 20) {
        ADD_FAILURE() << "depth " << depth << " text " << text << "\n read: " << read << "\n skip: " << skipped;
      }
    }
  }
  EXPECT_EQ(failures, 0u);
}

}  // namespace
}  // namespace tessary::store
