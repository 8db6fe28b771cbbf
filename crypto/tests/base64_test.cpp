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

TEST(Base64, EveryLengthRoundTrips) {
  std::vector<std::uint8_t> data;
  for (int n = 0; n < 70; ++n) {
    auto decoded = base64_decode(base64_encode(data));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, data);
    data.push_back(static_cast<std::uint8_t>(n * 37 + 11));
  }
}

TEST(Base64Url, Rfc4648VectorsWithoutPaddingAndTheUrlAlphabet) {
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""},           {"f", "Zg"},          {"fo", "Zm8"},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "-_-_"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64url_encode(bytes_of(plain)), encoded);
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
