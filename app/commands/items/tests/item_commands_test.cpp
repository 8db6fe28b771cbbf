/*
 * Runs the item commands (get, save, trash, restore, delete, duplicate) against a real SQLite
 * store and checks three things: the answer, the stored row and whether a sync was requested.
 * ItemVault ties them together: it opens the store, installs it beside an unlocked session, and
 * calls the command functions directly. Tests usually create an item through vault_save, rewrite
 * its row with alter to reach a state the commands would not give, then run the command under
 * test. The sync request is a flag that stays set, so it must be cleared before a step whose own
 * request is to be observed. Refusals are expected to leave both the row and that flag untouched.
 */
#include "app/commands/items/item_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "app/commands/tests/support/vault_test_world.h"
#include "app/tests/app_state_fixture.h"
#include "crypto/symmetric.h"

// Its own namespace: the dispatcher's tests define stand-ins of these commands.
namespace tessary::app::item_commands_test {
namespace {

using commands::CommandAnswer;
using commands::CommandArgs;
using commands::CommandFunction;
using commands::vault_delete;
using commands::vault_duplicate;
using commands::vault_get;
using commands::vault_restore;
using commands::vault_save;
using commands::vault_trash;
using nlohmann::json;
using store::SyncState;

// The same refusal is expected from save and from the four lifecycle commands.
constexpr std::string_view kReadOnly =
    "Este item está numa coleção somente leitura para você: não pode ser alterado, movido nem excluído";
// What vault_get shows in place of a stored text that does not open with this session's keys.
constexpr std::string_view kPlaceholder = "[não foi possível decifrar]";

// An unlocked vault on an SQLite file, local or syncing.
class ItemVault {
 public:
  // The profile, the store and the session must agree on the id "perfil", because rows are looked
  // up by profile. With the session missing, commands answer LOCKED; with the store missing,
  // NO_STORAGE.
  explicit ItemVault(bool syncing) {
    auto opened = store::Store::open(store::SqliteLocation{w.dir.path() / "vault.db"});
    EXPECT_TRUE(opened);
    store.emplace(std::move(*opened));
    store::Profile p = commands::testing::vault_profile("perfil", syncing);
    EXPECT_TRUE(store->save_profile(p));
    w.state.store_slot().install(*store);
    w.state.install_session(test::unlocked_session("perfil", syncing));
  }

  CommandAnswer call(CommandFunction f, std::string_view name, json args) {
    CommandArgs a(name, std::move(args));
    return f(&w.state, a);
  }
  CommandAnswer on_id(CommandFunction f, std::string_view name, const std::string& id) {
    return call(f, name, json{{"id", id}});
  }
  // Without an id the command creates an item; with one it updates that item.
  CommandAnswer save(const json& input, std::optional<std::string> id = std::nullopt) {
    json args{{"input", input}};
    if (id) args["id"] = *id;
    return call(vault_save, "vault_save", std::move(args));
  }
  // Creates an item and forgets the sync request of that save.
  json created(const json& input) {
    auto answer = save(input);
    EXPECT_TRUE(answer) << (answer ? "" : answer.error().dump());
    w.state.sync_coordinator().clear_sync_request();
    // A failed create has already been reported above; the null JSON lets the function return
    // normally.
    return answer ? json::parse(*answer) : json();
  }

  // Reads the record as stored, still sealed, unlike vault_get, which opens it. None means there
  // is no such row; a store failure throws through value().
  std::optional<store::CipherRecord> row(const std::string& id) { return store->get_cipher("perfil", id).value(); }
  // Rewrites a stored row in place, as a pull or another computer would.
  template <class Change>
  void alter(const std::string& id, Change change) {
    // Goes round the commands, so the sync state is exactly what the change sets and no sync is
    // requested. The id must exist: value() throws on a missing row.
    auto r = row(id).value();
    change(r);
    ASSERT_TRUE(store->save_cipher(r));
  }
  // A text sealed under a key this session does not hold.
  static std::string foreign_text(std::string_view text) {
    // The random key is dropped as soon as the text is sealed, so no session in these tests can
    // open it.
    return crypto::encrypt_text(text, *crypto::SymmetricKey::generate()).value();
  }
  bool sync_requested() const { return w.state.sync_coordinator().sync_requested(); }

