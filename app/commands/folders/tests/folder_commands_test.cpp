/*
 * Drives the folder commands, and for the shared frame also the vault listing, against test worlds
 * and checks the answer, the stored rows and whether a sync was requested. Most tests build an
 * ItemsWorld, put rows straight into its store, run one command through `call`, and read the rows
 * back. Setup writes do not pass through the commands, so a requested sync can be credited to the
 * command under test. Whole records are often compared, which catches a field changed by accident
 * as well as the one meant to change.
 */
#include "app/commands/folders/folder_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/items/vault_list.h"
#include "app/commands/tests/support/items_world.h"
#include "app/commands/tests/support/vault_test_world.h"
#include "app/tests/app_state_fixture.h"
#include "crypto/rsa_keys.h"
#include "crypto/symmetric.h"
#include "store/store.h"
#include "store/sync_writes.h"
#include "vault/item_crypto.h"

namespace tessary::app::commands {
namespace {

using nlohmann::json;
using store::SyncState;
using testing::ItemsWorld;
using testing::kVaultList;
using testing::shown;

// Named from the root: other tests of this binary have stand-ins of the same
// names that a unity build would otherwise find first.
constexpr CommandFunction kFolderCreate = &::tessary::app::commands::folder_create;
constexpr CommandFunction kFolderRename = &::tessary::app::commands::folder_rename;
constexpr CommandFunction kFolderDelete = &::tessary::app::commands::folder_delete;

// A rejection as the text the interface receives, so that a mismatch shows readably.
std::string app_error(std::string code, std::string message) {
  // json sorts object keys, so `code` is printed before `message`, whatever order they are given
  // in.
  return "rejected " + json{{"code", code}, {"message", message}}.dump();
}

// --- the frame shared by all four commands ------------------------------------

struct FrameCase {
  CommandFunction run;
  // Handed to CommandArgs, which names the command in its refusals, and printed when a check
  // fails.
  std::string_view name;
  json args;
};

const std::vector<FrameCase>& frame_cases() {
  // The arguments are complete for each command, so the refusals seen in the test below can come
  // only from the missing session or store.
  static const std::vector<FrameCase> cases = {
      {kVaultList, "vault_list", json::object()},
      {kFolderCreate, "folder_create", {{"name", "Pasta"}}},
      {kFolderRename, "folder_rename", {{"id", "f1"}, {"name", "Pasta"}}},
      {kFolderDelete, "folder_delete", {{"id", "f1"}}},
  };
  return cases;
}

TEST(VaultCommandFrame, LockedComesBeforeNoStorage) {
  for (const auto& c : frame_cases()) {
    // A new world has neither a session nor a store. Both faults are present at first, and LOCKED
    // has to win.
    app::test::AppWorld w;
    CommandArgs locked_args(c.name, c.args);
    EXPECT_EQ(shown(c.run(&w.state, locked_args)), app_error("LOCKED", "O cofre está bloqueado")) << c.name;
    // With the session in place only the store is missing, so the same call now gets one step
    // further, to NO_STORAGE.
    w.state.install_session(app::test::unlocked_session("p1"));
    // Built anew from c.args, so that nothing the first run took out of its arguments can affect
    // this one.
    CommandArgs no_store_args(c.name, c.args);
    EXPECT_EQ(shown(c.run(&w.state, no_store_args)), app_error("NO_STORAGE", "Banco de dados não configurado"))
        << c.name;
    EXPECT_FALSE(w.state.sync_coordinator().sync_requested()) << c.name;
  }
}

TEST(VaultCommandFrame, ArgumentFaultsStopTheCallBeforeTheBody) {
  ItemsWorld v;
  // An argument fault is rejected with a bare JSON string, not with the code and message object
  // that app_error builds.
  EXPECT_EQ(
      shown(v.call(kFolderCreate, "folder_create", {{"parentId", "f1"}})),
      "rejected \"invalid args `name` for command `folder_create`: command folder_create missing required key name\"");
  // An optional argument of the wrong type is refused; it is not treated as absent.
  EXPECT_FALSE(v.call(kFolderCreate, "folder_create", {{"name", "x"}, {"parentId", 3}}));
  EXPECT_FALSE(v.call(kFolderRename, "folder_rename", {{"id", "f1"}}));
  EXPECT_FALSE(v.call(kFolderDelete, "folder_delete", json::object()));
  EXPECT_TRUE(v.store->list_folders("p1").value().empty());
}

// --- folder_create --------------------------------------------------------------

TEST(FolderCreateCommand, TrimsTheNameSealsItAndAnswersTheView) {
  ItemsWorld v;
  const auto answer = v.call(kFolderCreate, "folder_create",
                             {{"name", " \t Finanças\u00a0\n"}, {"parentId", ""}, {"collectionId", ""}});
  ASSERT_TRUE(answer) << answer.error().dump();
  const json view = json::parse(*answer);
  const std::string id = view["id"];
  // The id is a UUID in text form, 36 characters long. Eight digits, a hyphen, four digits and a
  // hyphen fill positions 0 to 13, so position 14 holds the version digit.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  // Compared as text, not as parsed JSON, so the order of the keys is fixed as well.
  EXPECT_EQ(*answer,
            R"({"id":")" + id + R"(","name":"Finanças","parentId":null,"collectionId":null,"syncState":"local"})");
  const auto row = v.folder(id);
  ASSERT_TRUE(row);
  // The answer carries the plain name while the row holds it sealed; opening the row with the
  // session gives back the trimmed name.
  EXPECT_TRUE(row->name.starts_with("2."));
  EXPECT_EQ(v.session->decrypt_or_placeholder(row->name), "Finanças");
  EXPECT_FALSE(row->parent_id);
  EXPECT_FALSE(row->collection_id);
  EXPECT_TRUE(v.w.state.sync_coordinator().sync_requested());
}

TEST(FolderCreateCommand, AnAccountVaultMakesPendingCreateSubfolders) {
  // The flag turns sync on. The new folder therefore starts as pending_create, where the test
  // above, without it, gets local.
  ItemsWorld v(true);
  v.add_folder("pai", "Pai", SyncState::synced);
  const json view =
      json::parse(v.call(kFolderCreate, "folder_create", {{"name", "Filha"}, {"parentId", "pai"}}).value());
  EXPECT_EQ(view["parentId"], "pai");
  EXPECT_EQ(view["syncState"], "pending_create");
  EXPECT_EQ(v.folder(view["id"])->sync_state, SyncState::pending_create);
}

TEST(FolderCreateCommand, RefusalsWriteNothingAndRequestNoSync) {
  struct Case {
    json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"name", " \n\t "}}, app_error("INVALID_INPUT", "Dê um nome à pasta")},
      // The name is checked before the parent.
      {{{"name", ""}, {"parentId", "nenhuma"}}, app_error("INVALID_INPUT", "Dê um nome à pasta")},
      {{{"name", "x"}, {"parentId", "nenhuma"}}, app_error("NOT_FOUND", "item não encontrado")},
      {{{"name", "x"}, {"parentId", "pai"}, {"collectionId", "c1"}},
       app_error("INVALID_INPUT", "A subpasta precisa ficar na mesma coleção da pasta-mãe")},
      {{{"name", "x"}, {"collectionId", "outra"}}, app_error("INVALID_INPUT", "Coleção não encontrada")},
      {{{"name", "x"}, {"collectionId", "c1"}}, app_error("MISSING_ORG_KEY", "chave da organização indisponível")},
      // A subfolder inherits its parent's collection, and with it the key it needs.
      {{{"name", "x"}, {"parentId", "na-colecao"}}, app_error("MISSING_ORG_KEY", "chave da organização indisponível")},
  };
  ItemsWorld v;
  v.add_folder("pai", "Pai");
  // c1 exists, but the session has no key for its organization. Creating in it passes the
  // collection lookup and fails at sealing, which sets MISSING_ORG_KEY apart from the unknown
  // collection `outra`.
  v.add_org_and_collections({{"p1", "o1", "Org", "4.k", 2, 2}}, {{"p1", "c1", "o1", "Vendas"}});
  v.add_folder("na-colecao", "Vendas", SyncState::local, std::nullopt, "c1");
  for (const auto& c : cases) {
    EXPECT_EQ(shown(v.call(kFolderCreate, "folder_create", c.args)), c.error) << c.args;
  }
  // The two rows are the ones the setup added, pai and na-colecao.
  EXPECT_EQ(v.store->list_folders("p1").value().size(), 2u);
  EXPECT_FALSE(v.w.state.sync_coordinator().sync_requested());
}

