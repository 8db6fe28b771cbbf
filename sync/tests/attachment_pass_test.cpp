/*
 * Exercises the attachment pass and the clean-up of cached copies against a store and a scripted
 * server. Each test stores item rows and blobs in chosen states, scripts the server's answers,
 * runs one step directly and then reads back the rows, the report and the recorded requests. The
 * driver is not involved, so no pull refreshes the items: what a test stores is what the step
 * sees.
 */
#include <gtest/gtest.h>

#include <string>

#include "sync/attachment_pass.h"
#include "sync/tests/sync_fixture.h"

namespace tessary::sync::testing {
namespace {

namespace state = store::attachment_state;

// The report is a member, so a second pass in the same test adds to the one the first pass filled.
class AttachmentPassTest : public SyncStoreTest {
 protected:
  // A blob of the item in the given state.
  void blob(const std::string& item_id, const std::string& id, const std::string& sync_state,
            const std::string& updated_at = "2025-01-01T00:00:00.000Z") {
    ASSERT_TRUE(store().put_attachment_blob(
        store::AttachmentBlob{kProfileId, item_id, id, id + ".txt", "2.a|b|c", 3, sync_state, std::nullopt, updated_at},
        std::vector<std::uint8_t>{1, 2, 3}));
    // The pass takes rows oldest first; fix the order the test means.
    store::testing::set_attachment_updated_at(store(), id, updated_at);
  }
  // Searches the blobs of every item in the profile by attachment id alone, so a test must not
  // reuse an id under two items. Gives nothing when the blob is gone, which is how the tests check
  // a removal.
  std::optional<store::AttachmentBlob> row(const std::string& id) {
    auto all = store().list_attachment_blobs(kProfileId, std::nullopt);
    EXPECT_TRUE(all);
    for (const auto& b : *all) {
      if (b.attachment_id == id) return b;
    }
    return std::nullopt;
  }
  SyncResult<void> pass() { return sync_attachments(ctx(), kProfileId, report); }

