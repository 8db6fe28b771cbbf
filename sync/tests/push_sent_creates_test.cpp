// The push's creates whose answer may be lost: marked before they are sent,
// looked up on the server when a mark survived, adopted or sent again.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_map>

#include "store/sync_writes.h"
#include "sync/pull.h"
#include "sync/push.h"
#include "sync/tests/sync_fixture.h"

namespace tessary::sync::testing {
namespace {

class PushSentCreates : public SyncStoreTest {
 protected:
  SyncResult<bool> push(bool final_pass = false) { return push_changes(ctx(), kProfileId, report, final_pass); }

  CipherRecord pending(const std::string& id) {
    CipherRecord row = local_item(id, SyncState::pending_create);
    row.base_revision_date.reset();
    put(row);
    return row;
  }
  // A row left as a create killed after sending it leaves it.
  CipherRecord sent(const std::string& id) {
    CipherRecord row = pending(id);
    EXPECT_TRUE(store::mark_create_sent(store(), kProfileId, id, row.data.name));
    return row;
  }
  std::unordered_map<std::string, std::string> marks() {
    auto found = store::list_sent_creates(store(), kProfileId);
    EXPECT_TRUE(found) << found.error().message();
    return found ? *found : std::unordered_map<std::string, std::string>{};
  }
  void answer_creates_with(const std::string& id) {
    server.on("POST", "/api/ciphers",
              [id](const test::RecordedRequest& r) { return Reply::json(200, server_copy(json::parse(r.body), id)); });
  }

  // The engine's run without its session: push, pull, and the final push.
  void run_sync() {
    store::SyncReport run;
    auto deferred = push_changes(ctx(), kProfileId, run, false);
    ASSERT_TRUE(deferred) << deferred.error().message();
    auto pulled = pull_changes(ctx(), kProfileId, run);
    ASSERT_TRUE(pulled) << pulled.error().message();
    if (*deferred) {
      auto last = push_changes(ctx(), kProfileId, run, true);
      ASSERT_TRUE(last) << last.error().message();
    }
  }
  std::vector<std::string> local_ids() {
    std::vector<std::string> ids;
    const auto folders = store().list_folders(kProfileId);
    const auto items = store().list_ciphers(kProfileId);
    EXPECT_TRUE(folders && items);
    for (const auto& f : folders.value()) ids.push_back(f.id);
    for (const auto& c : items.value()) ids.push_back(c.id);
    return ids;
  }

