#include "app/bridge/wiped_json.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace tessary::app {
namespace {

using json = nlohmann::json;

// Reads `text` as nlohmann::json::parse does: the same value, of the same
// types (1 and 1.0 differ), or refused by both.
void expect_same_as_nlohmann(const std::string& text, const std::string& context = "") {
  const auto ours = read_wiped_json(text);
  const auto theirs = json::parse(text, nullptr, false);
  ASSERT_EQ(ours.is_discarded(), theirs.is_discarded()) << context << " text: " << text;
  if (ours.is_discarded()) return;
  EXPECT_EQ(ours.dump(), theirs.dump()) << context << " text: " << text;
  EXPECT_EQ(ours, theirs) << context << " text: " << text;
}

TEST(WipedJson, ReadsWhatTheLibraryReads) {
  const char* texts[] = {
      R"({"token":"abc","cmd":"vault_unlock","bytes":false,"args":{"profileId":"p1","password":"cavalo"}})",
      "0",
      "-0",
      "1.5",
      "1e3",
      "-1",
      "2E-2",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "1.7976931348623157e308",
      R"("\u00e7\ud83d\udd10\n\"\\\/\b\f\r\t")",
      "\"ção🔐\"",
      R"({"a":1,"a":2})",
      R"([[],{},[{}],""])",
      " \t\r\n{ \"a\" : [ 1 , true , false , null ] } \n",
      "true",
      "false",
      "null",
      R"({"":""})",
      // refused
      "",
      " ",
      "{",
      "}",
      "[1,]",
      "{\"a\":1,}",
      "01",
      "-01",
      "1.",
      ".5",
      "-",
      "1e",
      "1e+",
      "+1",
      R"("\x")",
      "\"\x01\"",
      R"("\ud800")",
      R"("\udc00")",
      R"("\ud800\u0041")",
      R"("\u12G4")",
      "\"\xff\"",
      "\"\xc0\xaf\"",
      "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"",
      "\"abc",
      "tru",
      "nul",
      "falsey",
      "{\"a\" 1}",
      "[1 2]",
      "1 2",
      "{} x",
      "{1:2}",
      "[\"a\"\"b\"]",
      "NaN",
      "Infinity",
  };
  for (const char* text : texts) expect_same_as_nlohmann(text);
}

TEST(WipedJson, RefusesNestingBeyondItsBound) {
  EXPECT_FALSE(read_wiped_json(std::string(512, '[') + std::string(512, ']')).is_discarded());
  EXPECT_TRUE(read_wiped_json(std::string(600, '[') + std::string(600, ']')).is_discarded());
}

// Texts made of JSON's own pieces, so that most are near-valid, and whole
// documents with one byte changed.
TEST(WipedJson, AgreesWithTheLibraryOnRandomTexts) {
  const char* pieces[] = {"{",       "}",       "[",       "]",    ",", ":", "\"",   "\"a\"", "\\",
                          "\\u00e7", "\\ud83d", "\\udd10", "0",    "1", "-", ".",    "e",     "+",
                          "9",       "true",    "false",   "null", " ", "ç", "\xff", "\"k\":"};
  const std::string documents[] = {R"({"a":[1,-2.5e3,"x\u00e7"],"b":{"c":null,"d":true}})",
                                   R"(["\ud83d\udd10",18446744073709551615,-9223372036854775808])"};
  const auto seed = std::random_device{}();
  std::mt19937 random(seed);
  for (int i = 0; i < 4000; ++i) {
    std::string text;
    if (i % 2 == 0) {
      const int n = std::uniform_int_distribution<int>(1, 12)(random);
      for (int p = 0; p < n; ++p)
        text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
    } else {
      text = documents[(i / 2) % 2];
      text[std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random)] =
          static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
    }
    expect_same_as_nlohmann(text, "seed " + std::to_string(seed));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace tessary::app
