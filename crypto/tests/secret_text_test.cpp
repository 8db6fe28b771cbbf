/*
 * Proves that characters held in SecretText are zeroed before their memory is handed back, and
 * that moves, clone and clear keep their promises. ObservedText is the same template over
 * RecordingUpstream, so blocks given back land in ReturnedBlocks::contents, where a test can read
 * them. That record is shared by the tests that use it, so they empty it before acting. Where
 * blocks are not recorded, a test reads the buffer through a pointer taken before the wipe.
 */
#include "crypto/secret_text.h"

#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/tests/recording_allocator.h"
#include "crypto/wipe.h"

namespace tessary::crypto {
namespace {

static_assert(!std::is_copy_constructible_v<SecretText>);
static_assert(!std::is_copy_assignable_v<SecretText>);
static_assert(std::is_nothrow_move_constructible_v<SecretText>);
static_assert(std::is_nothrow_move_assignable_v<SecretText>);

using testing::RecordingUpstream;
using testing::ReturnedBlocks;

using ObservedText = BasicSecretText<RecordingUpstream>;

// An empty block also passes, so callers check separately that blocks were recorded.
bool all_zero(const std::string& block) { return block.find_first_not_of('\0') == std::string::npos; }

TEST(SecretText, EveryReturnedBlockIsWiped) {
  struct Case {
    const char* name;
    void (*use)();
  };
  const Case cases[] = {
      // A short text: std::string would keep it inline, out of the allocator's sight.
      {"short text destroyed", [] { ObservedText t("pin 1234"); }},
      {"growth by appends",
       [] {
         ObservedText t;
         for (int i = 0; i < 300; ++i) t.push_back('S');  // several reallocations
       }},
      {"growth past a reserve",
       [] {
         ObservedText t("senha");
         t.reserve(6);
         // The result needs 5 + 31 = 36 characters, well past the 6 asked for, so the reserved
         // block has to be given up.
         t += " muito mais longa que a reserva";
       }},
      {"move assignment over a text",
       [] {
         ObservedText a("primeira senha");
         ObservedText b("segunda senha");
         a = std::move(b);
       }},
      {"clone and original destroyed",
       [] {
         const ObservedText a("segredo");
         const ObservedText b = a.clone();
       }},
  };
  for (const Case& c : cases) {
    ReturnedBlocks::contents.clear();
    c.use();
    // The lambda has returned, so its texts are gone. Without this check the loop below would pass
    // with nothing recorded.
    ASSERT_FALSE(ReturnedBlocks::contents.empty()) << c.name;
    for (const auto& block : ReturnedBlocks::contents) EXPECT_TRUE(all_zero(block)) << c.name;
  }
}

TEST(SecretText, GrowthHandsBackTheOldBlockWhileTheTextLives) {
  ReturnedBlocks::contents.clear();
  ObservedText t("abc");
  t += "defghijklmnopqrstuvwxyz";  // outgrows the first block
  // The block in use is not recorded while t lives, so the single entry is the one left behind by
  // growth from 3 to 26 characters.
  ASSERT_EQ(ReturnedBlocks::contents.size(), 1u);
  EXPECT_TRUE(all_zero(ReturnedBlocks::contents[0]));
  EXPECT_EQ(t, "abcdefghijklmnopqrstuvwxyz");
}

TEST(SecretText, ClearWipesInPlaceAndMoveEmptiesTheSource) {
  SecretText t("cartão 4111");
  // Pointer and length must be taken before clear(), after which size() is 0.
  const char* p = t.data();
  const std::size_t n = t.size();
  t.clear();
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(std::string(p, n), std::string(n, '\0'));  // the block is kept, so still ours to read

  SecretText a("x");
  SecretText b = std::move(a);
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is part of the contract
  EXPECT_EQ(b, "x");
  b = std::string_view("replaced");
  EXPECT_EQ(b.view(), "replaced");
  EXPECT_EQ(b.clone(), b);
  EXPECT_FALSE(b == SecretText("other"));
}

TEST(Wipe, StringLosesEveryByteOfItsBuffer) {
  std::string text(100, 'k');
  text.resize(3);  // the 97 bytes past size() still hold the longer text
  const char* p = text.data();
  const std::size_t capacity = text.capacity();
  wipe(text);
  EXPECT_TRUE(text.empty());
  // Fatal on purpose: had the string moved to another block, the read through p below would touch
  // freed memory.
  ASSERT_EQ(text.data(), p);  // clear() keeps the block
  EXPECT_EQ(std::string(p, capacity), std::string(capacity, '\0'));
}

}  // namespace
}  // namespace tessary::crypto
