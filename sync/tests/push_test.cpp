/*
 * Drives push_changes against a scripted HTTP server and a local store. A test seeds rows in
 * pending states, scripts the server's answers, runs one or more passes, then checks some mix of
 * the requests recorded, the rows left behind and the report. The result carries two signals: an
 * error means the pass stopped early, while a true value means some work was left for a later
 * pass. Folders are sent before items, because an item has to name its folder by the id the server
 * gave it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "sync/push.h"
#include "sync/tests/sync_fixture.h"

namespace tessary::sync::testing {
namespace {

class PushTest : public SyncStoreTest {
 protected:
  // Defaults to a first pass, in which an ordinary server error is deferred rather than reported.
  // Repeated calls in one test write to the same report.
  SyncResult<bool> push(bool final_pass = false) { return push_changes(ctx(), kProfileId, report, final_pass); }
  // Answers item creates with a fresh server id, echoing the folder sent.
  void answer_creates() {
    // The counter sits behind a shared_ptr because an atomic cannot be copied; copies of the
    // handler then go on counting together. The increment comes first, so the first create is
    // answered with uuid(1, 'c').
    server.on("POST", "/api/ciphers", [n = std::make_shared<std::atomic<int>>(0)](const test::RecordedRequest& r) {
      const json body = json::parse(r.body);
      json item = server_item(uuid(++*n, 'c'), "2025-03-01T00:00:00.000Z");
      // Requests spell the key folderId and answers spell it FolderId.
      item["FolderId"] = body["folderId"];
      return Reply::json(200, item);
    });
  }

  store::SyncReport report;
};

// Follows one chain of ids: the parent is answered with uuid(1, 'f'), the child sends that as
// parentId and is answered with uuid(2, 'f'), and the item sends that as folderId. Sending in
// stored order would put local ids, unknown to the server, on the wire.
TEST_P(PushTest, FoldersGoParentsFirstAndItemsFollowTheServerIds) {
  // Child listed before its parent; the item sits in the child.
  put(local_folder("local-child", SyncState::pending_create, "local-parent"));
  put(local_folder("local-parent", SyncState::pending_create));
  CipherRecord made = local_item("local-item", SyncState::pending_create);
  made.folder_id = "local-child";
  put(made);
  // The blob is filed under the item's local id, so it would be orphaned if replacing the item's
  // id did not move it too.
  ASSERT_TRUE(store().put_attachment_blob(
      store::AttachmentBlob{kProfileId, "local-item", "att-1", "nota.txt", "2.a|b|c", 3,
                            store::attachment_state::pending_upload, std::nullopt, "2025-01-01T00:00:00.000Z"},
      std::vector<std::uint8_t>{1, 2, 3}));
  server.on("POST", "/api/folders", [](const test::RecordedRequest& r) {
    const json body = json::parse(r.body);
    // A null parentId is how the handler tells the two folders apart, so the ids depend on what
    // was sent, not on the order of arrival.
    const bool parent = body["parentId"].is_null();
    return Reply::json(200,
                       {{"Id", parent ? uuid(1, 'f') : uuid(2, 'f')}, {"RevisionDate", "2025-03-01T00:00:00.000Z"}});
  });
  answer_creates();

  auto deferred = push();
  ASSERT_TRUE(deferred) << deferred.error().message();
  EXPECT_FALSE(*deferred);
  EXPECT_EQ(report.pushed, 3u);

  const auto folders = server.requests_to("POST", "/api/folders");
  ASSERT_EQ(folders.size(), 2u);
  // Comparing the whole body also proves that the two null keys are sent explicitly, since a
  // missing key is not equal to a null one.
  EXPECT_EQ(json::parse(folders[0].body),
            (json{{"name", "2.folder-local-parent|iv|mac"}, {"parentId", nullptr}, {"collectionId", nullptr}}));
  EXPECT_EQ(json::parse(folders[1].body)["parentId"], uuid(1, 'f'));
  const auto items = server.requests_to("POST", "/api/ciphers");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(json::parse(items[0].body)["folderId"], uuid(2, 'f'));
  EXPECT_EQ(items[0].header("Authorization"), "Bearer token-1");

  // The row is replaced under the server's id, so a lookup by the local id must find nothing.
  EXPECT_FALSE(folder("local-parent"));
  auto child = folder(uuid(2, 'f'));
  ASSERT_TRUE(child);
  EXPECT_EQ(child->parent_id, uuid(1, 'f'));
  EXPECT_EQ(child->sync_state, SyncState::synced);
  EXPECT_FALSE(item("local-item"));
  auto pushed = item(uuid(1, 'c'));
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->sync_state, SyncState::synced);
  EXPECT_EQ(pushed->folder_id, uuid(2, 'f'));
  // The blob is now listed under the item's new id, still with its own attachment id.
  auto blobs = store().list_attachment_blobs(kProfileId, uuid(1, 'c'));
  ASSERT_TRUE(blobs);
  ASSERT_EQ(blobs->size(), 1u);
  EXPECT_EQ(blobs->front().attachment_id, "att-1");
}

// The third argument of local_item is the update time, and rows are stored out of that order on
// purpose. The pass must send the update (1 February), the create (2 February) and the delete (3
// February), and skip the synced row although it is the oldest.
TEST_P(PushTest, ItemsGoInUpdateOrderWhateverTheirState) {
  put(local_item(uuid(3), SyncState::pending_delete, "2025-02-03T00:00:00.000Z"));
  put(local_item(uuid(1), SyncState::pending_update, "2025-02-01T00:00:00.000Z"));
  put(local_item("new-item", SyncState::pending_create, "2025-02-02T00:00:00.000Z"));
  put(local_item(uuid(4), SyncState::synced, "2025-01-01T00:00:00.000Z"));
  server.on("PUT", "/api/ciphers/" + uuid(1), Reply::json(200, server_item(uuid(1), "2025-03-01T00:00:00Z")));
  server.on("DELETE", "/api/ciphers/" + uuid(3), Reply::empty(200));
  answer_creates();

  ASSERT_TRUE(push());
  const auto sent = server.requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].method + " " + sent[0].path, "PUT /api/ciphers/" + uuid(1));
  EXPECT_EQ(sent[1].method + " " + sent[1].path, "POST /api/ciphers");
  EXPECT_EQ(sent[2].method + " " + sent[2].path, "DELETE /api/ciphers/" + uuid(3));
  // This is the row's base revision, at 10:00, not its local update time, at 00:00; mixing up the
  // two fields would show here.
  EXPECT_EQ(json::parse(sent[0].body)["lastKnownRevisionDate"], "2025-02-01T10:00:00.000Z");
  EXPECT_EQ(report.pushed, 3u);
  EXPECT_FALSE(item(uuid(3)));
  // The server's text is stored as received, without milliseconds being added.
  EXPECT_EQ(item(uuid(1))->revision_date, "2025-03-01T00:00:00Z");
}

// The key must be missing altogether: contains would also be true for a key holding null.
TEST_P(PushTest, UpdateWithoutBaseRevisionSendsNoLastKnownDate) {
  CipherRecord row = local_item(uuid(1), SyncState::pending_update);
  row.base_revision_date.reset();
  put(row);
  server.on("PUT", "/api/ciphers/" + uuid(1), Reply::json(200, server_item(uuid(1), "2025-03-01T00:00:00Z")));
  ASSERT_TRUE(push());
  const auto sent = server.requests_to("PUT", "/api/ciphers/" + uuid(1));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(json::parse(sent[0].body).contains("lastKnownRevisionDate"));
}

// On a 409 the row keeps its local data, takes the server's revision as its new base and turns to
// conflict, while the server's data goes into the conflict record. It counts as a conflict, not as
// pushed, and is not deferred.
TEST_P(PushTest, ConflictWithTheServersItemKeepsBothVersions) {
  put(local_item(uuid(1), SyncState::pending_update));
  json theirs = server_item(uuid(1), "2025-04-01T00:00:00.000Z", "2.dGhlaXJz|aXY=|bWFj");
  server.on("PUT", "/api/ciphers/" + uuid(1), Reply::json(409, {{"error", "CIPHER_CONFLICT"}, {"cipher", theirs}}));
  const auto before = last_sync_at();

  auto deferred = push();
  ASSERT_TRUE(deferred) << deferred.error().message();
  EXPECT_FALSE(*deferred);
  EXPECT_EQ(report.conflicts, 1u);
  EXPECT_EQ(report.pushed, 0u);
  auto row = item(uuid(1));
  EXPECT_EQ(row->sync_state, SyncState::conflict);
  EXPECT_EQ(row->base_revision_date, "2025-04-01T00:00:00.000Z");
  EXPECT_EQ(row->data.name, "2.name-" + uuid(1) + "|iv|mac");
  const auto recorded = conflicts();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].server_data.name, "2.dGhlaXJz|aXY=|bWFj");
  EXPECT_EQ(recorded[0].local_data, row->data);
  // Recording a conflict is not a finished sync.
  EXPECT_EQ(last_sync_at(), before);
}

// With no server item in the 409, the record holds the local data on both sides and the base
// revision stays at its old value, as there is no newer one to take.
TEST_P(PushTest, ConflictWithoutTheServersItemStandsInWithTheLocalOne) {
  put(local_item(uuid(1), SyncState::pending_update));
  server.on("PUT", "/api/ciphers/" + uuid(1), Reply::json(409, {{"error", "CIPHER_CONFLICT"}}));
  ASSERT_TRUE(push());
  auto row = item(uuid(1));
  EXPECT_EQ(row->sync_state, SyncState::conflict);
  EXPECT_EQ(row->base_revision_date, "2025-02-01T10:00:00.000Z");
  const auto recorded = conflicts();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].server_data, recorded[0].local_data);
  EXPECT_EQ(report.conflicts, 1u);
}

// Runs two passes over the same rows. The first defers both errors and reports nothing; the final
// one returns false and lists both ids, yet leaves the rows in pending_create, so the work is not
// lost.
TEST_P(PushTest, OrdinaryErrorsDeferOnTheFirstPassAndRejectOnTheFinal) {
  put(local_item("new-item", SyncState::pending_create));
  put(local_folder("new-folder", SyncState::pending_create));
  server.on("POST", "/api/ciphers", Reply::json(500, {{"message", "falha interna"}}));
  server.on("POST", "/api/folders", Reply::json(501, {{"message", "não implementado"}}));
  // Either error may follow a create the server kept: both are looked up
  // before they are sent again, and the server holds neither.
  server.on("GET", "/api/sync", Reply::json(200, sync_answer()));

  auto first = push(false);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_TRUE(*first);
  EXPECT_TRUE(report.rejected.empty());
  EXPECT_EQ(item("new-item")->sync_state, SyncState::pending_create);

  auto last = push(true);
  ASSERT_TRUE(last) << last.error().message();
  EXPECT_FALSE(*last);
  // The folder comes first although the item was stored first, because folders are pushed before
  // items. The reason kept is therefore the folder's.
  EXPECT_EQ(report.rejected, (std::vector<std::string>{"new-folder", "new-item"}));
  EXPECT_EQ(report.rejected_reason, "não implementado");
  EXPECT_EQ(item("new-item")->sync_state, SyncState::pending_create);
  EXPECT_EQ(folder("new-folder")->sync_state, SyncState::pending_create);
}

// A 403 is not worth retrying, so it is reported even on a first pass. The row turns to conflict
// and loses its base revision, unlike after a 409, where it still has one.
TEST_P(PushTest, ForbiddenRejectsOnTheFirstPass) {
  put(local_item(uuid(1), SyncState::pending_update));
  server.on("PUT", "/api/ciphers/" + uuid(1), Reply::json(403, {{"message", "sem permissão"}}));
  auto deferred = push();
  ASSERT_TRUE(deferred);
  EXPECT_FALSE(*deferred);
  EXPECT_EQ(report.rejected, std::vector<std::string>{uuid(1)});
  auto row = item(uuid(1));
  EXPECT_EQ(row->sync_state, SyncState::conflict);
  EXPECT_FALSE(row->base_revision_date);
}

// An update addresses the item by its id in the path, so an id that is not a UUID is rejected
// locally. The pass itself still succeeds.
TEST_P(PushTest, MalformedIdIsRefusedBeforeAnyRequest) {
  put(local_item("not-a-uuid", SyncState::pending_update));
  auto deferred = push(true);
  ASSERT_TRUE(deferred);
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_EQ(report.rejected_reason, "Identificador inválido");
}

// One answer that must stop the pass, with the kind of error it surfaces as: 401 has a kind of its
// own, the others are plain Status errors.
struct StopCase {
  unsigned status;
  api::ApiError::Kind kind;
};

TEST_P(PushTest, SessionNetworkAndServerWideErrorsEndThePass) {
  // The cases share one store and one server, so each iteration clears the request log, writes
  // both rows again and uses a fresh report.
  for (const StopCase& c :
       {StopCase{502, api::ApiError::Kind::Status}, StopCase{503, api::ApiError::Kind::Status},
        StopCase{429, api::ApiError::Kind::Status}, StopCase{401, api::ApiError::Kind::Unauthorized}}) {
    SCOPED_TRACE(c.status);
    server.clear_requests();
    // This row has the earlier update time, so it is tried first and takes the failing answer.
    put(local_item(uuid(1), SyncState::pending_update, "2025-02-01T00:00:00.000Z"));
    put(local_item(uuid(2), SyncState::pending_update, "2025-02-02T00:00:00.000Z"));
    server.once("PUT", "/api/ciphers/" + uuid(1), Reply::json(c.status, {{"message", "fora do ar"}}));
    store::SyncReport fresh;
    auto result = push_changes(ctx(), kProfileId, fresh, false);
    ASSERT_FALSE(result);
    ASSERT_TRUE(result.error().api_error());
    EXPECT_EQ(result.error().api_error()->kind(), c.kind);
    EXPECT_EQ(server.request_count(), 1u);  // the second item was not tried
    // Both rows stay pending, so a later sync can send them.
    EXPECT_EQ(item(uuid(1))->sync_state, SyncState::pending_update);
    EXPECT_EQ(item(uuid(2))->sync_state, SyncState::pending_update);
  }
}

// A dropped connection does not tell whether the server carried out the delete, so the row stays
// pending_delete. Sending it again does no harm: a 404 for a delete counts as done.
TEST_P(PushTest, LostConnectionEndsThePass) {
  put(local_item(uuid(1), SyncState::pending_delete));
  server.on("DELETE", "/api/ciphers/" + uuid(1), Reply::dropped());
  auto result = push();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().api_error()->kind(), api::ApiError::Kind::Network);
  EXPECT_EQ(item(uuid(1))->sync_state, SyncState::pending_delete);
}

// An update of an item the server no longer has must not lose the edit.
TEST_P(PushTest, UpdateOfAnItemGoneFromTheServerIsCreatedAgain) {
  CipherRecord edited = local_item(uuid(1), SyncState::pending_update);
  edited.data.name = "2.ZWRpdGFkbw==|aXY=|bWFj";
  put(edited);
  // The 404 turns the update into a create, but it is not sent in the same pass: the row becomes
  // pending_create without a base revision, and the true result asks for another pass.
  server.on("PUT", "/api/ciphers/" + uuid(1), Reply::json(404, json::object()));
  answer_creates();

  auto deferred = push(false);
  ASSERT_TRUE(deferred);
  EXPECT_TRUE(*deferred);
  auto row = item(uuid(1));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->sync_state, SyncState::pending_create);
  EXPECT_FALSE(row->base_revision_date);
  EXPECT_EQ(row->data.name, "2.ZWRpdGFkbw==|aXY=|bWFj");

  // The second pass sends the edited name in a POST, and the row moves to the id the server
  // assigns.
  ASSERT_TRUE(push(true));
  const auto created = server.requests_to("POST", "/api/ciphers");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(json::parse(created[0].body)["name"], "2.ZWRpdGFkbw==|aXY=|bWFj");
  EXPECT_TRUE(item(uuid(1, 'c')));
}

// One refused delete: the answer and the pass, then the row's state afterwards, whether it was
// deferred and whether it was reported.
struct DeleteCase {
  unsigned status;
  bool final_pass;
  SyncState after;
  bool deferred;
  bool reported;
};

// A refused delete is undone only when the refusal is definite.
TEST_P(PushTest, RefusedDeletesAreUndoneOnlyWhenTheRefusalIsDefinite) {
  // A 500 leaves the delete pending: deferred on the first pass, reported on the final one. For
  // 400, 403 and 501 the row returns to synced at once and is reported, even on a first pass.
  for (const DeleteCase& c :
       {DeleteCase{500, false, SyncState::pending_delete, true, false},
        DeleteCase{500, true, SyncState::pending_delete, false, true},
        DeleteCase{400, false, SyncState::synced, false, true}, DeleteCase{403, false, SyncState::synced, false, true},
        DeleteCase{501, false, SyncState::synced, false, true}}) {
    SCOPED_TRACE(::testing::Message() << c.status << (c.final_pass ? " final" : " first"));
    // Writing the row again brings it back to pending_delete after a case that left it synced.
    put(local_item(uuid(1), SyncState::pending_delete));
    server.once("DELETE", "/api/ciphers/" + uuid(1), Reply::json(c.status, {{"message", "recusado"}}));
    store::SyncReport fresh;
    auto deferred = push_changes(ctx(), kProfileId, fresh, c.final_pass);
    ASSERT_TRUE(deferred) << deferred.error().message();
    EXPECT_EQ(*deferred, c.deferred);
    EXPECT_EQ(fresh.rejected.size(), c.reported ? 1u : 0u);
    auto row = item(uuid(1));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->sync_state, c.after);
    // An undone delete leaves revision_date empty, while a pending one keeps its date; comparing
    // the two booleans checks both directions.
    EXPECT_EQ(row->revision_date.empty(), c.after == SyncState::synced);
  }
}

// A 404 on a delete means the goal is already met, so the row goes and counts as pushed. A folder
// update answered with 404 also removes the local folder, whereas an item update is turned into a
// create.
TEST_P(PushTest, DeletesTheServerDoesNotKnowAreDoneLocally) {
  put(local_item(uuid(1), SyncState::pending_delete));
  put(local_folder(uuid(2, 'f'), SyncState::pending_delete));
  put(local_folder(uuid(3, 'f'), SyncState::pending_update));
  server.on("DELETE", "/api/ciphers/" + uuid(1), Reply::json(404, json::object()));
  server.on("DELETE", "/api/folders/" + uuid(2, 'f'), Reply::json(404, json::object()));
  server.on("PUT", "/api/folders/" + uuid(3, 'f'), Reply::json(404, json::object()));
  ASSERT_TRUE(push());
  EXPECT_EQ(report.pushed, 3u);
  EXPECT_FALSE(item(uuid(1)));
  EXPECT_FALSE(folder(uuid(2, 'f')));
  EXPECT_FALSE(folder(uuid(3, 'f')));
}

// The row has a parent, but the body must hold the name and nothing else. The answer carries only
// a revision date, which is enough to mark the row synced.
TEST_P(PushTest, FolderUpdateSendsTheNameAlone) {
  put(local_folder(uuid(3, 'f'), SyncState::pending_update, uuid(9, 'f')));
  server.on("PUT", "/api/folders/" + uuid(3, 'f'), Reply::json(200, {{"RevisionDate", "2025-05-01T00:00:00Z"}}));
  ASSERT_TRUE(push());
  const auto sent = server.requests_to("PUT", "/api/folders/" + uuid(3, 'f'));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0].body), (json{{"name", "2.folder-" + uuid(3, 'f') + "|iv|mac"}}));
  auto row = folder(uuid(3, 'f'));
  EXPECT_EQ(row->sync_state, SyncState::synced);
  EXPECT_EQ(row->revision_date, "2025-05-01T00:00:00Z");
}

TEST_P(PushTest, FolderCreatedWithoutIdEndsThePass) {
  put(local_folder("new-folder", SyncState::pending_create));
  // The key is matched by case: the lowercase id does not count as Id. Without a server id the
  // local row cannot be replaced, so the pass ends with an error.
  server.on("POST", "/api/folders", Reply::json(200, {{"id", "lower-case"}}));
  auto result = push();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "resposta inesperada do servidor: pasta sem Id");
}

// Takes two requests: a POST that creates the item, then a PUT to the delete path under the id
// just received.
TEST_P(PushTest, TrashedItemIsCreatedThenMovedToTheTrash) {
  CipherRecord trashed = local_item("new-item", SyncState::pending_create);
  trashed.deleted_date = "2025-02-05T00:00:00.000Z";
  put(trashed);
  answer_creates();
  server.on("PUT", "/api/ciphers/" + uuid(1, 'c') + "/delete", Reply::json(500, {{"message", "lixeira falhou"}}));
  ASSERT_TRUE(push());
  // The trash move failed: reported under the new id, the row still replaced.
  EXPECT_EQ(report.rejected, std::vector<std::string>{uuid(1, 'c')});
  // The create did succeed, so the same item counts as pushed and also appears among the rejected.
  EXPECT_EQ(report.pushed, 1u);
  auto row = item(uuid(1, 'c'));
  ASSERT_TRUE(row);
  // The row mirrors the server, where the item is not in the trash.
  EXPECT_FALSE(row->deleted_date);
}

TEST_P(PushTest, RejectionIsLoggedWithTheIdAndReason) {
  put(local_item(uuid(1), SyncState::pending_update));
  server.on("PUT", "/api/ciphers/" + uuid(1), Reply::json(403, {{"message", "sem permissão"}}));
  // Opened before the push, since exactly one line is expected from it.
  api::testing::LogCapture log("tessary_sync::engine");
  ASSERT_TRUE(push());
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "tessary_sync::engine: servidor recusou a alteração de " + uuid(1) + ": sem permissão");
}

// A 403 does not stop the pass: both ids are listed, in update order, but the later reason does
// not overwrite the earlier one.
TEST_P(PushTest, TwoRejectionsKeepTheFirstReason) {
  put(local_item(uuid(1), SyncState::pending_update, "2025-02-01T00:00:00.000Z"));
  put(local_item(uuid(2), SyncState::pending_update, "2025-02-02T00:00:00.000Z"));
  server.on("PUT", "/api/ciphers/" + uuid(1), Reply::json(403, {{"message", "primeiro"}}));
  server.on("PUT", "/api/ciphers/" + uuid(2), Reply::json(403, {{"message", "segundo"}}));
  ASSERT_TRUE(push());
  EXPECT_EQ(report.rejected, (std::vector<std::string>{uuid(1), uuid(2)}));
  EXPECT_EQ(report.rejected_reason, "primeiro");
}

TSD_BACKEND_SUITE(PushTest);

}  // namespace
}  // namespace tessary::sync::testing
