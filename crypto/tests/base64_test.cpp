#include "crypto/base64.h"

#include <gtest/gtest.h>

namespace tessary::crypto {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, Rfc4648Section10Vectors) {
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64_encode(bytes_of(plain)), encoded);
    EXPECT_EQ(base64_encode_secret(bytes_of(plain)).view(), encoded);
    auto decoded = base64_decode(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(*decoded, bytes_of(plain));
    auto secret = base64_decode_secret(encoded);
    ASSERT_TRUE(secret) << encoded;
    EXPECT_EQ(secret->view(), plain);
  }
}

TEST(Base64, AcceptedSpellings) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Zg", "f"},   // padding optional
      {"Zg=", "f"},  // partial padding
      {"Zm8", "fo"},
      {"  Zm9v\n", "foo"},          // surrounding ASCII white space
      {"\u00a0Zm9v\u2003", "foo"},  // surrounding Unicode White_Space
      {"\u3000", ""},               // white space only decodes to nothing
      {"+/+/", "\xfb\xff\xbf"},
  };
  for (const auto& [text, plain] : cases) {
    auto decoded = base64_decode(text);
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(*decoded, bytes_of(plain)) << text;
  }
}

TEST(Base64, RefusedSpellings) {
  const std::string_view cases[] = {
      "Z",           // a last group of one symbol
      "Zm9vY",       // the same after a full group
      "Zh==",        // non-zero unused bits (canonical: Zg==)
      "Zm9=",        // non-zero unused bits (canonical: Zm8=)
      "Zm 9v",       // inner white space
      "Zm9v\nYmFy",  // inner line break
      "Zm9v-_",      // URL-safe alphabet
      "Zg==Zg==",    // something after padding
      "=",           // padding without symbols
      "Zm9v=",       // padding after a full group
      "Zg===",       // too much padding
      "Zm8==",       // too much padding for two bytes
      "Zm9v!",       // foreign character
      "Zm9vYg=a",    // symbol after "="
      "\xc3\xa9",    // non-ASCII letter
  };
  for (const auto text : cases) {
    auto decoded = base64_decode(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error(), CryptoError::invalid_base64()) << text;
    EXPECT_FALSE(base64_decode_secret(text)) << text;
  }
}

// Stored values decode only in the spelling base64_encode writes, and a
// refusal says what and where.
TEST(Base64, CanonicalDecodingNamesTheFault) {
  using K = Base64Fault::Kind;
  struct Case {
    std::string_view text;
    std::expected<std::string_view, Base64Fault> result;
  };
  auto bad = [](K kind, std::size_t offset = 0, std::uint8_t symbol = 0) {
    return std::unexpected(Base64Fault{kind, offset, symbol});
  };
  const Case cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9vYmFy", "foobar"},
      {"+/+/", "\xfb\xff\xbf"},
      {"Zg", bad(K::InvalidPadding)},  // padding stripped
      {"Zg=", bad(K::InvalidPadding)},
      {"Zm9vYmE", bad(K::InvalidPadding)},
      {"Z", bad(K::InvalidLength, 1)},
      {"Zm9vY", bad(K::InvalidLength, 5)},
      {"Zh==", bad(K::InvalidLastSymbol, 1, 'h')},
      {"Zm9=", bad(K::InvalidLastSymbol, 2, '9')},
      {"Zm-v", bad(K::InvalidSymbol, 2, '-')},  // URL-safe alphabet
      {"Zm9v-_", bad(K::InvalidSymbol, 4, '-')},
      {"Zm9vYm_y", bad(K::InvalidSymbol, 6, '_')},
      {" Zm9v", bad(K::InvalidSymbol, 0, ' ')},  // nothing is trimmed
      {"Zm9v\n", bad(K::InvalidSymbol, 4, '\n')},
      {"-AAA\n", bad(K::InvalidSymbol, 4, '\n')},  // a stray last byte is named first
      {"\xc3\xa9", bad(K::InvalidSymbol, 0, 0xc3)},
      {"=", bad(K::InvalidSymbol, 0, '=')},
      {"Z===", bad(K::InvalidSymbol, 1, '=')},
      {"Zm9v=", bad(K::InvalidSymbol, 4, '=')},
      {"Zg===", bad(K::InvalidSymbol, 2, '=')},
      {"Zg==Zg==", bad(K::InvalidSymbol, 2, '=')},
      {"Zm9vYg=a", bad(K::InvalidSymbol, 6, '=')},  // symbol after "=": the "=" is named
  };
  for (const auto& [text, result] : cases) {
    auto decoded = base64_decode_canonical(text);
    if (result) {
      ASSERT_TRUE(decoded) << text << ": " << decoded.error().message();
      EXPECT_EQ(*decoded, bytes_of(*result)) << text;
    } else {
      ASSERT_FALSE(decoded) << text;
      EXPECT_EQ(decoded.error(), result.error()) << text << ": " << decoded.error().message();
    }
  }
}

