/*
 * Tests the random draw and the password and passphrase makers built on it. Scripted sources feed
 * draw_below exact words, so that rejection and the number of bytes read can be checked; the
 * makers mostly run on the system source many times over. Those repeated runs rely on sample sizes
 * large enough that a missing character or word points to a fault and not to chance.
 */
#include "vault/generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <string>

#include "vault/random_draw.h"

namespace tessary::vault {
namespace {

// Hands out scripted bytes, then fails; counts what was read.
class ScriptedRandom final : public crypto::RandomSource {
 public:
  explicit ScriptedRandom(std::deque<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::expected<void, crypto::CryptoError> fill(std::span<std::uint8_t> out) override {
    // Checked before anything is taken, so a request larger than what is left fails whole: no
    // bytes are consumed and read() does not move.
    if (bytes_.size() < out.size()) return std::unexpected(crypto::CryptoError::internal("scripted source empty"));
    for (auto& b : out) {
      b = bytes_.front();
      bytes_.pop_front();
    }
    read_ += out.size();
    return {};
  }
  std::size_t read() const { return read_; }

 private:
  std::deque<std::uint8_t> bytes_;
  std::size_t read_ = 0;
};

// The system source, counting its calls.
class CountingRandom final : public crypto::RandomSource {
 public:
  std::expected<void, crypto::CryptoError> fill(std::span<std::uint8_t> out) override {
    ++calls;
    return crypto::system_random().fill(out);
  }
  int calls = 0;
};

// Appends the highest byte first, the order in which draw_below puts words together: 33554432
// (0x02000000) becomes 2, 0, 0, 0.
void push_word(std::deque<std::uint8_t>& bytes, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
}

TEST(DrawInZone, EveryResultHasTheSameNumberOfAcceptedWords) {
  // Exhaustive over 8-bit words: any bias of the method would show here.
  for (unsigned n = 1; n <= 255; ++n) {
    std::map<unsigned, int> hits;
    for (unsigned word = 0; word <= 255; ++word) {
      bool used = false;
      const auto drawn =
          detail::draw_in_zone<std::uint8_t, std::uint16_t>(static_cast<std::uint8_t>(n), [&](std::uint8_t& v) {
            if (used) return false;  // rejected: stop instead of reading another word
            used = true;
            v = static_cast<std::uint8_t>(word);
            return true;
          });
      if (drawn) {
        ASSERT_LT(*drawn, n);
        ++hits[*drawn];
      }
    }
    // A result that is never drawn has no entry in the map, so the comparison of counts below
    // would not notice it; the size check does.
    ASSERT_EQ(hits.size(), n) << "n=" << n;
    const int first = hits.begin()->second;
    for (const auto& [value, count] : hits) EXPECT_EQ(count, first) << "n=" << n << " value=" << value;
  }
}

TEST(DrawBelow, RejectsWordsOutsideTheZoneAndRedraws) {
  // n = 100: the zone ends at 3355443199; word 33554432 gives low part 3355443200.
  std::deque<std::uint8_t> bytes;
  // The word is multiplied by n; the high half of the product is the index and the low half
  // decides acceptance. 33554432 * 100 = 3355443200 is one above the zone, so it is rejected.
  // 33554431 * 100 = 3355443100 lies inside it, with high half 0. Two words of four bytes make the
  // 8 bytes read.
  push_word(bytes, 33554432);
  push_word(bytes, 33554431);
  ScriptedRandom random(bytes);
  const auto drawn = draw_below(100, random);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(*drawn, 0u);
  EXPECT_EQ(random.read(), 8u);
}

TEST(DrawBelow, HighWordIsTheIndex) {
  std::deque<std::uint8_t> bytes;
  push_word(bytes, 0xFFFFFFFFu);  // n = 2: low part 0xFFFFFFFE is above the zone 0x7FFFFFFF
  push_word(bytes, 0x80000000u);  // product 2^32: index 1, low part 0
  ScriptedRandom random(bytes);
  EXPECT_EQ(draw_below(2, random).value(), 1u);
  EXPECT_EQ(random.read(), 8u);
}

TEST(DrawBelow, LargeBoundReadsSixtyFourBitWords) {
  ScriptedRandom random(std::deque<std::uint8_t>(8, 0));
  // The bound is one more than 32 bits can count, so a single 64-bit word is read, and a zero word
  // gives index 0.
  EXPECT_EQ(draw_below((std::uint64_t{1} << 32) + 1, random).value(), 0u);
  EXPECT_EQ(random.read(), 8u);
}

TEST(DrawBelow, SourceFailureIsReported) {
  ScriptedRandom random({1, 2});
  const auto drawn = draw_below(10, random);
  ASSERT_FALSE(drawn);
  EXPECT_EQ(drawn.error().kind(), crypto::CryptoErrorKind::Internal);
}

TEST(MakePassword, LengthBounds) {
  for (const std::uint64_t bad : {std::uint64_t{0}, std::uint64_t{4}, std::uint64_t{129}}) {
    CountingRandom random;
    PasswordOptions options;
    options.length = bad;
    const auto made = make_password(options, random);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind(), VaultErrorKind::InvalidInput);
    EXPECT_EQ(made.error().detail(), "O tamanho deve ficar entre 5 e 128");
    EXPECT_EQ(random.calls, 0) << "nothing is drawn before the check";
  }
  for (const std::uint64_t good : {std::uint64_t{5}, std::uint64_t{64}, std::uint64_t{128}}) {
    PasswordOptions options;
    options.length = good;
    EXPECT_EQ(make_password(options).value().size(), good);
  }
}

bool holds_any(const std::string& text, std::string_view set) { return text.find_first_of(set) != std::string::npos; }

TEST(MakePassword, EveryChosenSetIsPresent) {
  // The tightest case: four sets in five characters. Drawn freely from all 85 characters, about
  // half of such passwords would hold no digit, since (75/85)^5 is about 0.53, so 2000 passes
  // would soon show a missing guarantee.
  PasswordOptions options{
      .length = 5, .uppercase = true, .lowercase = true, .digits = true, .symbols = true, .avoidAmbiguous = false};
  for (int i = 0; i < 2000; ++i) {
    const std::string password(make_password(options).value().view());
    ASSERT_TRUE(holds_any(password, "abcdefghijklmnopqrstuvwxyz")) << password;
    ASSERT_TRUE(holds_any(password, "ABCDEFGHIJKLMNOPQRSTUVWXYZ")) << password;
    ASSERT_TRUE(holds_any(password, "0123456789")) << password;
    ASSERT_TRUE(holds_any(password, "!@#$%^&*()-_=+[]{};:,.?")) << password;
  }
}

TEST(MakePassword, SetsLeftOutAreAbsent) {
  PasswordOptions options{
      .length = 40, .uppercase = false, .lowercase = false, .digits = true, .symbols = false, .avoidAmbiguous = false};
  for (int i = 0; i < 200; ++i) {
    const std::string password(make_password(options).value().view());
    ASSERT_EQ(password.find_first_not_of("0123456789"), std::string::npos) << password;
  }
}

// With every set switched off the maker falls back to lower case; it does not report an error.
TEST(MakePassword, NoFlagMeansLowerCaseOnly) {
  PasswordOptions options{
      .length = 64, .uppercase = false, .lowercase = false, .digits = false, .symbols = false, .avoidAmbiguous = false};
  const std::string password(make_password(options).value().view());
  EXPECT_EQ(password.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << password;
}

TEST(MakePassword, AvoidAmbiguousRemovesThemAndOnlyThem) {
  PasswordOptions options{
      .length = 128, .uppercase = true, .lowercase = true, .digits = true, .symbols = true, .avoidAmbiguous = true};
  std::set<char> seen;
  for (int i = 0; i < 300; ++i) {
    const std::string password(make_password(options).value().view());
    ASSERT_FALSE(holds_any(password, "lI1O0")) << password;
    seen.insert(password.begin(), password.end());
  }
  // 85 characters less the five ambiguous ones leaves 80. The 300 passwords of 128 give 38400
  // characters, about 480 for each, so one that never shows up is not bad luck.
  EXPECT_EQ(seen.size(), 26u + 26u + 10u + 23u - 5u);
  options.avoidAmbiguous = false;
  std::set<char> all;
  for (int i = 0; i < 300; ++i) {
    const std::string password(make_password(options).value().view());
    all.insert(password.begin(), password.end());
  }
  EXPECT_EQ(all.size(), 85u) << "without the option every character appears";
}

TEST(MakePassword, DatabaseUserOptions) {
  const std::string password(make_password(database_user_password_options()).value().view());
  EXPECT_EQ(password.size(), 24u);
  EXPECT_EQ(password.find_first_not_of("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"), std::string::npos)
      << password;
}

TEST(MakePassword, RandomFailureGivesNoText) {
  ScriptedRandom random({});
  const auto made = make_password(PasswordOptions{}, random);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().kind(), VaultErrorKind::Crypto);
}

// Keeps empty parts. The separator must not be empty: find would then match at start every time
// and the loop would never end, which is why the empty-separator check below measures the joined
// text instead.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + separator.size();
  }
}