// --- folder_rename --------------------------------------------------------------

TEST(FolderRenameCommand, SealsTheNewNameAndMovesTheSyncState) {
  struct Case {
    bool sync_enabled;
    SyncState before;
    SyncState after;
  };
  // A folder still waiting for its create keeps that state, since an update would have nothing to
  // refer to yet. A waiting delete turns into an update, and a conflict is not resolved by
  // renaming.
  const std::vector<Case> cases = {
      {true, SyncState::local, SyncState::pending_create},
      {true, SyncState::synced, SyncState::pending_update},
      {true, SyncState::pending_create, SyncState::pending_create},
      {true, SyncState::pending_update, SyncState::pending_update},
      {true, SyncState::pending_delete, SyncState::pending_update},
      {true, SyncState::conflict, SyncState::conflict},
      {false, SyncState::local, SyncState::local},
      {false, SyncState::synced, SyncState::local},
  };
  for (const auto& c : cases) {
    ItemsWorld v(c.sync_enabled);
    // No row exists for the parent `pai`. folder_rename does not look the parent up; it only has
    // to leave the link as it is.
    const auto before = v.add_folder("f1", "Antigo", c.before, "pai");
    EXPECT_EQ(shown(v.call(kFolderRename, "folder_rename", {{"id", "f1"}, {"name", "  Novo  "}})), "null");
    const auto after = v.folder("f1");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->sync_state, c.after) << store::sync_state_text(c.before);
    EXPECT_EQ(v.session->decrypt_or_placeholder(after->name), "Novo");
    // Relies on the rename being stamped with another time than the one add_folder gave the row.
    EXPECT_NE(after->revision_date, before.revision_date);
    EXPECT_EQ(after->parent_id, before.parent_id);
    EXPECT_EQ(after->collection_id, before.collection_id);
    EXPECT_TRUE(v.w.state.sync_coordinator().sync_requested());
  }
}

