#include "crypto/unicode.h"

#include <gtest/gtest.h>

namespace tessary::crypto {
namespace {

TEST(Unicode, TrimsUnicodeWhiteSpaceOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"   ", ""},
      {" \t\r\n a b \n", "a b"},
      {"\u00a0x\u00a0", "x"},              // no-break space
      {"\u2028\u3000x\u2003\u0085", "x"},  // line separator, ideographic space, em space, NEL
      {"\u200bx\u200b", "\u200bx\u200b"},  // zero-width space is not White_Space
      {"\xff x \xff", "\xff x \xff"},      // ill-formed bytes are kept
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim_white_space(in), out) << in;
}

TEST(Unicode, LowerCaseUsesFullMapping) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Joao@Example.COM", "joao@example.com"},
      {"ÉLODIE@EXEMPLO.BR", "élodie@exemplo.br"},
      {"\u0130", "i\u0307"},  // İ lower-cases to i + combining dot (full mapping)
      {"ΣΟΦΙΑ", "σοφια"},
      {"\xff"
       "ABC\xc3",
       "\xff"
       "abc\xc3"},  // ill-formed bytes pass through
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(to_lower(in), out) << in;
}

TEST(Unicode, UpperFirstMapsOnlyTheFirstCharacter) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"type", "Type"}, {"Type", "Type"}, {"passwordHistory", "PasswordHistory"},
      {"ßx", "SSx"},  // full mapping may lengthen
      {"élan", "Élan"}, {"1abc", "1abc"}, {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(upper_first(in), out) << in;
  EXPECT_EQ(to_upper("straße"), "STRASSE");
}

TEST(Unicode, ScalarCountAndValidity) {
  EXPECT_EQ(utf8_scalar_count(""), 0u);
  EXPECT_EQ(utf8_scalar_count("abc"), 3u);
  EXPECT_EQ(utf8_scalar_count("ação"), 4u);
  EXPECT_EQ(utf8_scalar_count("\U0001F600x"), 2u);
  EXPECT_EQ(utf8_scalar_count("\xff\xfe"), 2u);

  const std::pair<std::string_view, bool> cases[] = {
      {"", true},
      {"ação \U0001F600", true},
      {"\xc3", false},
      {"\xc0\xaf", false},          // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {std::string_view("a\0b", 3), true},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_utf8(text), valid);
}

}  // namespace
}  // namespace tessary::crypto
