/*
 * Plants conflicts in a test vault and checks what conflicts_list shows and what conflict_resolve
 * leaves behind. A test builds its own ConflictWorld, calls `conflicted` to store an item together
 * with its conflict record, then runs a command and reads back the row, the remaining conflicts
 * and the coordinator's sync request. A settled conflict loses its record and asks for a sync; a
 * refused choice must leave the row and the record as they were.
 */
#include "app/commands/conflicts/conflict_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/tests/support/vault_test_world.h"
#include "store/sync_writes.h"

namespace tessary::app::commands {
namespace {

using nlohmann::json;
using testing::rejected_with;
using testing::VaultWorld;

// The revision the server's version carries. `conflicted` stores it as the item's base while
// revision_date stays at 2025-05-01, so the tests can tell from the date which version a row ended
// up with.
constexpr std::string_view kServerRevision = "2025-06-01T10:00:00.000Z";

struct ConflictWorld : VaultWorld {
  ConflictWorld() : VaultWorld(/*sync_enabled=*/true) {}

  // Seals with no organization key (nullopt), whatever organization the item is given later.
  // value() throws on a payload that does not parse or seal, which ends the test there.
  store::CipherData seal(std::string_view payload) {
    auto opened = store::OpenedCipherData::from_str(payload).value();
    return vault::seal_item(opened, vault::seal_transform(*session, std::nullopt)).value();
  }

  // An item whose local version met `server` in a pull.
  std::string conflicted(std::string_view local, std::string_view server,
                         const std::function<void(store::CipherRecord&)>& shape = {}) {
    // The item is saved as an ordinary one first, because the conflict is laid over an existing
    // row: a fresh save is pending_create, and the lines below turn that into a conflict.
    const std::string id = save(local);
    auto item = *row(id);
    item.sync_state = store::SyncState::conflict;
    item.revision_date = "2025-05-01T00:00:00.000Z";
    item.base_revision_date = std::string(kServerRevision);
    // Runs before the record is built, so a change to item.data reaches both the stored row and
    // the record's local version.
    if (shape) shape(item);
    store::ConflictRecord record{session->profile_id(), id, item.data, seal(server), "2025-06-02T00:00:00.000Z"};
    EXPECT_TRUE(store::record_conflict(*store, session->profile_id(), item, record));
    return id;
  }

  // For accepted calls only: value() throws when the command was rejected.
  json listed() { return json::parse(call(conflicts_list, "conflicts_list").value()); }
  std::size_t conflict_count() { return store->list_conflicts(session->profile_id()).value().size(); }
  std::vector<store::CipherRecord> rows() { return store->list_ciphers(session->profile_id()).value(); }
  CommandAnswer resolve(const std::string& id, std::string_view choice) {
    return call(conflict_resolve, "conflict_resolve", {{"cipherId", id}, {"choice", choice}});
  }
  std::string opened_name(const store::CipherRecord& r) {
    return std::string(vault::decrypt_item(*session, r).data.name.view());
  }
};

// The two versions differ in the password alone, so the password shows which of them was kept.
constexpr std::string_view kLocal = R"({"Type":1,"Name":"Banco","Login":{"Password":"local"}})";
constexpr std::string_view kServer = R"({"Type":1,"Name":"Banco","Login":{"Password":"servidor"}})";

TEST(ConflictsList, ShowsTheRecordedVersionsOpenedInOrderOfKeys) {
  ConflictWorld v;
  // Without conflicts the answer is an empty array, not null.
  EXPECT_EQ(*v.call(conflicts_list, "conflicts_list"), "[]");
  const std::string id = v.conflicted(kLocal, kServer);
  // Edited after the pull: the list still shows what the pull recorded.
  auto item = *v.row(id);
  // The row now says "Banco editado" while the record still says "Banco"; a list built from the
  // row would fail the Name check below.
  item.data = v.seal(R"({"Type":1,"Name":"Banco editado"})");
  ASSERT_TRUE(v.store->save_cipher(item));

  // ordered_json keeps the keys as written. Plain json sorts them and would give cipherId,
  // detectedAt, local, server whatever the command wrote.
  const auto ordered = nlohmann::ordered_json::parse(v.call(conflicts_list, "conflicts_list").value());
  ASSERT_EQ(ordered.size(), 1u);
  std::vector<std::string> keys;
  for (const auto& [key, value] : ordered[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"cipherId", "local", "server", "detectedAt"}));
  EXPECT_EQ(ordered[0]["cipherId"], id);
  EXPECT_EQ(ordered[0]["detectedAt"], "2025-06-02T00:00:00.000Z");
  EXPECT_EQ(ordered[0]["local"]["Name"], "Banco");
  EXPECT_EQ(ordered[0]["local"]["Login"]["Password"], "local");
  EXPECT_EQ(ordered[0]["server"]["Login"]["Password"], "servidor");
  // Nothing was written.
  EXPECT_FALSE(v.w.state.sync_coordinator().sync_requested());
}

TEST(ConflictsList, AGoneItemIsListedAndUnopenableTextsShowThePlaceholder) {
  ConflictWorld v;
  const std::string id = v.conflicted(kLocal, kServer);
  auto item = *v.row(id);
  store::ConflictRecord record = v.store->list_conflicts(v.session->profile_id()).value().front();
  // Only the server's password is swapped for a text sealed with a foreign key. Recording the
  // conflict again for the same item replaces the first record, which the single list entry below
  // confirms.
  record.server_data.login->password = VaultWorld::foreign_sealed("fora");
  ASSERT_TRUE(store::record_conflict(*v.store, v.session->profile_id(), item, record));
  // Deleting the item leaves its conflict record in place, so listing must not depend on finding
  // the row.
  ASSERT_TRUE(v.store->delete_cipher(v.session->profile_id(), id));

  const json list = v.listed();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["local"]["Login"]["Password"], "local");
  // One field that does not open costs only that field: the call still succeeds and the local
  // version is shown in full.
  EXPECT_EQ(list[0]["server"]["Login"]["Password"], "[não foi possível decifrar]");
}

