#include "crypto/text_sealer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/symmetric.h"
#include "crypto/tests/helpers.h"

namespace tessary::crypto {
namespace {

// Gives the same bytes to whoever draws the same amounts from it, so the
// sealer and encrypt_text can be made to use the same IVs.
struct ReplayRandom final : RandomSource {
  std::uint8_t next = 1;
  [[nodiscard]] std::expected<void, CryptoError> fill(std::span<std::uint8_t> out) override {
    for (auto& b : out) b = next++;
    return {};
  }
};

// Texts of every padding case (empty, one short of a block, a block, one
// over, many blocks) and non-ASCII ones, under two keys in turn: with the same
// IV the sealer writes exactly encrypt_text's text, and the text opens.
TEST(TextSealer, SealsAsEncryptTextDoes) {
  const SymmetricKey a = testing::test_key(0);
  const SymmetricKey b = testing::test_key(100);
  const std::vector<std::string> texts = {"",
                                          "x",
                                          std::string(15, 'a'),
                                          std::string(16, 'b'),
                                          std::string(17, 'c'),
                                          std::string(5000, 'd'),
                                          "Ábaco ✓ 漢字",
                                          std::string("com\0zero", 8)};
  ReplayRandom ours, theirs;
  TextSealer sealer(ours);
  for (int round = 0; round < 2; ++round) {
    for (const auto& text : texts) {
      for (const SymmetricKey* key : {&a, &b, &b, &a}) {
        const auto sealed = sealer.seal(text, *key);
        const auto expected = encrypt_text(text, *key, theirs);
        ASSERT_TRUE(sealed) << sealed.error().debug();
        ASSERT_TRUE(expected);
        EXPECT_EQ(*sealed, *expected) << text.size() << " bytes";
        const auto opened = decrypt_to_text(*sealed, *key);
        ASSERT_TRUE(opened) << opened.error().debug();
        EXPECT_EQ(opened->view(), text);
      }
    }
  }
}

// Each text gets its own IV from the system's source: the same text twice
// gives two different sealed texts.
TEST(TextSealer, FreshIvForEveryText) {
  const SymmetricKey key = testing::test_key(3);
  TextSealer sealer;
  const auto first = sealer.seal("mesmo texto", key);
  const auto second = sealer.seal("mesmo texto", key);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->substr(0, 2), "2.");
}

TEST(TextSealer, RandomSourceFailureIsTheError) {
  testing::FailingRandom failing;
  TextSealer sealer(failing);
  const auto sealed = sealer.seal("texto", testing::test_key(5));
  ASSERT_FALSE(sealed);
  EXPECT_EQ(sealed.error(), CryptoError::internal("gerador aleatório do sistema falhou"));
  EXPECT_EQ(failing.calls, 1);
}

}  // namespace
}  // namespace tessary::crypto
