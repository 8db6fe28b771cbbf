#include "crypto/text_opener.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "crypto/base64.h"
#include "crypto/random.h"
#include "crypto/symmetric.h"
#include "crypto/text_sealer.h"

namespace tessary::crypto {
namespace {

// A sealed text with one byte of its MAC (part 2) or ciphertext (part 1) flipped.
std::string tampered(const std::string& sealed, int part) {
  const auto body = std::string_view(sealed).substr(2);
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t bar; (bar = body.find('|', start)) != std::string_view::npos; start = bar + 1) {
    parts.emplace_back(body.substr(start, bar - start));
  }
  parts.emplace_back(body.substr(start));
  auto bytes = base64_decode(parts[static_cast<std::size_t>(part)]).value();
  bytes[0] ^= 1;
  parts[static_cast<std::size_t>(part)] = base64_encode(bytes);
  return "2." + parts[0] + "|" + parts[1] + "|" + parts[2];
}

// Every form a stored text can take, under either of two keys: the opener
// gives exactly what decrypt_to_text gives, in any order of keys.
TEST(TextOpener, OpensEveryTextAsDecryptToTextDoes) {
  const auto a = SymmetricKey::generate().value();
  const auto b = SymmetricKey::generate().value();
  const std::string latin = encrypt_text("Conta do banco", a).value();
  const std::string accented = encrypt_text("Ábaco ✓ 漢字", b).value();
  const std::string empty_plain = encrypt_text("", a).value();
  const std::string long_plain = encrypt_text(std::string(5000, 'x'), a).value();
  const std::vector<std::uint8_t> not_utf8 = {0xff, 0xfe, 0x41};
  const std::string bad_utf8 = EncString::encrypt(not_utf8, a).value().fmt();
  const std::vector<std::string> texts = {
      latin,
      accented,
      empty_plain,
      long_plain,
      "",
      "  " + latin,
      latin + "\n",
      tampered(latin, 2),
      tampered(latin, 1),
      bad_utf8,
      "não é cifrado",
      "2.AAAA|BBBB|CCCC",
      "2.x|y|z",
      "2." + latin.substr(2) + "|extra",
      "0.AAAAAAAAAAAAAAAAAAAAAA==|AAAAAAAAAAAAAAAAAAAAAA==",
      "4.AAAA",
      "9.AAAA|BBBB|CCCC",
  };
  TextOpener opener;
  for (int round = 0; round < 2; ++round) {
    for (const auto& text : texts) {
      for (const SymmetricKey* key : {&a, &b}) {
        const auto expected = decrypt_to_text(text, *key);
        const auto opened = opener.open(text, *key);
        ASSERT_EQ(opened.has_value(), expected.has_value()) << text;
        if (expected) {
          EXPECT_EQ(*opened, expected->view()) << text;
        } else {
          EXPECT_EQ(opened.error(), expected.error()) << text;
        }
      }
    }
  }
}

TEST(TextOpener, PlainTypeTwoTextsTakeTheFastWayEvenAcrossKeys) {
  const auto a = SymmetricKey::generate().value();
  const auto b = SymmetricKey::generate().value();
  const std::string under_a = encrypt_text("um", a).value();
  const std::string under_b = encrypt_text("dois", b).value();
  TextOpener opener;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(opener.open(under_a, a).value(), "um");
    EXPECT_EQ(opener.open(under_b, b).value(), "dois");
  }
  EXPECT_EQ(opener.slow_opens(), 0u);
  EXPECT_FALSE(opener.open(under_a, b));
  EXPECT_EQ(opener.slow_opens(), 1u);
  EXPECT_EQ(opener.open(under_a, a).value(), "um");
}

// Texts of every length across the first blocks, sealed by the one-shot
// sealer and by the sealer that keeps its contexts, open on the fast way to
// exactly their plaintext: each block is unchained from the right one, the
// first from the IV, and the MAC matches the other implementation's.
TEST(TextOpener, OpensEveryLengthOnTheFastWay) {
  const auto key = SymmetricKey::generate().value();
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> letter(0x20, 0x7e);
  TextSealer sealer(system_random());
  TextOpener opener;
  for (std::size_t length = 1; length <= 100; ++length) {
    std::string plain;
    for (std::size_t i = 0; i < length; ++i) plain.push_back(static_cast<char>(letter(rng)));
    for (const auto& sealed : {encrypt_text(plain, key).value(), sealer.seal(plain, key).value()}) {
      EXPECT_EQ(opener.open(sealed, key).value(), plain) << "seed " << seed << ", length " << length;
      EXPECT_EQ(decrypt_to_text(sealed, key).value().view(), plain) << "seed " << seed << ", length " << length;
    }
  }
  EXPECT_EQ(opener.slow_opens(), 0u);
}

}  // namespace
}  // namespace tessary::crypto