TEST(MakePassphrase, WordBounds) {
  for (const std::uint64_t bad : {std::uint64_t{2}, std::uint64_t{21}}) {
    PassphraseOptions options;
    options.words = bad;
    const auto made = make_passphrase(options);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().detail(), "Use de 3 a 20 palavras");
  }
  for (const std::uint64_t good : {std::uint64_t{3}, std::uint64_t{20}}) {
    PassphraseOptions options{.words = good, .separator = " ", .capitalize = false, .includeNumber = false};
    EXPECT_EQ(split(std::string(make_passphrase(options).value().view()), " ").size(), good);
  }
}

TEST(MakePassphrase, WordsComeFromTheListAndCoverIt) {
  PassphraseOptions options{.words = 20, .separator = "::", .capitalize = false, .includeNumber = false};
  std::set<std::string> seen;
  for (int i = 0; i < 400; ++i) {
    for (const auto& word : split(std::string(make_passphrase(options).value().view()), "::")) {
      ASSERT_GE(word.size(), 4u) << word;
      ASSERT_LE(word.size(), 5u) << word;
      ASSERT_EQ(word.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << word;
      seen.insert(word);
    }
  }
  // 400 phrases of 20 words make 8000 draws, about 26 for each of the 310 words, enough to meet
  // them all. The set is sorted, so its ends are the first and last words in byte order.
  EXPECT_EQ(seen.size(), 310u);
  EXPECT_EQ(*seen.begin(), "about");
  EXPECT_EQ(*seen.rbegin(), "patch");
}

TEST(MakePassphrase, CapitalizeNumberAndEmptySeparator) {
  PassphraseOptions options{.words = 3, .separator = "-", .capitalize = true, .includeNumber = true};
  std::set<std::string> numbers;
  for (int i = 0; i < 500; ++i) {
    const std::string text(make_passphrase(options).value().view());
    const auto words = split(text, "-");
    ASSERT_EQ(words.size(), 3u);
    for (const auto& word : words) ASSERT_TRUE(word[0] >= 'A' && word[0] <= 'Z') << text;
    // The number follows the last word with no separator, so the split still gives three parts. In
    // "About-About-Patch42" the last character that is not a digit is at 16, so the number starts
    // at 17.
    const auto digits_at = text.find_last_not_of("0123456789") + 1;
    const std::string number = text.substr(digits_at);
    ASSERT_GE(number.size(), 1u) << text;
    ASSERT_LE(number.size(), 2u) << text;
    ASSERT_TRUE(number.size() == 1 || number[0] != '0') << text;
    numbers.insert(number);
  }
  // One or two digits without a leading zero allow at most 100 values. Drawn evenly, 500 numbers
  // would miss fewer than one of them on average, so 90 leaves ample room.
  EXPECT_GT(numbers.size(), 90u);
  // Without separators only the total can be checked: four words of 4 or 5 letters come to between
  // 16 and 20.
  PassphraseOptions plain{.words = 4, .separator = "", .capitalize = false, .includeNumber = false};
  const std::string joined(make_passphrase(plain).value().view());
  EXPECT_GE(joined.size(), 16u);
  EXPECT_LE(joined.size(), 20u);
  EXPECT_EQ(joined.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
}

}  // namespace
}  // namespace tessary::vault
