/*
 * Checks that the system random source gives fresh bytes across repeated draws, threads and a
 * fork, and that version 4 UUIDs are built correctly from a source. The UUID tests pass in a fixed
 * or failing source, which makes the result predictable.
 */
#include "crypto/random.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tessary::crypto {
namespace {

using Block = std::array<std::uint8_t, 16>;

Block draw() {
  Block b{};
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(system_random().fill(b));
  return b;
}

TEST(SystemRandom, SmallAndLargeDrawsAreDistinct) {
  std::set<Block> seen;
  for (int i = 0; i < 200; ++i) seen.insert(draw());  // crosses several refills
  EXPECT_EQ(seen.size(), 200u);
  std::vector<std::uint8_t> big(100'000);
  ASSERT_TRUE(system_random().fill(big));
  EXPECT_NE(std::set<std::uint8_t>(big.begin(), big.end()).size(), 1u);
  std::vector<std::uint8_t> none;
  EXPECT_TRUE(system_random().fill(none));
}

TEST(SystemRandom, ThreadsDrawDifferentBytes) {
  std::vector<Block> results(8);
  std::vector<std::thread> threads;
  // Each thread writes its own element and the vector does not grow, so no lock is needed.
  for (auto& r : results) threads.emplace_back([&r] { r = draw(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<Block>(results.begin(), results.end()).size(), results.size());
}

// A forked child must not hand out the bytes its parent has buffered.
TEST(SystemRandom, ForkedChildDoesNotRepeatParentBytes) {
  (void)draw();  // leave the parent's block part-used
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Block b{};
    const bool ok = static_cast<bool>(system_random().fill(b));
    const ssize_t n = ok ? write(fds[1], b.data(), b.size()) : -1;
    // _exit skips the exit handlers and stream buffers copied from the parent, so the child does
    // not repeat test output.
    _exit(n == static_cast<ssize_t>(b.size()) ? 0 : 1);
  }
  // Without this the read below would wait forever if the child failed before writing.
  close(fds[1]);
  Block child{};
  ASSERT_EQ(read(fds[0], child.data(), child.size()), static_cast<ssize_t>(child.size()));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // This is the parent's first draw since the fork, so a child using the inherited buffer would
  // have produced this same block.
  EXPECT_NE(draw(), child);
}

// A source that hands out one fixed byte, or fails.
class FixedRandom final : public RandomSource {
 public:
  explicit FixedRandom(bool fail) : fail_(fail) {}
  std::expected<void, CryptoError> fill(std::span<std::uint8_t> out) override {
    if (fail_) return std::unexpected(CryptoError::internal("sem entropia"));
    std::fill(out.begin(), out.end(), std::uint8_t{0xFF});
    return {};
  }

 private:
  bool fail_;
};

TEST(RandomUuid, SetsVersionAndVariantBitsInTheTextForm) {
  FixedRandom ones(false);
  auto id = random_uuid_v4(ones);
  ASSERT_TRUE(id);
  // From all-ones input, byte 6 becomes 0x4f and byte 8 becomes 0xbf, which shows just the fixed
  // bits changed.
  EXPECT_EQ(*id, "ffffffff-ffff-4fff-bfff-ffffffffffff");
  auto a = random_uuid_v4();
  auto b = random_uuid_v4();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 36u);
  EXPECT_EQ((*a)[14], '4');
  EXPECT_NE(*a, *b);
}

TEST(RandomUuid, FailingSourceGivesNoIdentifier) {
  FixedRandom broken(true);
  auto id = random_uuid_v4(broken);
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().kind(), CryptoErrorKind::Internal);
}

}  // namespace
}  // namespace tessary::crypto