  store::SyncReport report;
};

TEST_P(AttachmentPassTest, UploadsWaitForTheirItemOnTheServer) {
  // Two ways to wait: this item exists but has not been created on the server, while
  // "missing-item" has no row at all. Both uploads stay pending without a request and without
  // failing the pass.
  put(local_item("not-yet", SyncState::pending_create));
  blob("not-yet", "a1", state::pending_upload);
  blob("missing-item", "a2", state::pending_upload);
  ASSERT_TRUE(pass());
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_EQ(row("a1")->sync_state, state::pending_upload);
  EXPECT_EQ(row("a2")->sync_state, state::pending_upload);
}

TEST_P(AttachmentPassTest, RefusedUploadIsRejectedWithItsReason) {
  put(local_item(uuid(1), SyncState::synced));
  blob(uuid(1), "a1", state::pending_upload);
  server.on("POST", "/api/ciphers/" + uuid(1) + "/attachment/presign", Reply::json(410, {{"message", "gone"}}));
  ASSERT_TRUE(pass());
  // The 410 is shown with this fixed text; the server's own "gone" reaches neither the row nor the
  // report.
  const std::string text = "Este anexo é de um registro antigo e não está mais no armazenamento";
  EXPECT_EQ(row("a1")->sync_state, state::rejected);
  EXPECT_EQ(row("a1")->error, text);
  EXPECT_EQ(report.rejected, std::vector<std::string>{"Anexo \u201ca1.txt\u201d: " + text});
  // A rejected row is never sent again.
  server.clear_requests();
  ASSERT_TRUE(pass());
  EXPECT_EQ(server.request_count(), 0u);
}

// One pass meets three answers. 200 and 404 both mean the attachment is no longer on the server,
// so both rows go and pushed is 2. 403 keeps its row pending_delete and adds a reason to the
// report, yet the pass itself still succeeds.
TEST_P(AttachmentPassTest, DeletionsGoToTheServerThenTheRowGoes) {
  put(local_item(uuid(1), SyncState::synced));
  blob(uuid(1), uuid(1, 'b'), state::pending_delete, "2025-01-01T00:00:00.000Z");
  blob(uuid(1), uuid(2, 'b'), state::pending_delete, "2025-01-02T00:00:00.000Z");
  blob(uuid(1), uuid(3, 'b'), state::pending_delete, "2025-01-03T00:00:00.000Z");
  const std::string base = "/api/ciphers/" + uuid(1) + "/attachment/";
  server.on("DELETE", base + uuid(1, 'b'), Reply::empty(200));
  server.on("DELETE", base + uuid(2, 'b'), Reply::json(404, json::object()));
  server.on("DELETE", base + uuid(3, 'b'), Reply::json(403, {{"message", "Insufficient permissions"}}));
  ASSERT_TRUE(pass());
  EXPECT_EQ(report.pushed, 2u);
  EXPECT_FALSE(row(uuid(1, 'b')));
  EXPECT_FALSE(row(uuid(2, 'b')));
  EXPECT_EQ(row(uuid(3, 'b'))->sync_state, state::pending_delete);
  EXPECT_EQ(report.rejected, std::vector<std::string>{"Excluir o anexo \u201c" + uuid(3, 'b') +
                                                      ".txt\u201d: Seu papel no workspace não permite alterar anexos"});
}

TEST_P(AttachmentPassTest, LostConnectionStopsThePassWhereItIs) {
  put(local_item(uuid(1), SyncState::synced));
  // The day is built from one digit, so this form of date holds for i up to 9. Rising dates make
  // the pass take the rows in the order 1 to 5.
  for (int i = 1; i <= 5; ++i)
    blob(uuid(1), uuid(i, 'b'), state::pending_delete, "2025-01-0" + std::to_string(i) + "T00:00:00.000Z");
  const std::string base = "/api/ciphers/" + uuid(1) + "/attachment/";
  server.on("DELETE", base + uuid(1, 'b'), Reply::empty(200));
  server.on("DELETE", base + uuid(2, 'b'), Reply::empty(200));
  server.on("DELETE", base + uuid(3, 'b'), Reply::dropped());
  // Rows 1 and 2 were removed before the connection dropped on row 3, and their removal stays.
  // Rows 3 to 5 keep pending_delete, so a later pass can take them up again.
  auto result = pass();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().api_error()->kind(), api::ApiError::Kind::Network);
  EXPECT_FALSE(row(uuid(1, 'b')));
  EXPECT_FALSE(row(uuid(2, 'b')));
  for (int i = 3; i <= 5; ++i) EXPECT_EQ(row(uuid(i, 'b'))->sync_state, state::pending_delete);
  // Rows after the failure are not tried.
  EXPECT_TRUE(server.requests_to("DELETE", base + uuid(4, 'b')).empty());
  EXPECT_TRUE(server.requests_to("DELETE", base + uuid(5, 'b')).empty());
}

TEST_P(AttachmentPassTest, CleanUpDropsOnlyCachedCopiesTheServerNoLongerLists) {
  CipherRecord listed = local_item(uuid(1), SyncState::synced);
  // An attachment counts as listed only by a text "Id": the number 5 does not keep the blob named
  // "5".
  listed.attachments = json::array({{{"Id", "kept"}}, {{"Id", 5}}});
  put(listed);
  CipherRecord object_attachments = local_item(uuid(2), SyncState::synced);
  // An object in place of the array lists nothing, even though its "Id" equals the blob's.
  object_attachments.attachments = json::object({{"Id", "as-object"}});
  put(object_attachments);
  blob(uuid(1), "kept", state::cached);
  blob(uuid(1), "5", state::cached);  // listed only as a number
  blob(uuid(2), "as-object", state::cached);
  // No item uuid(9) is stored. Of its four blobs only the cached one may go; the other three
  // states are kept although nothing lists them.
  blob(uuid(9), "no-item", state::cached);
  blob(uuid(9), "waiting", state::pending_upload);
  blob(uuid(9), "refused", state::rejected);
  blob(uuid(9), "plain", state::local);
  ASSERT_TRUE(prune_cached_blobs(ctx(), kProfileId));
  EXPECT_TRUE(row("kept"));
  EXPECT_FALSE(row("5"));
  EXPECT_FALSE(row("as-object"));
  EXPECT_FALSE(row("no-item"));
  EXPECT_TRUE(row("waiting"));
  EXPECT_TRUE(row("refused"));
  EXPECT_TRUE(row("plain"));
}

TSD_BACKEND_SUITE(AttachmentPassTest);

}  // namespace
}  // namespace tessary::sync::testing