TEST(FolderRenameCommand, AFolderInACollectionIsSealedWithItsOrganizationKey) {
  ItemsWorld v(true, true);
  // The key returned here lets the test open the stored name by itself, without going through the
  // session.
  const auto org_key = v.add_org_with_key();
  const auto parent = v.add_folder("f1", "Antigo", SyncState::synced, std::nullopt, "c1");
  ASSERT_EQ(shown(v.call(kFolderRename, "folder_rename", {{"id", "f1"}, {"name", "Equipe"}})), "null");
  const auto renamed = v.folder("f1");
  ASSERT_TRUE(renamed);
  auto opened = crypto::decrypt_to_text(renamed->name, org_key);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->view(), "Equipe");
  // The counterpart of the check above: the personal key must fail to open the name, or members of
  // the organization would be left with a folder name sealed for one user.
  EXPECT_FALSE(crypto::decrypt_to_text(renamed->name, v.session->user_key()));
  EXPECT_EQ(renamed->collection_id, parent.collection_id);

  // A subfolder made under it lands in the same collection, under the same key.
  const json child = json::parse(v.call(kFolderCreate, "folder_create", {{"name", "Sub"}, {"parentId", "f1"}}).value());
  EXPECT_EQ(child["collectionId"], "c1");
  EXPECT_TRUE(crypto::decrypt_to_text(v.folder(child["id"])->name, org_key));
}