  store::SyncReport report;
};

// The mark is on the row, durably, by the time the server reads the create,
// and it leaves with the row once the server's id is written.
TEST_P(PushSentCreates, ACreateIsMarkedBeforeItIsSentAndTheMarkLeavesWithTheRow) {
  const CipherRecord row = pending("local-1");
  std::optional<std::unordered_map<std::string, std::string>> seen_by_server;
  server.on("POST", "/api/ciphers", [&](const test::RecordedRequest& r) {
    seen_by_server = store::list_sent_creates(reopen(), kProfileId).value();
    return Reply::json(200, server_copy(json::parse(r.body), uuid(1, 'c')));
  });
  ASSERT_TRUE(push());
  ASSERT_TRUE(seen_by_server);
  EXPECT_EQ(*seen_by_server, (std::unordered_map<std::string, std::string>{{"local-1", row.data.name}}));
  EXPECT_TRUE(marks().empty());
  EXPECT_TRUE(server.requests_to("GET", "/api/sync").empty());
  EXPECT_TRUE(item(uuid(1, 'c')));
}

TEST_P(PushSentCreates, AMarkedCreateAdoptsTheServersCopyInsteadOfSendingAgain) {
  const CipherRecord row = sent("local-1");
  const CipherRecord other = sent("local-2");
  ASSERT_TRUE(store().put_attachment_blob(
      store::AttachmentBlob{kProfileId, "local-1", "att-1", "nota.txt", "2.a|b|c", 3,
                            store::attachment_state::pending_upload, std::nullopt, "2025-01-01T00:00:00.000Z"},
      std::vector<std::uint8_t>{1, 2, 3}));
  // The server got the first create; the second never reached it.
  server.on("GET", "/api/sync", Reply::json(200, sync_answer(json::array({server_copy(row, uuid(1, 'c'))}))));
  answer_creates_with(uuid(2, 'c'));

  auto deferred = push();
  ASSERT_TRUE(deferred) << deferred.error().message();
  EXPECT_FALSE(*deferred);
  const auto posted = server.requests_to("POST", "/api/ciphers");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(json::parse(posted[0].body)["name"], other.data.name);
  EXPECT_EQ(report.pushed, 2u);

  EXPECT_FALSE(item("local-1"));
  auto adopted = item(uuid(1, 'c'));
  ASSERT_TRUE(adopted);
  EXPECT_EQ(adopted->sync_state, SyncState::synced);
  EXPECT_EQ(adopted->data, row.data);
  EXPECT_TRUE(item(uuid(2, 'c')));
  EXPECT_EQ(store().list_ciphers(kProfileId)->size(), 2u);
  auto blobs = store().list_attachment_blobs(kProfileId, std::nullopt);
  ASSERT_TRUE(blobs);
  ASSERT_EQ(blobs->size(), 1u);
  EXPECT_EQ(blobs->front().cipher_id, uuid(1, 'c'));
  EXPECT_TRUE(marks().empty());
}

// Edited after the kill: the copy is adopted and the edit goes up at once.
TEST_P(PushSentCreates, AnAdoptedRowEditedSinceSendsItsEditAsAnUpdate) {
  const CipherRecord row = sent("local-1");
  CipherRecord edited = row;
  edited.data.name = "2.renamed|iv|mac";
  edited.updated_at = "2025-02-02T10:00:00.000Z";
  put(edited);
  server.on("GET", "/api/sync", Reply::json(200, sync_answer(json::array({server_copy(row, uuid(1, 'c'))}))));
  server.on("PUT", "/api/ciphers/" + uuid(1, 'c'), [](const test::RecordedRequest& r) {
    return Reply::json(200, server_copy(json::parse(r.body), uuid(1, 'c'), "2025-03-02T00:00:00.000Z"));
  });

  ASSERT_TRUE(push());
  EXPECT_TRUE(server.requests_to("POST", "/api/ciphers").empty());
  const auto updates = server.requests_to("PUT", "/api/ciphers/" + uuid(1, 'c'));
  ASSERT_EQ(updates.size(), 1u);
  const json body = json::parse(updates[0].body);
  EXPECT_EQ(body["name"], "2.renamed|iv|mac");
  EXPECT_EQ(body["lastKnownRevisionDate"], "2025-03-01T00:00:00.000Z");
  auto now = item(uuid(1, 'c'));
  ASSERT_TRUE(now);
  EXPECT_EQ(now->sync_state, SyncState::synced);
  EXPECT_EQ(now->data.name, "2.renamed|iv|mac");
}

// A refusal shows the server made nothing: the mark goes, and the next push
// sends the row without looking it up. An error that may follow a create
// (a 500, the connection lost) keeps it.
TEST_P(PushSentCreates, OnlyARefusalDropsTheMark) {
  struct Case {
    Reply reply;
    bool marked;
  };
  const Case cases[] = {{Reply::json(400, {{"message", "inválido"}}), false},
                        {Reply::json(500, {{"message", "falha interna"}}), true},
                        {Reply::dropped(), true}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "local-" + std::to_string(++n);
    pending(id);
    server.on("POST", "/api/ciphers", c.reply);
    (void)push();
    EXPECT_EQ(marks().contains(id), c.marked) << c.reply.status;
    store::testing::exec(store(), "DELETE FROM ciphers WHERE id = $1", {id});
  }
}

// Without the server's list nothing is known absent: the row waits, and
// the final pass reports it.
TEST_P(PushSentCreates, AFailedLookupHoldsTheMarkedCreate) {
  sent("local-1");
  server.on("GET", "/api/sync", Reply::json(500, {{"message", "falha interna"}}));
  answer_creates_with(uuid(1, 'c'));
  auto first = push();
  ASSERT_TRUE(first);
  EXPECT_TRUE(*first);
  auto last = push(true);
  ASSERT_TRUE(last);
  EXPECT_FALSE(*last);
  EXPECT_TRUE(server.requests_to("POST", "/api/ciphers").empty());
  EXPECT_EQ(report.rejected, (std::vector<std::string>{"local-1"}));
  EXPECT_TRUE(item("local-1"));
  EXPECT_EQ(marks().size(), 1u);

  server.on("GET", "/api/sync", Reply::json(401, {{"message", "sessão"}}));
  auto ended = push();
  ASSERT_FALSE(ended);
  EXPECT_TRUE(ended.error().api_error()->is(api::ApiError::Kind::Unauthorized));
}

// A server that keeps a create and then fails (a 500) gave no id, but holds
// the copy: the same sync adopts it, and neither the item nor the folder is
// sent a second time.
TEST_P(PushSentCreates, ACreateKeptByAServerThatAnsweredWithAnErrorIsHeldOnce) {
  HeldServer held(server);
  held.after_keep(HeldServer::AfterKeep::error_500);
  const CipherRecord row = pending("local-1");
  put(local_folder("local-f", SyncState::pending_create));

  ASSERT_NO_FATAL_FAILURE(run_sync());
  held.after_keep(HeldServer::AfterKeep::answer);
  ASSERT_NO_FATAL_FAILURE(run_sync());

  EXPECT_EQ(server.requests_to("POST", "/api/ciphers").size(), 1u);
  EXPECT_EQ(server.requests_to("POST", "/api/folders").size(), 1u);
  EXPECT_EQ(held.items().size(), 1u);
  EXPECT_EQ(held.folders().size(), 1u);
  EXPECT_EQ(local_ids(), (std::vector<std::string>{uuid(1, 'f'), uuid(1, 'c')}));
  auto adopted = item(uuid(1, 'c'));
  ASSERT_TRUE(adopted);
  EXPECT_EQ(adopted->sync_state, SyncState::synced);
  EXPECT_EQ(adopted->data, row.data);
  EXPECT_EQ(folder(uuid(1, 'f'))->sync_state, SyncState::synced);
  EXPECT_TRUE(marks().empty());
}

// A new item whose create's answer was lost, deleted before the next sync
// (the vault keeps such a row, marked, as pending_delete): the deletion
// reaches the server's copy, once, and the item never comes back.
TEST_P(PushSentCreates, ADeletedNewItemWhoseAnswerWasLostIsDeletedOnTheServer) {
  struct Case {
    const char* what;
    HeldServer::AfterKeep lost;
  };
  const Case cases[] = {{"connection closed", HeldServer::AfterKeep::close},
                        {"500 after the write", HeldServer::AfterKeep::error_500}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.clear_requests();
    HeldServer held(server);
    held.after_keep(c.lost);
    const std::string id = "local-" + std::to_string(++n);
    pending(id);
    (void)push();
    ASSERT_EQ(held.items().size(), 1u);
    ASSERT_TRUE(marks().contains(id));
    CipherRecord deleted = *item(id);
    deleted.sync_state = SyncState::pending_delete;
    put(deleted);
    held.after_keep(HeldServer::AfterKeep::answer);

    ASSERT_NO_FATAL_FAILURE(run_sync());
    ASSERT_NO_FATAL_FAILURE(run_sync());
    EXPECT_TRUE(held.items().empty());
    EXPECT_TRUE(local_ids().empty());
    EXPECT_EQ(server.requests_to("DELETE", "/api/ciphers/" + uuid(1, 'c')).size(), 1u);
    EXPECT_EQ(server.requests_to("POST", "/api/ciphers").size(), 1u);
  }
}

// Deleted before any answer and never kept by the server: the row goes
// without a request.
TEST_P(PushSentCreates, ADeletedMarkedItemTheServerLacksGoesLocally) {
  HeldServer held(server);
  CipherRecord row = sent("local-1");
  row.sync_state = SyncState::pending_delete;
  put(row);
  auto deferred = push();
  ASSERT_TRUE(deferred) << deferred.error().message();
  EXPECT_FALSE(*deferred);
  EXPECT_FALSE(item("local-1"));
  EXPECT_EQ(server.requests_to("GET", "/api/sync").size(), 1u);
  EXPECT_EQ(server.request_count(), 1u);
}

TSD_BACKEND_SUITE(PushSentCreates);

}  // namespace
}  // namespace tessary::sync::testing