  // Declared before the store because members are destroyed in reverse order: the store goes
  // first, while the directory that holds its file still exists.
  test::AppWorld w;
  std::optional<store::Store> store;
};

struct Named {
  CommandFunction f;
  std::string_view name;
};
// The commands that take nothing but an id and change something, grouped because they share the
// refusals for an unknown id and for a read-only item.
const std::vector<Named> kLifecycle = {{vault_trash, "vault_trash"},
                                       {vault_restore, "vault_restore"},
                                       {vault_delete, "vault_delete"},
                                       {vault_duplicate, "vault_duplicate"}};

// A minimal input that vault_save accepts: type 1 needs a name and a Login part. The username is
// fixed, so tests vary just the name and password.
json login(std::string name, std::string password = "senha-1") {
  return {{"data", {{"Type", 1}, {"Name", std::move(name)}, {"Login", {{"Username", "ana"}, {"Password", password}}}}}};
}

// A failed ASSERT leaves this helper, not the calling test, so the caller goes on. The assertion
// also keeps error() from being read on a success.
void expect_error(const CommandAnswer& answer, std::string_view code, std::string_view message) {
  ASSERT_FALSE(answer) << *answer;
  EXPECT_EQ(answer.error().value("code", ""), code);
  EXPECT_EQ(answer.error().value("message", ""), message);
}

// Reports a refusal with its error text and gives null JSON, so later comparisons fail instead of
// throwing on a missing value.
json parsed(const CommandAnswer& answer) {
  EXPECT_TRUE(answer) << (answer ? "" : answer.error().dump());
  return answer ? json::parse(*answer) : json();
}

// The first call lacks both session and store and must answer LOCKED. Once a session is installed,
// the same state answers NO_STORAGE, which fixes the order of the two checks.
TEST(ItemCommandGuards, LockedComesBeforeNoStorage) {
  test::AppWorld w;
  CommandArgs a("vault_get", json{{"id", "x"}});
  expect_error(vault_get(&w.state, a), "LOCKED", "O cofre está bloqueado");
  w.state.install_session(test::unlocked_session("perfil"));
  for (auto [f, name] : std::vector<Named>{{vault_get, "vault_get"},
                                           {vault_trash, "vault_trash"},
                                           {vault_delete, "vault_delete"},
                                           {vault_duplicate, "vault_duplicate"}}) {
    CommandArgs args(name, json{{"id", "x"}});
    expect_error(f(&w.state, args), "NO_STORAGE", "Banco de dados não configurado");
  }
  EXPECT_FALSE(w.state.sync_coordinator().sync_requested());
}

// The two texts differ in their first letter: vault_get says "Item", while the commands that
// change something say "item". The comparison is exact, so changing either one breaks this test.
TEST(ItemCommandGuards, AnUnknownIdIsNotFoundEverywhere) {
  ItemVault v(true);
  expect_error(v.on_id(vault_get, "vault_get", "nada"), "NOT_FOUND", "Item não encontrado");
  expect_error(v.save(login("Banco"), "nada"), "NOT_FOUND", "item não encontrado");
  for (auto [f, name] : kLifecycle) {
    expect_error(v.on_id(f, name, "nada"), "NOT_FOUND", "item não encontrado");
  }
  EXPECT_FALSE(v.sync_requested());
}

TEST(VaultGet, OpensTheItemAndStillFindsARowWaitingForDeletion) {
  ItemVault v(true);
  const json item = v.created(login("Banco"));
  // The row stays in the store until its deletion is pushed, and during that time it can still be
  // read by id.
  v.alter(item["id"], [](store::CipherRecord& r) { r.sync_state = SyncState::pending_delete; });
  const json got = parsed(v.on_id(vault_get, "vault_get", item["id"]));
  EXPECT_EQ(got["data"]["Login"]["Password"], "senha-1");
  EXPECT_EQ(got["syncState"], "pending_delete");
  EXPECT_FALSE(v.sync_requested()) << "reading is no change";
}

// A vault that does not sync makes the result "local" whatever came before. In a syncing one, an
// item not yet on the server stays a creation and a synced one becomes an update. Saving over a
// pending deletion turns it into an update, so the item lives on, while a conflict is not settled
// by a save.
TEST(VaultSave, SyncStateTable) {
  struct Case {
    bool syncing;
    std::optional<SyncState> before;  // none: a create
    std::string_view after;
  };
  const std::vector<Case> cases = {
      {false, std::nullopt, "local"},
      {false, SyncState::synced, "local"},
      {false, SyncState::conflict, "local"},
      {true, std::nullopt, "pending_create"},
      {true, SyncState::local, "pending_create"},
      {true, SyncState::synced, "pending_update"},
      {true, SyncState::pending_create, "pending_create"},
      {true, SyncState::pending_update, "pending_update"},
      {true, SyncState::pending_delete, "pending_update"},
      {true, SyncState::conflict, "conflict"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "syncing " << c.syncing << " before "
                                      << (c.before ? store::sync_state_text(*c.before) : "none"));
    // A new vault per case, so neither rows nor a sync request carry over from the case before.
    ItemVault v(c.syncing);
    json answer;
    if (!c.before) {
      answer = parsed(v.save(login("Banco")));
    } else {
      const json item = v.created(login("Banco"));
      // Sets the starting state by hand, since an item just created here is either local or
      // pending_create.
      v.alter(item["id"], [&](store::CipherRecord& r) { r.sync_state = *c.before; });
      answer = parsed(v.save(login("Banco 2"), item["id"].get<std::string>()));
      EXPECT_EQ(answer["id"], item["id"]);
      EXPECT_EQ(answer["createdAt"], item["createdAt"]);
    }
    EXPECT_EQ(answer["syncState"], c.after);
    // The answer and the stored row are checked separately: an answer built before the write could
    // show a state that was never stored.
    EXPECT_EQ(store::sync_state_text(v.row(answer["id"])->sync_state), c.after);
    EXPECT_TRUE(v.sync_requested()) << "every successful save asks for a sync";
  }
}

// Covers two inputs refused before anything is stored: a name of nothing but spaces, and a type 1
// item without its Login part.
TEST(VaultSave, AFailedSaveWritesNothingAndAsksForNoSync) {
  ItemVault v(false);
  json blank = login("   ");
  expect_error(v.save(blank), "INVALID_INPUT", "Dê um nome ao item");
  json no_part = {{"data", {{"Type", 1}, {"Name", "Banco"}}}};
  expect_error(v.save(no_part), "INVALID_INPUT", "Dados incompletos para este tipo de item");
  EXPECT_TRUE(v.store->list_ciphers("perfil").value().empty());
  EXPECT_FALSE(v.sync_requested());
}

// An item changes vault only when the input says "relocate"; otherwise its organization stays and
// the one in the input is ignored. With it, the single move considered is from personal to an
// organization, and that needs an item without attachments and the organization's key. This
// session holds no such key, so the cases end in staying personal or in a refusal.
TEST(VaultSave, RelocationRules) {
  constexpr std::string_view kOrgStays =
      "Um item de organização não volta para o cofre pessoal nem muda de organização — duplique-o se precisar";
  struct Case {
    std::string_view label;
    std::optional<std::string> stored_org;
    bool stored_attachments;
    json placement;                   // merged into the input
    std::optional<std::string> code;  // none: saved
    std::string_view message;
    json org_after;
  };
  const std::vector<Case> cases = {
      {"without relocate a personal item ignores the input's organization",
       std::nullopt,
       false,
       {{"organizationId", "p"}, {"collectionIds", {"c9"}}},
       std::nullopt,
       "",
       nullptr},
      // Sealed under the stored organization, whose key this session lacks: not
      // the refusal a move to the personal vault would get.
      {"without relocate an organization item keeps its organization",
       "o",
       false,
       {{"organizationId", ""}},
       "MISSING_ORG_KEY",
       "chave da organização indisponível",
       nullptr},
      {"a personal item relocated to no organization stays personal",
       std::nullopt,
       false,
       {{"relocate", true}, {"organizationId", ""}, {"collectionIds", {"c1"}}},
       std::nullopt,
       "",
       nullptr},
      {"an organization item does not turn personal",
       "o",
       false,
       {{"relocate", true}, {"organizationId", ""}},
       "INVALID_INPUT",
       kOrgStays,
       nullptr},
      {"an organization item does not change organization",
       "o",
       false,
       {{"relocate", true}, {"organizationId", "p"}},
       "INVALID_INPUT",
       kOrgStays,
       nullptr},
      {"a personal item with attachments keeps its vault",
       std::nullopt,
       true,
       {{"relocate", true}, {"organizationId", "o"}},
       "INVALID_INPUT",
       "Itens com anexos não podem mudar de cofre — remova os anexos ou mova pelo cofre web",
       nullptr},
      {"joining needs the organization's key",
       std::nullopt,
       false,
       {{"relocate", true}, {"organizationId", "o"}},
       "MISSING_ORG_KEY",
       "chave da organização indisponível",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ItemVault v(false);
    const std::string id = v.created(login("Banco"))["id"];
    v.alter(id, [&](store::CipherRecord& r) {
      // The organization is written straight into the row, because no save in this vault could put
      // an item there without the key.
      r.organization_id = c.stored_org;
      if (c.stored_org) r.collection_ids = {"c1"};
      if (c.stored_attachments) r.attachments = json::array({{{"Id", "a1"}}});
    });
    const auto before = v.row(id);
    json input = login("Banco");
    // update replaces whole top-level members, so the placement is added beside "data" without
    // disturbing it.
    input.update(c.placement);
    const auto answer = v.save(input, id);
    if (c.code) {
      expect_error(answer, *c.code, c.message);
      EXPECT_EQ(v.row(id), before) << "a refused save changes nothing";
      continue;
    }
    const json saved = parsed(answer);
    EXPECT_EQ(saved["organizationId"], c.org_after);
    // Collections belong to an organization, so a personal item ends with none even when the input
    // names "c1" or "c9".
    EXPECT_EQ(saved["collectionIds"], json::array());
  }
}

// The folder is not carried over from the stored item: an update has to repeat it to keep it. An
// empty folder id means no folder and comes back as null.
TEST(VaultSave, TheFolderComesFromTheInputEveryTime) {
  ItemVault v(false);
  json input = login("Banco");
  input["folderId"] = "f1";
  const json item = v.created(input);
  EXPECT_EQ(item["folderId"], "f1");
  input["folderId"] = "";
  EXPECT_EQ(parsed(v.save(input, item["id"].get<std::string>()))["folderId"], nullptr);
}

// The editor shows a password that does not open here as the placeholder;
// saving must not turn that text into the item's password or its history.
TEST(VaultSave, APasswordThatDoesNotOpenIsNeverReplacedByThePlaceholder) {
  ItemVault v(true);
  const std::string id = v.created(login("Banco"))["id"];
  v.alter(id, [](store::CipherRecord& r) {
    r.data.login->password = ItemVault::foreign_text("segredo");
    r.sync_state = SyncState::synced;
  });
  const json shown = parsed(v.on_id(vault_get, "vault_get", id));
  ASSERT_EQ(shown["data"]["Login"]["Password"], kPlaceholder);
  const auto before = v.row(id);
  constexpr std::string_view kRefusal = "Este item tem uma senha que não abre neste computador e não pode ser salvo";
  // Sending the placeholder back, typing a new password and clearing it are refused alike: in each
  // case the old password could not go into the history as readable text.
  for (const json& password : {json(kPlaceholder), json("nova-senha"), json(nullptr)}) {
    json input = {{"data", shown["data"]}};
    input["data"]["Login"]["Password"] = password;
    expect_error(v.save(input, id), "INVALID_INPUT", kRefusal);
  }
  // Two faults at once: the blank name is reported before the password that does not open, so the
  // input's own checks run first.
  json blank = {{"data", shown["data"]}};
  blank["data"]["Name"] = " ";
  expect_error(v.save(blank, id), "INVALID_INPUT", "Dê um nome ao item");
  EXPECT_EQ(v.row(id), before);
  EXPECT_FALSE(v.sync_requested());

  // A note that no longer carries a login drops the password: nothing of it is kept.
  const json note = {{"data", {{"Type", 2}, {"Name", "Banco"}}}};
  // Saving as type 2 is allowed although the old password does not open. The history must be
  // empty, not hold the placeholder.
  EXPECT_EQ(parsed(v.save(note, id))["data"]["PasswordHistory"], json::array());
}

// Any other stored text that does not open is shown as the placeholder too;
// sending the editor's view back would make that text the item's data.
TEST(VaultSave, OtherTextsThatDoNotOpenAreNeverReplacedByThePlaceholder) {
  struct Case {
    std::string_view what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*seal_shut)(store::CipherRecord&);
    // A JSON pointer to the same field in vault_get's answer, used to confirm that the placeholder
    // is really shown there before the save is tried.
    std::string_view json_path;
  };
  const std::vector<Case> cases = {
      {"notes", [](store::CipherRecord& r) { r.data.notes = ItemVault::foreign_text("nota"); }, "/data/Notes"},
      {"username", [](store::CipherRecord& r) { r.data.login->username = ItemVault::foreign_text("ana"); },
       "/data/Login/Username"},
      {"name", [](store::CipherRecord& r) { r.data.name = ItemVault::foreign_text("Banco"); }, "/data/Name"},
  };
  constexpr std::string_view kRefusal = "Este item tem campos que não abrem neste computador e não pode ser salvo";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ItemVault v(false);
    const std::string id = v.created(login("Banco"))["id"];
    v.alter(id, c.seal_shut);
    const json shown = parsed(v.on_id(vault_get, "vault_get", id));
    ASSERT_EQ(shown.at(json::json_pointer(std::string(c.json_path))), kPlaceholder);
    const auto before = v.row(id);
    json input = {{"data", shown["data"]}};
    // Changes an unrelated field that does open. The save is still refused, because the input
    // carries the placeholder for the sealed one.
    input["data"]["Login"]["Password"] = "nova-senha";
    expect_error(v.save(input, id), "INVALID_INPUT", kRefusal);
    EXPECT_EQ(v.row(id), before);
    EXPECT_FALSE(v.sync_requested());
  }
}

// The normal case beside the refusals: when the old password opens, replacing "velha" with "nova"
// moves "velha" into the history.
TEST(VaultSave, ChangingAnOpenPasswordStillKeepsItsHistory) {
  ItemVault v(false);
  const std::string id = v.created(login("Banco", "velha"))["id"];
  const json saved = parsed(v.save(login("Banco", "nova"), id));
  ASSERT_EQ(saved["data"]["PasswordHistory"].size(), 1u);
  EXPECT_EQ(saved["data"]["PasswordHistory"][0]["Password"], "velha");
}

// Moving to the trash and back are edits as far as sync goes, so both give the same resulting
// state from the same start. A pending deletion again turns into an update, and a conflict stays
// one.
TEST(ItemLifecycle, TrashAndRestoreFollowTheTrashTable) {
  struct Case {
    bool syncing;
    SyncState before;
    std::string_view after;
  };
  const std::vector<Case> cases = {
      {false, SyncState::local, "local"},
      {false, SyncState::synced, "local"},
      {true, SyncState::local, "pending_create"},
      {true, SyncState::synced, "pending_update"},
      {true, SyncState::pending_create, "pending_create"},
      {true, SyncState::pending_update, "pending_update"},
      {true, SyncState::pending_delete, "pending_update"},
      {true, SyncState::conflict, "conflict"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "syncing " << c.syncing << " before " << store::sync_state_text(c.before));
    ItemVault v(c.syncing);
    const std::string id = v.created(login("Banco"))["id"];
    v.alter(id, [&](store::CipherRecord& r) {
      r.sync_state = c.before;
      // A fixed old date, so that a trash command which touched the revision date would be
      // noticed.
      r.revision_date = "2024-01-01T00:00:00.000Z";
    });
    EXPECT_EQ(*v.on_id(vault_trash, "vault_trash", id), "null");
    EXPECT_TRUE(v.sync_requested());
    auto trashed = v.row(id).value();
    EXPECT_TRUE(trashed.deleted_date);
    EXPECT_EQ(store::sync_state_text(trashed.sync_state), c.after);
    EXPECT_EQ(trashed.revision_date, "2024-01-01T00:00:00.000Z");

    // Trashing has already moved the state on, for example from synced to pending_update. Putting
    // the start back lets the restore be judged from the same row of the table, and clearing the
    // flag makes the next request its own.
    v.alter(id, [&](store::CipherRecord& r) { r.sync_state = c.before; });
    v.w.state.sync_coordinator().clear_sync_request();
    EXPECT_EQ(*v.on_id(vault_restore, "vault_restore", id), "null");
    EXPECT_TRUE(v.sync_requested());
    auto restored = v.row(id).value();
    EXPECT_FALSE(restored.deleted_date);
    EXPECT_EQ(store::sync_state_text(restored.sync_state), c.after);
  }
}

// A row may vanish at once when no server has to be told: in a vault that does not sync, or when
// the item was never pushed (local or pending_create). In the other states it stays as
// pending_delete. A sync is requested in both cases.
TEST(ItemLifecycle, DeleteKeepsWhatTheServerKnowsUntilThePush) {
  struct Case {
    bool syncing;
    SyncState before;
    bool kept;  // as pending_delete
  };
  const std::vector<Case> cases = {
      {false, SyncState::local, false},        {false, SyncState::synced, false},
      {true, SyncState::local, false},         {true, SyncState::pending_create, false},
      {true, SyncState::synced, true},         {true, SyncState::pending_update, true},
      {true, SyncState::pending_delete, true}, {true, SyncState::conflict, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "syncing " << c.syncing << " before " << store::sync_state_text(c.before));
    ItemVault v(c.syncing);
    const std::string id = v.created(login("Banco"))["id"];
    v.alter(id, [&](store::CipherRecord& r) { r.sync_state = c.before; });
    // A stored attachment of three bytes shows whether the blobs share the fate of their item.
    store::AttachmentBlob blob{"perfil", id, "anexo-1", "a.txt", "", 3, "local", std::nullopt, "2025-01-01T00:00:00Z"};
    ASSERT_TRUE(v.store->put_attachment_blob(blob, std::vector<std::uint8_t>{1, 2, 3}));
    const auto before = v.row(id).value();

    EXPECT_EQ(*v.on_id(vault_delete, "vault_delete", id), "null");
    EXPECT_TRUE(v.sync_requested());
    const auto after = v.row(id);
    const auto blobs = v.store->list_attachment_blobs("perfil", id).value();
    if (c.kept) {
      ASSERT_TRUE(after);
      EXPECT_EQ(after->sync_state, SyncState::pending_delete);
      // Marking for deletion must change the state alone; the sealed data stays as it was.
      EXPECT_EQ(after->data, before.data);
      EXPECT_EQ(blobs.size(), 1u) << "the blobs wait for the push too";
    } else {
      EXPECT_FALSE(after);
      EXPECT_TRUE(blobs.empty());
    }
  }
}

TEST(ItemLifecycle, AReadOnlyItemRefusesEveryChange) {
  ItemVault v(true);
  const std::string id = v.created(login("Banco"))["id"];
  v.alter(id, [](store::CipherRecord& r) {
    // The read-only mark sits inside the item's data, so it is set on the row here instead of
    // through a save.
    r.data.edit = false;
    r.sync_state = SyncState::synced;
    r.deleted_date = "2025-01-01T00:00:00.000Z";  // read-only is told before the trash
  });
  const auto before = v.row(id);
  for (auto [f, name] : kLifecycle) {
    SCOPED_TRACE(name);
    expect_error(v.on_id(f, name, id), "INVALID_INPUT", kReadOnly);
  }
  expect_error(v.save(login("Banco"), id), "INVALID_INPUT", kReadOnly);
  EXPECT_EQ(v.row(id), before);
  // Duplicating is refused as well, and this count shows that no copy was written before the
  // refusal.
  EXPECT_EQ(v.store->list_ciphers("perfil").value().size(), 1u);
  EXPECT_FALSE(v.sync_requested());
  EXPECT_FALSE(parsed(v.on_id(vault_get, "vault_get", id))["canEdit"]);
}

// The source is saved twice, "velha" then "nova", so that it has a history entry to carry over.
// The copy keeps the folder and the history, but gets a new id, no attachments and the state of a
// new item, whatever the source's state.
TEST(ItemLifecycle, DuplicateMakesAnEditableCopyWithoutAttachments) {
  ItemVault v(true);
  json input = login("Banco", "velha");
  input["folderId"] = "f1";
  const std::string id = v.created(input)["id"];
  input = login("Banco", "nova");
  // Repeated because a save takes the folder from its input; without it the source would lose "f1"
  // and the copy would have none.
  input["folderId"] = "f1";
  ASSERT_TRUE(v.save(input, id));
  v.alter(id, [](store::CipherRecord& r) {
    r.attachments = json::array({{{"Id", "a1"}}});
    r.sync_state = SyncState::synced;
  });
  v.w.state.sync_coordinator().clear_sync_request();
  const json copy = parsed(v.on_id(vault_duplicate, "vault_duplicate", id));
  EXPECT_NE(copy["id"], id);
  // 36 characters is the length of a UUID written with its hyphens.
  EXPECT_EQ(copy["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(copy["data"]["Name"], "Banco (cópia)");
  EXPECT_EQ(copy["folderId"], "f1");
  EXPECT_EQ(copy["attachmentsCount"], 0);
  EXPECT_EQ(copy["canEdit"], true);
  EXPECT_EQ(copy["syncState"], "pending_create");
  EXPECT_EQ(copy["data"]["PasswordHistory"][0]["Password"], "velha");
  EXPECT_TRUE(v.sync_requested());
  EXPECT_EQ(v.row(id)->sync_state, SyncState::synced) << "the source is untouched";
}

// Copying a field that does not open would store the placeholder as real data, so the command
// refuses the whole item. A trashed item has to be restored first.
TEST(ItemLifecycle, DuplicateRefusesTrashedItemsAndFieldsThatDoNotOpen) {
  ItemVault v(false);
  const std::string trashed = v.created(login("Lixo"))["id"];
  ASSERT_TRUE(v.on_id(vault_trash, "vault_trash", trashed));
  expect_error(v.on_id(vault_duplicate, "vault_duplicate", trashed), "INVALID_INPUT",
               "Restaure o item da lixeira antes de duplicar");

  const std::string sealed = v.created(login("Banco"))["id"];
  v.alter(sealed, [](store::CipherRecord& r) { r.data.notes = ItemVault::foreign_text("nota"); });
  EXPECT_EQ(parsed(v.on_id(vault_get, "vault_get", sealed))["data"]["Notes"], kPlaceholder);
  v.w.state.sync_coordinator().clear_sync_request();
  expect_error(v.on_id(vault_duplicate, "vault_duplicate", sealed), "INVALID_INPUT",
               "Este item tem campos que não abrem neste computador e não pode ser duplicado");
  // Just the two items created above: neither refusal left a partial copy behind.
  EXPECT_EQ(v.store->list_ciphers("perfil").value().size(), 2u);
  EXPECT_FALSE(v.sync_requested());
}

}  // namespace
}  // namespace tessary::app::item_commands_test
