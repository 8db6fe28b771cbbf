// A sync takes its times from the store's clock: what the server leaves
// undated, the conflicts it records and the last-sync stamp.
#include <gtest/gtest.h>

#include <chrono>

#include "store/sync_writes.h"
#include "sync/pull.h"
#include "sync/push.h"
#include "sync/tests/sync_fixture.h"

namespace tessary::sync::testing {
namespace {

using namespace std::chrono_literals;

// The constructor runs before SetUp, so the manual clock is chosen before the fixture builds its
// context from the store.
class SyncClock : public SyncStoreTest {
 protected:
  SyncClock() { use_manual_clock(); }
  store::SyncReport report;
};
TSD_BACKEND_SUITE(SyncClock);

TEST_P(SyncClock, PullDatesWhatTheServerLeavesUndatedAndItsConflicts) {
  clock().advance(1h);  // 2025-03-07T10:05:03.007Z
  // This row has an unsent edit on a base of 2025-02-01, while the server lists the same id at
  // 2025-03-01. Both sides have changed, so the pull has a conflict to record.
  put(local_item(uuid(2), SyncState::pending_update));
  json undated = server_item(uuid(1), "");
  undated.erase("RevisionDate");
  undated.erase("CreationDate");
  json undated_folder = server_folder(uuid(1, 'f'));
  undated_folder.erase("RevisionDate");
  server.on("GET", "/api/sync",
            Reply::json(200, sync_answer(json::array({undated, server_item(uuid(2), "2025-03-01T00:00:00Z")}),
                                         json::array({undated_folder}))));
  ASSERT_TRUE(pull_changes(ctx(), kProfileId, report));

  auto pulled = item(uuid(1));
  ASSERT_TRUE(pulled);
  EXPECT_EQ(pulled->revision_date, "2025-03-07T10:05:03.007Z");
  EXPECT_EQ(pulled->created_at, "2025-03-07T10:05:03.007Z");
  EXPECT_EQ(pulled->updated_at, "2025-03-07T10:05:03.007Z");
  EXPECT_EQ(folder(uuid(1, 'f'))->revision_date, "2025-03-07T10:05:03.007Z");
  const auto recorded = conflicts();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].detected_at, "2025-03-07T10:05:03.007Z");
  EXPECT_FALSE(last_sync_at()) << "the pull alone does not stamp the sync";

  // The extra 250 ms set the stamp apart from the pull: 03.007 becomes 03.257, so a time kept from
  // the pull would not match.
  clock().advance(250ms);
  ASSERT_TRUE(mark_synced(store(), kProfileId));
  EXPECT_EQ(last_sync_at(), "2025-03-07T10:05:03.257Z");
}

// An undated server item reads as changed once the clock has moved on, and
// only then.
TEST_P(SyncClock, AnUndatedServerItemIsPulledAgainOnlyAfterTheClockMoves) {
  json undated = server_item(uuid(1), "");
  undated.erase("RevisionDate");
  server.on("GET", "/api/sync", Reply::json(200, sync_answer(json::array({undated}))));
  ASSERT_TRUE(pull_changes(ctx(), kProfileId, report));
  EXPECT_EQ(report.pulled, 1u);
  ASSERT_TRUE(pull_changes(ctx(), kProfileId, report));
  // The report adds up over the pulls of a test. With the clock still, the second pull dates the
  // item 03.007 again and counts nothing; one millisecond later it is 03.008 and the count reaches
  // 2.
  EXPECT_EQ(report.pulled, 1u);
  clock().advance(1ms);
  ASSERT_TRUE(pull_changes(ctx(), kProfileId, report));
  EXPECT_EQ(report.pulled, 2u);
  EXPECT_EQ(item(uuid(1))->revision_date, "2025-03-07T09:05:03.008Z");
}

TEST_P(SyncClock, PushDatesUndatedAnswersAndItsConflicts) {
  put(local_folder("new-folder", SyncState::pending_create));
  put(local_item(uuid(1), SyncState::pending_update));
  // The answer holds an id and no date. The folder must therefore turn up under the server's id
  // with a revision taken from the clock.
  server.on("POST", "/api/folders", Reply::json(200, {{"Id", uuid(1, 'f')}}));
  // The refused update does not fail the push as a whole; it shows up below as one recorded
  // conflict.
  server.on("PUT", "/api/ciphers/" + uuid(1), Reply::json(409, {{"error", "CIPHER_CONFLICT"}}));
  // sys_days is midnight UTC, so adding 3h gives 03:00:00.000Z. The year differs from every date
  // in the fixture rows, so a date copied from one of them would be noticed.
  clock().set(std::chrono::sys_days{std::chrono::year{2026} / 1 / 2} + 3h);
  ASSERT_TRUE(push_changes(ctx(), kProfileId, report, false));

  auto pushed = folder(uuid(1, 'f'));
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->revision_date, "2026-01-02T03:00:00.000Z");
  const auto recorded = conflicts();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].detected_at, "2026-01-02T03:00:00.000Z");
}

}  // namespace
}  // namespace tessary::sync::testing