TEST(FolderRenameCommand, RefusalsLeaveTheFolderAsItWas) {
  ItemsWorld v(true);
  const auto kept = v.add_folder("f1", "Antigo", SyncState::synced);
  // Its collection has gone from the profile.
  const auto orphan = v.add_folder("f2", "Órfã", SyncState::synced, std::nullopt, "sumiu");
  // The first row has two faults, a name made of one wide space and an unknown id; the name is
  // reported because it is checked before the lookup.
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"id", "nenhuma"}, {"name", "\u2003"}}, app_error("INVALID_INPUT", "Dê um nome à pasta")},
      {{{"id", "nenhuma"}, {"name", "x"}}, app_error("NOT_FOUND", "item não encontrado")},
      {{{"id", "f2"}, {"name", "x"}}, app_error("INVALID_INPUT", "Coleção não encontrada")},
  };
  for (const auto& [args, error] : cases) {
    EXPECT_EQ(shown(v.call(kFolderRename, "folder_rename", args)), error) << args;
  }
  // Whole records are compared, so a refused rename that had already touched the revision date or
  // the sync state would fail here.
  EXPECT_EQ(v.folder("f1"), kept);
  EXPECT_EQ(v.folder("f2"), orphan);
  EXPECT_FALSE(v.w.state.sync_coordinator().sync_requested());
}

// --- folder_delete --------------------------------------------------------------

TEST(FolderDeleteCommand, AFolderTheServerKnowsWaitsForThePushAndLetsGoOfItsContents) {
  // Runs once with f1 under avo and once with f1 at the root, because the subfolder has to take
  // over either parent: avo or none.
  for (const std::optional<std::string>& grandparent :
       {std::optional<std::string>("avo"), std::optional<std::string>()}) {
    ItemsWorld v(true);
    if (grandparent) v.add_folder("avo", "Avó", SyncState::synced);
    const auto doomed = v.add_folder("f1", "Sai", SyncState::synced, grandparent);
    const auto child = v.add_folder("filha", "Filha", SyncState::synced, "f1");
    const auto other = v.add_folder("outra", "Outra", SyncState::synced);
    store::OpenedCipherData note;
    note.type = 2;
    note.name = "nota";
    const auto inside = v.add_item("i1", note, SyncState::synced, "f1");
    // An item in the trash still points at the folder and has to be cleared as well. add_item sets
    // no deletion date, so the row is saved a second time with one.
    auto trashed = v.add_item("i2", note, SyncState::pending_update, "f1");
    trashed.deleted_date = "2025-03-01T00:00:00.000Z";
    ASSERT_TRUE(v.store->save_cipher(trashed));
    // i3 sits in the unrelated folder `outra`; both must come through the delete unchanged.
    const auto elsewhere = v.add_item("i3", note, SyncState::synced, "outra");

    ASSERT_EQ(shown(v.call(kFolderDelete, "folder_delete", {{"id", "f1"}})), "null");
    // The expected row is the old one with only the state changed, so the name, the parent and the
    // revision date have to survive the marking.
    auto marked = doomed;
    marked.sync_state = SyncState::pending_delete;
    EXPECT_EQ(v.folder("f1"), marked);
    // The subfolder stays synced: only its parent changes, and the move does not queue it for a
    // push.
    auto moved = child;
    moved.parent_id = grandparent;
    EXPECT_EQ(v.folder("filha"), moved);
    EXPECT_EQ(v.folder("outra"), other);
    auto cleared = inside;
    cleared.folder_id.reset();
    EXPECT_EQ(v.item("i1"), cleared);
    // Its pending_update state and its deletion date must still be there; only the folder link
    // goes.
    trashed.folder_id.reset();
    EXPECT_EQ(v.item("i2"), trashed);
    EXPECT_EQ(v.item("i3"), elsewhere);
    EXPECT_TRUE(v.w.state.sync_coordinator().sync_requested());
    const json list = v.listing();
    // The row is still in the store, but the listing has to hide a folder that is waiting for its
    // delete.
    for (const auto& f : list["folders"]) EXPECT_NE(f["id"], "f1");

    // A second delete finds nothing left to move and marks it again.
    ASSERT_EQ(shown(v.call(kFolderDelete, "folder_delete", {{"id", "f1"}})), "null");
    EXPECT_EQ(v.folder("f1"), marked);
    EXPECT_EQ(v.folder("filha"), moved);
  }
}