TEST(ConflictResolve, LocalKeepsTheCurrentVersionAsAPendingUpdate) {
  ConflictWorld v;
  const std::string id = v.conflicted(kLocal, kServer);
  // Read after the conflict was planted, so the comparisons below show that only the state moves,
  // from conflict to pending_update. The base stays at the server's revision and the sealed data
  // is untouched.
  auto before = *v.row(id);
  EXPECT_EQ(v.resolve(id, "local"), answer_null());
  auto after = *v.row(id);
  EXPECT_EQ(after.sync_state, store::SyncState::pending_update);
  EXPECT_EQ(after.data, before.data);
  EXPECT_EQ(after.revision_date, before.revision_date);
  EXPECT_EQ(after.base_revision_date, before.base_revision_date);
  EXPECT_EQ(v.conflict_count(), 0u);
  EXPECT_TRUE(v.w.state.sync_coordinator().sync_requested());
}

TEST(ConflictResolve, ServerTakesTheRecordedVersionAndRevision) {
  ConflictWorld v;
  const std::string id = v.conflicted(kLocal, kServer);
  // Taken before settling, which removes the record. The comparison below is on sealed data, so
  // the row must receive the recorded version exactly.
  const auto server_data = v.store->list_conflicts(v.session->profile_id()).value().front().server_data;
  EXPECT_EQ(v.resolve(id, "server"), answer_null());
  auto after = *v.row(id);
  EXPECT_EQ(after.sync_state, store::SyncState::synced);
  EXPECT_EQ(after.data, server_data);
  EXPECT_EQ(after.revision_date, kServerRevision);
  EXPECT_EQ(v.conflict_count(), 0u);
  // Taking the server's version makes no copy of the local one.
  EXPECT_EQ(v.rows().size(), 1u);
  EXPECT_TRUE(v.w.state.sync_coordinator().sync_requested());
}

