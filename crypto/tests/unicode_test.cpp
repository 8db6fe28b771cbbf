#include "crypto/unicode.h"

#include <unicode/utf8.h>

#include <array>
#include <string>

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

TEST(Unicode, AsciiWhiteSpaceIsTabToCarriageReturnAndSpace) {
  for (char32_t c = 0; c < 0x80; ++c) {
    EXPECT_EQ(is_white_space(c), c == U' ' || (c >= U'\t' && c <= U'\r')) << static_cast<unsigned>(c);
  }
  for (const char32_t c : {U'\u0085', U'\u00a0', U'\u1680', U'\u2000', U'\u2029', U'\u3000'}) {
    EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
  }
  for (const char32_t c : {U'\u0080', U'\u200b', U'\ufeff', U'\u180e'}) EXPECT_FALSE(is_white_space(c));
}

TEST(Unicode, LowerCaseUsesFullMapping) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Joao@Example.COM", "joao@example.com"},
      {"ÉLODIE@EXEMPLO.BR", "élodie@exemplo.br"},
      {"ANA JOSÉ", "ana josé"},  // ASCII before the first other letter
      {"\u0130", "i\u0307"},     // İ lower-cases to i + combining dot (full mapping)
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

// Where a sequence goes wrong: the bytes before it stay valid, and its
// length counts the bytes read up to the one that cannot follow.
TEST(Unicode, Utf8FaultNamesTheFirstBadSequence) {
  struct Case {
    std::string_view bytes;
    std::optional<Utf8Fault> fault;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"h\xc3\xa9 \xf0\x9f\x98\x80", std::nullopt},
      {"ab\x80", Utf8Fault{2, 1}},            // a stray continuation byte
      {"\xc0\x80", Utf8Fault{0, 1}},          // a lead byte that opens nothing
      {"\xf5\x80\x80\x80", Utf8Fault{0, 1}},  // past the last lead byte
      {"a\xe0\x80\x80", Utf8Fault{1, 1}},     // overlong: wrong second byte
      {"\xed\xa0\x80", Utf8Fault{0, 1}},      // surrogate
      {"\xf4\x90\x80\x80", Utf8Fault{0, 1}},  // above U+10FFFF
      {"\xc3(", Utf8Fault{0, 1}},
      {"\xe2\x82x", Utf8Fault{0, 2}},
      {"ok\xf0\x9f\x98x", Utf8Fault{2, 3}},
      {"\xe2\x82", Utf8Fault{0, std::nullopt}},  // cut short at the end
      {"x\xf0\x9f", Utf8Fault{1, std::nullopt}},
      {"\xe0\x80", Utf8Fault{0, 1}},  // bad before short: bad wins
      // After and between runs of ASCII long enough to be read in blocks.
      {"abcdefghij\x80", Utf8Fault{10, 1}},
      {"abcdefgh\xc3", Utf8Fault{8, std::nullopt}},
      {"abcdefg\xc3\xa9xyzwvut\xff", Utf8Fault{16, 1}},
      {"abcdefgh\xc3\xa9ijklmnopqrstuvwxyz\xed\xa0\x80", Utf8Fault{28, 1}},
      {"0123456789abcdef\xe2\x82\xac"
       "0123456789abcdef",
       std::nullopt},
  };
  for (const auto& [bytes, fault] : cases) {
    EXPECT_EQ(find_utf8_fault(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())), fault)
        << ::testing::PrintToString(bytes);
  }
  EXPECT_EQ((Utf8Fault{2, 1}).message(), "invalid utf-8 sequence of 1 bytes from index 2");
  EXPECT_EQ((Utf8Fault{0, 3}).message(), "invalid utf-8 sequence of 3 bytes from index 0");
  EXPECT_EQ((Utf8Fault{1, std::nullopt}).message(), "incomplete utf-8 byte sequence from index 1");
}

// The one sequence rule every reader uses, against ICU's own decoder: every
// lead and second byte, with third and fourth bytes at each edge of the
// continuation range, and every sequence cut short.
TEST(Unicode, SequenceLengthAgreesWithIcu) {
  const std::array<unsigned char, 8> edges = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0xBF, 0xC0};
  const auto icu_length = [](std::string_view s) -> std::size_t {
    std::int32_t at = 0;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), at, static_cast<std::int32_t>(s.size()), c);
    return c < 0 ? 0 : static_cast<std::size_t>(at);
  };
  EXPECT_EQ(utf8_sequence_length(""), 0u);
  for (int lead = 0; lead < 256; ++lead) {
    for (int second = 0; second < 256; ++second) {
      for (const unsigned char third : edges) {
        for (const unsigned char fourth : edges) {
          const std::string bytes{static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third),
                                  static_cast<char>(fourth)};
          for (std::size_t cut = 1; cut <= bytes.size(); ++cut) {
            const std::string_view s(bytes.data(), cut);
            ASSERT_EQ(utf8_sequence_length(s), icu_length(s)) << ::testing::PrintToString(bytes) << " cut at " << cut;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tessary::crypto