TEST(Base64, CanonicalFaultTexts) {
  using K = Base64Fault::Kind;
  EXPECT_EQ((Base64Fault{K::InvalidSymbol, 3, 45}).message(), "Invalid symbol 45, offset 3.");
  EXPECT_EQ((Base64Fault{K::InvalidLength, 5, 0}).message(), "Invalid input length: 5");
  EXPECT_EQ((Base64Fault{K::InvalidLastSymbol, 1, 104}).message(), "Invalid last symbol 104, offset 1.");
  EXPECT_EQ((Base64Fault{K::InvalidPadding, 0, 0}).message(), "Invalid padding");
}

TEST(Base64, EveryLengthRoundTrips) {
  std::vector<std::uint8_t> data;
  for (int n = 0; n < 70; ++n) {
    auto decoded = base64_decode(base64_encode(data));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, data);
    auto canonical = base64_decode_canonical(base64_encode(data));
    ASSERT_TRUE(canonical) << n;
    EXPECT_EQ(*canonical, data);
    data.push_back(static_cast<std::uint8_t>(n * 37 + 11));
  }
}

// Symbols are decoded four at a time: a refused byte is caught wherever it
// falls, in a whole group or in the last, partial one.
TEST(Base64, ARefusedSymbolAnywhereRefusesTheText) {
  std::vector<std::uint8_t> data;
  for (int n = 1; n < 40; ++n) {
    data.push_back(static_cast<std::uint8_t>(n * 53 + 7));
    const std::string good = base64_encode(data);
    const std::size_t symbols = good.find('=') == std::string::npos ? good.size() : good.find('=');
    for (std::size_t at = 0; at < symbols; ++at) {
      for (const char bad : {'*', '-', '_', '\xff', '\0', '='}) {
        // "=" in the last place may spell a padded text of its own.
        if (bad == '=' && at + 1 == symbols) continue;
        std::string text = good;
        text[at] = bad;
        EXPECT_FALSE(base64_decode(text)) << good << " with " << static_cast<int>(bad) << " at " << at;
      }
    }
  }
}

// Long texts are decoded sixteen symbols at a time: every symbol keeps its
// value in every place of a block, and every byte outside the alphabet is
// refused in every place of one.
TEST(Base64, LongTextsDecodeEverySymbolInEveryPlace) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t turn = 0; turn < 16; ++turn) {
    const std::string text = alphabet.substr(turn) + alphabet.substr(0, turn);
    auto decoded = base64_decode(text);
    ASSERT_TRUE(decoded) << turn;
    EXPECT_EQ(base64_encode(*decoded), text);
  }
  std::string good = alphabet;
  for (int byte = 0; byte < 256; ++byte) {
    const char bad = static_cast<char>(byte);
    if (alphabet.find(bad) != std::string::npos) continue;
    for (const std::size_t at : {0u, 3u, 7u, 11u, 15u, 16u, 30u, 47u, 63u}) {
      // "=" in the last place spells a padded text of its own.
      if (bad == '=' && at == 63u) continue;
      std::string text = good;
      text[at] = bad;
      EXPECT_FALSE(base64_decode(text)) << byte << " at " << at;
    }
  }
}

TEST(Base64Url, Rfc4648VectorsWithoutPaddingAndTheUrlAlphabet) {
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""},           {"f", "Zg"},          {"fo", "Zm8"},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "-_-_"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64url_encode(bytes_of(plain)), encoded);
    EXPECT_EQ(base64url_encode_secret(bytes_of(plain)).view(), encoded);
    auto decoded = base64url_decode(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(*decoded, bytes_of(plain));
  }
}

TEST(Base64Url, RefusesEveryOtherSpelling) {
  const std::string_view cases[] = {
      "Zg==",    // padding
      "Zm8=",    // padding
      "Zh",      // non-zero unused bits (canonical: Zg)
      "Zm9",     // non-zero unused bits (canonical: Zm8)
      "Z",       // one symbol in the last group
      "Zm9vY",   // the same after a full group
      "+/+/",    // standard alphabet
      " Zm9v",   // white space is not trimmed
      "Zm9v\n",  // nor a line break
      "Zm 9v",   // inner white space
      "Zm9v!",   // foreign character
  };
  for (const auto text : cases) {
    auto decoded = base64url_decode(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error(), CryptoError::invalid_base64()) << text;
  }
}

TEST(Base64Url, EveryLengthRoundTrips) {
  std::vector<std::uint8_t> data;
  for (int n = 0; n < 70; ++n) {
    const auto text = base64url_encode(data);
    EXPECT_EQ(text.size(), (data.size() * 8 + 5) / 6);
    auto decoded = base64url_decode(text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, data);
    data.push_back(static_cast<std::uint8_t>(n * 37 + 250));
  }
}

}  // namespace
}  // namespace tessary::crypto
