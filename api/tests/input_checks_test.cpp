/*
 * Runs the checks on typed or received text over literal cases, without a server: the id format,
 * the eight-digit code and the search for a trimmed text.
 */
#include "api/input_checks.h"

#include <gtest/gtest.h>

namespace tessary::api {
namespace {

constexpr std::string_view lower_id = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
constexpr std::string_view upper_id = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";

TEST(ParseId, CanonicalIdsComeBackUnchanged) {
  // Letter case is accepted as it comes and not folded, so two spellings of one id remain
  // different strings.
  for (std::string_view id : {lower_id, upper_id, std::string_view("3F2504e0-4f89-11D3-9a0c-0305E82c3301")}) {
    auto parsed = parse_id(id);
    ASSERT_TRUE(parsed.has_value()) << id;
    EXPECT_EQ(*parsed, id);
  }
}

TEST(ParseId, EverythingElseIsTheInvalidInputStatus) {
  // Nothing is trimmed or repaired. The sixth text still has 36 characters and four dashes, but
  // one dash is misplaced.
  const std::string_view refused[] = {
      " 3f2504e0-4f89-11d3-9a0c-0305e82c3301",
      "3f2504e0-4f89-11d3-9a0c-0305e82c3301 ",
      "{3f2504e0-4f89-11d3-9a0c-0305e82c3301}",
      "3f2504e04f8911d39a0c0305e82c3301",
      "3f2504e0-4f89-11d3-9a0c-0305e82c330g",
      "3f2504e0-4f8911-d3-9a0c-0305e82c3301",
      "3f2504e0-4f89-11d3-9a0c-0305e82c330",
      "",
      "../../api/sync",
  };
  for (auto text : refused) {
    auto parsed = parse_id(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error(), ApiError::status(400, "INVALID_INPUT", "Identificador inválido"));
    EXPECT_EQ(parsed.error().message(), "Identificador inválido");
  }
}

TEST(ExtractDigits, TypedCodes) {
  struct Case {
    std::string_view typed;
    std::optional<std::string> expected;
  };
  // Unicode blanks are dropped only at the ends. Between digits just the space and the dash may
  // stand, so an inner tab or no-break space refuses the code. Exactly eight digits must remain.
  const Case cases[] = {
      {"12345678", "12345678"},
      {"  1234 - 5678  ", "12345678"},
      {"12 34 56 78", "12345678"},
      {"\xC2\xA0"
       "1234-5678\t",
       "12345678"},  // Unicode blanks trimmed at the ends
      {"1234567", std::nullopt},
      {"123456789", std::nullopt},
      {"1234.5678", std::nullopt},
      {"1234\t5678", std::nullopt},
      {"1234\xC2\xA0"
       "5678",
       std::nullopt},
      {"1234a5678", std::nullopt},
      {"    ", std::nullopt},
      {"", std::nullopt},
      {"\xFF"
       "12345678",
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extract_digits(c.typed), c.expected) << c.typed;
  }
}

// Only the second argument is trimmed, here even of an em space. If nothing is left the answer is
// false, although a plain find would match an empty text.
TEST(ContainsTrimmed, Cases) {
  EXPECT_FALSE(contains_trimmed("abcdef", ""));
  EXPECT_FALSE(contains_trimmed("abcdef", "   "));
  EXPECT_TRUE(contains_trimmed("abcdef", "  cd  "));
  EXPECT_FALSE(contains_trimmed("abcdef", "CD"));
  EXPECT_TRUE(contains_trimmed("minha senha forte", "\xE2\x80\x83senha\n"));
  EXPECT_FALSE(contains_trimmed(" abc", " abc x"));
}

}  // namespace
}  // namespace tessary::api
