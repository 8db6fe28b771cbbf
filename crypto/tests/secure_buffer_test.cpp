/*
 * Covers the memory types under the secrets: the allocator that wipes on release, the movable
 * SecureBuffer, the fixed-size SecureArray, and the comparison helper. Wiping is seen in two ways:
 * through blocks recorded by RecordingUpstream once a vector has released them, and through a raw
 * pointer into a buffer that shrinks in place. The equality tests change one byte at a time, so a
 * comparison that skips a position fails at that position.
 */
#include "crypto/secure_buffer.h"

#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/tests/recording_allocator.h"

namespace tessary::crypto {
namespace {

static_assert(!std::is_copy_constructible_v<SecureBuffer>);
static_assert(!std::is_copy_assignable_v<SecureBuffer>);
static_assert(std::is_nothrow_move_constructible_v<SecureBuffer>);

using testing::RecordingUpstream;
using testing::ReturnedBlocks;

TEST(WipingAllocator, GrowingVectorHandsBackOnlyWipedBlocks) {
  ReturnedBlocks::contents.clear();
  {
    std::vector<std::uint8_t, WipingAllocator<std::uint8_t, RecordingUpstream>> v;
    for (int i = 0; i < 300; ++i) v.push_back(0x5A);  // several reallocations
  }
  // The inner scope has ended, so the final block is recorded along with those dropped during
  // growth. Requiring three shows that reallocation really took place.
  ASSERT_GE(ReturnedBlocks::contents.size(), 3u);
  for (const auto& block : ReturnedBlocks::contents) {
    for (auto b : block) ASSERT_EQ(b, 0);
  }
}

TEST(SecureBuffer, CopyOfAndViews) {
  const SecureBuffer b = SecureBuffer::copy_of(std::string_view("chave"));
  EXPECT_EQ(b.size(), 5u);
  EXPECT_EQ(b.view(), "chave");
  // A buffer made from a size alone reads as zeros. The explicit length 3 is needed because a view
  // built from the bare literal would stop at the first NUL.
  EXPECT_EQ(SecureBuffer(3).view(), std::string_view("\0\0\0", 3));
}

TEST(SecureBuffer, MoveLeavesSourceEmpty) {
  SecureBuffer a = SecureBuffer::copy_of(std::string_view("segredo"));
  SecureBuffer b = std::move(a);
  EXPECT_EQ(b.view(), "segredo");
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): moved-from state is part of the contract
}

TEST(SecureBuffer, ShrinkWipesDroppedTail) {
  SecureBuffer b = SecureBuffer::copy_of(std::string_view("abcdef"));
  // Taken before the resize, because the dropped bytes can no longer be reached through the
  // buffer's own view.
  const std::uint8_t* p = b.data();
  b.resize(2);
  EXPECT_EQ(b.view(), "ab");
  // The capacity is still owned by the buffer, so reading it is defined.
  for (int i = 2; i < 6; ++i) EXPECT_EQ(p[i], 0) << i;
  b.clear();
  // These two bytes survived resize(2), so only clear() can have zeroed them.
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
}

TEST(SecureBuffer, EqualityComparesContentAndLength) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true}, {"abc", "abc", true}, {"abc", "abd", false}, {"abc", "ab", false}, {"", "a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SecureBuffer::copy_of(c.a) == SecureBuffer::copy_of(c.b), c.equal) << c.a << " vs " << c.b;
    // The same table goes through the helper directly, on plain views, so both routes must agree
    // on content and length.
    EXPECT_EQ(constant_time_equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
  }
}

TEST(SecureArray, EqualitySeesEveryByte) {
  std::array<std::uint8_t, 32> bytes{};
  // Values run from 1 to 31 * 7 + 1 = 218, so none wraps, repeats or is zero.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  const SecureArray<32> a{std::span<const std::uint8_t, 32>(bytes)};
  EXPECT_TRUE(a == a.clone());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A fresh clone for each index keeps the difference to exactly one byte.
    auto b = a.clone();
    b.data()[i] ^= 0x40;
    EXPECT_FALSE(a == b) << "byte " << i;
  }
}

// Whole words and the bytes after them: a change in any byte, of every
// length around the word size, is seen; a different length never matches.
TEST(ConstantTimeEqual, SeesEveryByteOfEveryLength) {
  for (std::size_t n = 0; n <= 33; ++n) {
    std::vector<std::uint8_t> a(n), b(n);
    // 37 is odd, so the bytes within one array are all different and a comparison at the wrong
    // offset would show.
    for (std::size_t i = 0; i < n; ++i) a[i] = b[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 37));
    EXPECT_TRUE(constant_time_equal(a, b)) << n;
    for (std::size_t i = 0; i < n; ++i) {
      // The lowest and highest bits are tried, so a difference lost at either end of a byte while
      // results are combined is noticed.
      for (const std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}}) {
        b[i] ^= flip;
        EXPECT_FALSE(constant_time_equal(a, b)) << "length " << n << ", byte " << i;
        // A second XOR with the same value restores the byte, so the next pass again differs in
        // one place only.
        b[i] ^= flip;
      }
    }
    // b now has a as its prefix plus a zero byte, so length alone tells them apart. At n = 0 this
    // is empty against a single zero.
    b.push_back(0);
    EXPECT_FALSE(constant_time_equal(a, b)) << n;
  }
}

TEST(SecureBuffer, CloneIsIndependent) {
  SecureBuffer a = SecureBuffer::copy_of(std::string_view("xy"));
  SecureBuffer b = a.clone();
  b[0] = 'z';
  EXPECT_EQ(a.view(), "xy");
  EXPECT_EQ(b.view(), "zy");
}

}  // namespace
}  // namespace tessary::crypto