TEST(ConflictResolve, BothKeepsTheServerVersionAndALocalCopy) {
  ConflictWorld v;
  // Gives the local version a collection, a deletion date and an attachment: the copy must carry
  // the first two and drop the third.
  const std::string id = v.conflicted(kLocal, kServer, [](store::CipherRecord& r) {
    r.collection_ids = {"col-1"};
    r.deleted_date = "2025-05-05T00:00:00.000Z";
    r.attachments = json::array({{{"Id", "a1"}}});
  });
  // Sets the time the copy is stamped with, 2025-06-15T15:06:40Z, which differs from the dates
  // planted above.
  v.clock->set_unix_seconds(1'750'000'000);
  EXPECT_EQ(v.resolve(id, "both"), answer_null());

  auto item = *v.row(id);
  EXPECT_EQ(item.sync_state, store::SyncState::synced);
  EXPECT_EQ(item.revision_date, kServerRevision);
  EXPECT_EQ(vault::decrypt_item(*v.session, item).data.login->password->view(), "servidor");
  EXPECT_EQ(v.conflict_count(), 0u);

  const auto rows = v.rows();
  ASSERT_EQ(rows.size(), 2u);
  // The order of the rows is not relied on: the copy is whichever row does not have the original
  // id.
  const auto& copy = rows[0].id == id ? rows[1] : rows[0];
  // The copy gets an id of its own, 36 characters long like a UUID in text form.
  EXPECT_EQ(copy.id.size(), 36u);
  EXPECT_EQ(copy.sync_state, store::SyncState::pending_create);
  EXPECT_EQ(v.opened_name(copy), "Banco (cópia local)");
  EXPECT_EQ(vault::decrypt_item(*v.session, copy).data.login->password->view(), "local");
  EXPECT_EQ(copy.collection_ids, std::vector<std::string>{"col-1"});
  EXPECT_EQ(copy.deleted_date, item.deleted_date);
  EXPECT_FALSE(copy.attachments.has_value());
  // The copy is a new item waiting to be created, so there is no server revision for it to be
  // based on.
  EXPECT_FALSE(copy.base_revision_date.has_value());
  EXPECT_EQ(copy.revision_date, store::format_rfc3339(v.clock->now()));
  EXPECT_EQ(copy.created_at, copy.revision_date);
  EXPECT_TRUE(v.w.state.sync_coordinator().sync_requested());
}

TEST(ConflictResolve, BothRefusesALocalVersionThatDoesNotOpenAndKeepsIt) {
  ConflictWorld v;
  // The foreign password goes in through `shape`, so it sits in the row as well as in the record.
  const std::string id = v.conflicted(
      kLocal, kServer, [](store::CipherRecord& r) { r.data.login->password = VaultWorld::foreign_sealed("só lá"); });
  const auto before = *v.row(id);
  EXPECT_EQ(
      rejected_with(v.resolve(id, "both")),
      AppError::make("INVALID_INPUT",
                     "Este item tem campos que não abrem neste computador e a versão local não pode ser copiada"));
  // The refusal is complete: "both" must not take the server's version first and then fail on the
  // copy, which would lose the local one.
  EXPECT_EQ(*v.row(id), before);
  EXPECT_EQ(v.rows().size(), 1u);
  EXPECT_EQ(v.conflict_count(), 1u);
  EXPECT_FALSE(v.w.state.sync_coordinator().sync_requested());
}

TEST(ConflictResolve, BothWithoutTheOrganizationKeyChangesNothing) {
  ConflictWorld v;
  // The world holds no key for this organization, so the local version cannot be opened for
  // copying.
  const std::string id =
      v.conflicted(kLocal, kServer, [](store::CipherRecord& r) { r.organization_id = "org-sem-chave"; });
  const auto before = *v.row(id);
  EXPECT_EQ(rejected_with(v.resolve(id, "both")).code, "MISSING_ORG_KEY");
  EXPECT_EQ(*v.row(id), before);
  EXPECT_EQ(v.rows().size(), 1u);
  EXPECT_EQ(v.conflict_count(), 1u);
}

TEST(ConflictResolve, BadChoicesAndMissingConflicts) {
  ConflictWorld v;
  const std::string id = v.conflicted(kLocal, kServer);
  const std::string calm = v.save(R"({"Type":2,"Name":"Sem conflito"})");
  // Choices match byte for byte: another case, stray spaces, an empty text and an unknown word are
  // all refused. The answer is the same for an item without a conflict and for an unknown id, so
  // the choice is checked before the item is looked up.
  for (std::string_view choice : {"Local", " server", "both ", "", "ambos"}) {
    for (const std::string& target : {id, calm, std::string("nenhum")}) {
      EXPECT_EQ(rejected_with(v.resolve(target, choice)), AppError::make("INVALID_INPUT", "Escolha inválida"))
          << choice;
    }
  }
  // With a valid choice, an existing item that has no conflict is answered just like an id that
  // does not exist.
  for (std::string_view choice : {"local", "server", "both"}) {
    for (const std::string& target : {calm, std::string("nenhum")}) {
      EXPECT_EQ(rejected_with(v.resolve(target, choice)), AppError::make("NOT_FOUND", "item não encontrado"));
    }
  }
  EXPECT_EQ(v.conflict_count(), 1u);
  // Still as saved: "local" did not turn an item without a conflict into a pending update.
  EXPECT_EQ(v.row(calm)->sync_state, store::SyncState::pending_create);
  EXPECT_FALSE(v.w.state.sync_coordinator().sync_requested());
  // Locking comes last because both commands are refused from here on. The conflict on `id` still
  // exists, so LOCKED is not hiding a NOT_FOUND.
  v.w.state.lock();
  EXPECT_EQ(rejected_with(v.resolve(id, "local")), AppError::make("LOCKED", "O cofre está bloqueado"));
  EXPECT_EQ(rejected_with(v.call(conflicts_list, "conflicts_list")),
            AppError::make("LOCKED", "O cofre está bloqueado"));
}

}  // namespace
}  // namespace tessary::app::commands
