#include "crypto/text_sealer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/symmetric.h"
#include "crypto/tests/helpers.h"
#include "crypto/text_opener.h"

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

// The key whose raw bytes are test_key(0)'s with byte `at` flipped.
SymmetricKey flipped_at(std::size_t at) {
  auto raw = testing::counting(SymmetricKey::kSize);
  raw[at] ^= 1;
  return *SymmetricKey::from_bytes(raw);
}

// One sealer seals under A, then B, then A again, where B differs from A in
// every byte, in one half only or in one byte at either end: each text opens
// under the key it was sealed with and not under the other, and one opener
// taking the keys in turn opens it the fast way. Both keep their keyed
// contexts only while the very same key comes again.
TEST(TextSealer, FollowsEveryChangeOfKeyAsDoesTheOpener) {
  const SymmetricKey a = testing::test_key(0);
  const SymmetricKey far = testing::test_key(100);
  struct Case {
    const char* differs;
    SymmetricKey b;
  };
  const Case cases[] = {
      {"every byte", far.clone()},
      {"the MAC half only", SymmetricKey::from_halves(a.enc_key(), far.mac_key())},
      {"the encryption half only", SymmetricKey::from_halves(far.enc_key(), a.mac_key())},
      {"the first byte only", flipped_at(0)},
      {"the last byte only", flipped_at(SymmetricKey::kSize - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.differs);
    ReplayRandom random;
    TextSealer sealer(random);
    TextOpener opener;
    const SymmetricKey* order[] = {&a, &c.b, &a};
    for (int i = 0; i < 3; ++i) {
      const SymmetricKey& own = *order[i];
      const SymmetricKey& other = &own == &a ? c.b : a;
      const std::string text = "texto " + std::to_string(i);
      const auto sealed = sealer.seal(text, own);
      ASSERT_TRUE(sealed) << sealed.error().debug();
      const auto opened = decrypt_to_text(*sealed, own);
      ASSERT_TRUE(opened) << i << ": " << opened.error().debug();
      EXPECT_EQ(opened->view(), text) << i;
      const auto wrong = decrypt_to_text(*sealed, other);
      EXPECT_TRUE(!wrong || wrong->view() != text) << i;
      for (int round = 0; round < 2; ++round) {
        const std::size_t slow = opener.slow_opens();
        const auto fast = opener.open(*sealed, own);
        ASSERT_TRUE(fast) << i << ": " << fast.error().debug();
        EXPECT_EQ(*fast, text) << i;
        EXPECT_EQ(opener.slow_opens(), slow) << i;
        const auto refused = opener.open(*sealed, other);
        EXPECT_TRUE(!refused || *refused != text) << i;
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