TEST(FolderDeleteCommand, OtherFoldersAreRemovedAtOnce) {
  struct Case {
    bool sync_enabled;
    SyncState state;
  };
  // The pending_create row has no sent mark, so the server cannot hold it. With sync off even a
  // synced row is removed at once, because folder_delete then skips the question of what the
  // server knows.
  for (const auto& c : std::vector<Case>{{true, SyncState::pending_create},
                                         {true, SyncState::local},
                                         {false, SyncState::local},
                                         {false, SyncState::synced}}) {
    ItemsWorld v(c.sync_enabled);
    v.add_folder("avo", "Avó", c.state);
    v.add_folder("f1", "Sai", c.state, "avo");
    v.add_folder("filha", "Filha", c.state, "f1");
    store::OpenedCipherData note;
    note.type = 2;
    note.name = "nota";
    v.add_item("i1", note, SyncState::local, "f1");

    ASSERT_EQ(shown(v.call(kFolderDelete, "folder_delete", {{"id", "f1"}})), "null");
    EXPECT_FALSE(v.folder("f1")) << store::sync_state_text(c.state);
    // On this route folder_delete moves nothing itself; the subfolder and the item are taken care
    // of by the store's delete_folder. The outcome for the contents has to match the route that
    // waits for a push.
    EXPECT_EQ(v.folder("filha")->parent_id, std::optional<std::string>("avo"));
    EXPECT_FALSE(v.item("i1")->folder_id);
    EXPECT_TRUE(v.w.state.sync_coordinator().sync_requested());
  }
}

// A new folder whose create went out with its answer lost may be on the
// server: it waits, marked, for the next sync to delete that copy, where one
// never sent goes at once.
TEST(FolderDeleteCommand, ANewFolderWhoseCreateWentOutWaitsForThePush) {
  // Both runs start from the same pending_create row; only the sent mark differs, and it alone
  // decides between waiting and immediate removal.
  for (const bool sent : {true, false}) {
    ItemsWorld v(true);
    const auto doomed = v.add_folder("f1", "Sai", SyncState::pending_create);
    if (sent) {
      ASSERT_TRUE(store::mark_folder_create_sent(*v.store, doomed.profile_id, "f1", "2.nome-enviado"));
    }

    ASSERT_EQ(shown(v.call(kFolderDelete, "folder_delete", {{"id", "f1"}})), "null");
    if (sent) {
      ASSERT_TRUE(v.folder("f1"));
      EXPECT_EQ(v.folder("f1")->sync_state, SyncState::pending_delete);
      const auto marks = store::list_sent_folder_creates(*v.store, doomed.profile_id);
      ASSERT_TRUE(marks);
      // The mark has to outlive the delete, since the next sync needs it to find the copy the
      // server may hold.
      EXPECT_TRUE(marks->contains("f1"));
    } else {
      EXPECT_FALSE(v.folder("f1"));
    }
  }
}

TEST(FolderDeleteCommand, AnUnknownFolderIsNotFound) {
  ItemsWorld v(true);
  EXPECT_EQ(shown(v.call(kFolderDelete, "folder_delete", {{"id", "nenhuma"}})),
            app_error("NOT_FOUND", "item não encontrado"));
  // A refused delete changed nothing, so there is nothing to announce.
  EXPECT_FALSE(v.w.state.sync_coordinator().sync_requested());
}

}  // namespace
}  // namespace tessary::app::commands
