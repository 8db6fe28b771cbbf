// The store stamps its times with the clock it was opened on, on both back ends.
#include <chrono>

#include "tests/support/store_fixture.h"

namespace tessary::store::testing {
namespace {

using namespace std::chrono_literals;

// Runs the store on a clock that moves only when a test advances it, so the times it writes can be
// compared exactly. A test acts once at the opening time, advances the clock and acts again, then
// reads the stamps back through the store or by SQL. The store, its copies and a reopened store
// share the one clock, so an advance reaches them all.
class StoreClock : public BackendTest {
 protected:
  // The constructor runs before SetUp, so the clock is in place when the store is opened and its
  // migrations are stamped.
  StoreClock() { use_manual_clock(); }
};
TSD_BACKEND_SUITE(StoreClock);

// The manual clock's start, 2025-03-07T09:05:03.007Z, is when the store was opened.
constexpr const char* kOpenedAt = "2025-03-07T09:05:03.007Z";

TEST_P(StoreClock, CopiesShareTheClockGivenAtOpen) {
  const Store copy = store();
  // The addresses are compared because a copied clock would show the same time now and fall behind
  // at the next advance.
  EXPECT_EQ(&copy.clock(), &store().clock());
  EXPECT_EQ(now_rfc3339(copy.clock()), kOpenedAt);
  clock().advance(1500ms);
  EXPECT_EQ(now_rfc3339(copy.clock()), "2025-03-07T09:05:04.507Z");
  // 03.007 plus 1500 ms is 04.507. Reopening takes the clock as it stands and does not set it
  // back.
  EXPECT_EQ(now_rfc3339(reopen().clock()), "2025-03-07T09:05:04.507Z");
}

TEST_P(StoreClock, MigrationsAreRecordedAtTheOpeningTime) {
  // Without this check the next one would also pass on an empty table.
  EXPECT_GT(count(store(), "SELECT COUNT(*) FROM schema_migrations"), 0);
  EXPECT_EQ(count(store(), "SELECT COUNT(*) FROM schema_migrations WHERE applied_at <> $1", {std::string(kOpenedAt)}),
            0);
}

TEST_P(StoreClock, EachSyncStampsTheClocksTimeAsLastSync) {
  // A plan with nothing in it still counts as a sync and stamps both times.
  ASSERT_TRUE(store().apply_sync(kProfileId, SyncPlan{}));
  auto first = store().get_profile(kProfileId).value();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->last_sync_at, kOpenedAt);
  EXPECT_EQ(first->updated_at, kOpenedAt);

  clock().advance(24h);
  ASSERT_TRUE(store().apply_sync(kProfileId, SyncPlan{}));
  auto second = store().get_profile(kProfileId).value();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->last_sync_at, "2025-03-08T09:05:03.007Z");
  EXPECT_EQ(second->updated_at, "2025-03-08T09:05:03.007Z");
}

TEST_P(StoreClock, AttachmentBlobsAreUpdatedAtTheClocksTime) {
  ASSERT_TRUE(store().save_cipher(make_cipher(kProfileId, "item")));
  const AttachmentBlob blob{kProfileId, "item", "a1", "2.n|n|n", "2.k|k|k", 3, "local", std::nullopt, ""};
  const std::vector<std::uint8_t> bytes{'a', 'b', 'c'};
  ASSERT_TRUE(store().put_attachment_blob(blob, bytes));
  EXPECT_EQ(store().get_attachment_blob(kProfileId, "a1").value()->first.updated_at, kOpenedAt);

  clock().advance(2min);
  // The call also gives the row a new id, so it is read back as "a2". Two minutes after 09:05 its
  // time is 09:07.
  ASSERT_TRUE(store().set_attachment_blob_state(kProfileId, "a1", "synced", std::nullopt, std::string("a2")));
  auto moved = store().get_attachment_blob(kProfileId, "a2").value();
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->first.updated_at, "2025-03-07T09:07:03.007Z");
}

TEST_P(StoreClock, AChangedKeyPinIsDatedByTheClock) {
  if (!store().org_key_pins_available()) GTEST_SKIP() << "org_key_pins not available";
  clock().advance(10s);
  ASSERT_TRUE(store().save_org_key_pin(kProfileId, OrgKeyPin{"o1", "2.k|k|k", true}));
  // $1 is bound once and used for both columns, so the row counts only if the two times are the
  // same, ten seconds after opening.
  EXPECT_EQ(count(store(), "SELECT COUNT(*) FROM org_key_pins WHERE changed_at = $1 AND updated_at = $1",
                  {"2025-03-07T09:05:13.007Z"}),
            1);
}

}  // namespace
}  // namespace tessary::store::testing
