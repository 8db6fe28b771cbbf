/*
 * Runs the item and folder operations against a temporary store and a test session, and checks
 * what they return and what they leave in the rows. A test goes in through save(), which creates
 * or updates, and then looks at the returned view or, for the sealed row, at stored(). Conditions
 * such as synced, read-only or having attachments are set by changing a stored row and writing it
 * back with save_cipher. Derived fixtures add a syncing session, a recorded conflict or a manual
 * clock. Tests on organizations call add_organization() first, so that the session holds the key.
 */
#include "vault/items.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "crypto/symmetric.h"
#include "store/sync_writes.h"
#include "tests/support/manual_clock.h"
#include "vault/conflicts.h"
#include "vault/folders.h"
#include "vault/tests/vault_fixture.h"

namespace tessary::vault {
namespace {

using store::SyncState;

// The next state depends on the state before and on whether the vault syncs. Without sync each of
// these cases ends as local.
TEST(SyncStateAfterChange, Table) {
  struct Case {
    std::optional<SyncState> before;
    SyncState syncing;
  };
  // An item still waiting to be created stays so after an edit, since the server has no copy to
  // update. A change to a row marked for deletion turns it back into an update, and a conflict
  // stays a conflict until it is resolved.
  const std::vector<Case> cases = {
      {std::nullopt, SyncState::pending_create},
      {SyncState::local, SyncState::pending_create},
      {SyncState::synced, SyncState::pending_update},
      {SyncState::pending_create, SyncState::pending_create},
      {SyncState::pending_update, SyncState::pending_update},
      {SyncState::pending_delete, SyncState::pending_update},
      {SyncState::conflict, SyncState::conflict},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sync_state_after_change(true, c.before), c.syncing);
    EXPECT_EQ(sync_state_after_change(false, c.before), SyncState::local);
  }
}

// Base fixture: one session, one temporary store and the helpers that write and read items. It
// does not sync and uses the system clock unless a derived fixture asks otherwise.
class ItemRules : public ::testing::Test {
 protected:
  // The clock is shared between the fixture and the store, so a test that advances it changes the
  // time the store stamps next.
  explicit ItemRules(bool syncing = false, bool manual_clock = false)
      : clock(manual_clock ? std::make_shared<test::ManualClock>() : nullptr),
        temp(clock ? std::shared_ptr<const store::Clock>(clock) : store::system_wall_clock()),
        setup(testing::make_session(syncing)),
        session(*setup.session) {
    // The profile is saved before a test body runs, since the rows written later carry its id.
    EXPECT_TRUE(store().save_profile(session.profile()));
  }
  const store::Store& store() const { return temp.store(); }

  // With no password the login part exists but its password is absent, which differs from an empty
  // one.
  static ItemInput login(std::string name, std::optional<std::string> password) {
    ItemInput input;
    input.data.type = 1;
    input.data.name = std::move(name);
    input.data.login = store::OpenedLoginData{};
    if (password) input.data.login->password.emplace(*password);
    return input;
  }

  // Creates without an id and updates with one. A failure is recorded and an empty ItemDetail
  // returned, because gtest's ASSERT macros need a void function; the test body therefore goes on
  // after a failed save.
  ItemDetail save(std::optional<std::string> id, ItemInput input) {
    auto saved =
        id ? update_item(session, store(), *id, std::move(input)) : create_item(session, store(), std::move(input));
    EXPECT_TRUE(saved) << (saved ? "" : saved.error().debug());
    return saved ? std::move(*saved) : ItemDetail{};
  }

  // A text sealed under a key this session does not hold.
  static std::string foreign_text(std::string_view text) {
    // The key is dropped as soon as the text is sealed, so the result is well formed but cannot be
    // opened here.
    return crypto::encrypt_text(text, crypto::SymmetricKey::generate().value()).value();
  }

  // The first value() unwraps the store's result and the second the optional row. A missing row
  // throws, so tests that expect absence call get_cipher directly.
  store::CipherRecord stored(const std::string& id) {
    return store().get_cipher(session.profile_id(), id).value().value();
  }

  // An organization "o" whose key the session holds, with collections c1 (of o) and x (of another).
  void add_organization() {
    // The operations take both a store and a session, so both need preparing: apply_sync writes
    // the organization and collection rows, and install_org_keys gives the session the key. The
    // collection of another organization is there for the refusal tests.
    store::SyncPlan plan;
    store::OrganizationRecord org{session.profile_id(), "o", "Org", testing::org_key_for_member(org_key), 0, 0};
    plan.organizations = std::vector<store::OrganizationRecord>{org};
    plan.collections = std::vector<store::CollectionRecord>{
        {session.profile_id(), "c1", "o", crypto::encrypt_text("Equipe", org_key).value()},
        {session.profile_id(), "x", "other", "outra"}};
    ASSERT_TRUE(store().apply_sync(session.profile_id(), plan));
    (void)session.install_org_keys({org}, {});
  }

  // Members are initialised in the order of declaration: temp is built from clock, and session
  // refers into setup, so moving these lines would read members that do not exist yet.
  std::shared_ptr<test::ManualClock> clock;  // none: the system clock
  testing::TempStore temp;
  testing::SessionSetup setup;
  VaultSession& session;
  crypto::SymmetricKey org_key = crypto::SymmetricKey::generate().value();
};

// Covers refusals of the InvalidInput kind, whose detail is the text shown to the user. Other
// kinds, such as NotFound, are compared by the tests themselves. The ASSERT ends this helper
// before error() could be called on a success.
void expect_refusal(const std::expected<ItemDetail, VaultError>& result, std::string_view text) {
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), VaultErrorKind::InvalidInput);
  EXPECT_EQ(result.error().detail(), text);
}

// The returned view is open while the stored row is sealed, and one creation stamps its three
// dates with the same time.
TEST_F(ItemRules, NewLoginIsSealedAndLocal) {
  const ItemDetail item = save(std::nullopt, login("Banco", "pw"));
  // The id has the form of a version 4 UUID: 36 characters in groups of 8-4-4-4-12, which puts the
  // version digit at index 14.
  EXPECT_EQ(item.id.size(), 36u);
  EXPECT_EQ(item.id[14], '4');
  EXPECT_EQ(item.syncState, SyncState::local);
  EXPECT_EQ(item.data.login->password, "pw");
  EXPECT_FALSE(item.data.edit);
  const store::CipherRecord row = stored(item.id);
  EXPECT_TRUE(row.data.name.starts_with("2."));
  EXPECT_EQ(row.created_at, row.updated_at);
  EXPECT_EQ(row.revision_date, row.updated_at);
}

// read_item does not open anything; the caller gets the sealed row. An empty id, a malformed one
// and a well-formed unknown one end in the same NotFound.
TEST_F(ItemRules, ReadingGivesTheStoredRowOrNotFound) {
  const ItemDetail item = save(std::nullopt, login("Banco", "pw"));
  auto read = read_item(session, store(), item.id);
  ASSERT_TRUE(read) << read.error().debug();
  EXPECT_EQ(read->id, item.id);
  EXPECT_EQ(read->data.name, stored(item.id).data.name) << "the row as stored, still sealed";
  for (const std::string missing : {"", "nada", "00000000-0000-4000-8000-000000000000"}) {
    auto none = read_item(session, store(), missing);
    ASSERT_FALSE(none) << missing;
    EXPECT_EQ(none.error().kind(), VaultErrorKind::NotFound) << missing;
  }
}

TEST_F(ItemRules, RefusalsOfTheItemItself) {
  // A name made of spaces counts as no name.
  expect_refusal(create_item(session, store(), login("   ", "x")), "Dê um nome ao item");
  ItemInput card;
  card.data.type = 3;
  card.data.name = "Cartão";
  // A type 3 item without its card part is incomplete. The input is passed as a clone because
  // opened data cannot be copied implicitly.
  expect_refusal(create_item(session, store(), card.clone()), "Dados incompletos para este tipo de item");
  // Types 0 and 6 get the same refusal even though a login part is present.
  for (const std::int64_t type : {0, 6}) {
    ItemInput odd = login("x", "y");
    odd.data.type = type;
    expect_refusal(create_item(session, store(), odd.clone()), "Dados incompletos para este tipo de item");
  }
  ItemInput auth;
  auth.data.type = 5;
  auth.data.name = "2FA";
  auth.data.authenticator = store::OpenedAuthenticatorData{};
  auth.data.authenticator->totp = "not base32!";
  expect_refusal(create_item(session, store(), auth.clone()), "Segredo TOTP inválido");
  // The authenticator part is checked whatever the item's type: here it hangs on a login, has no
  // secret and is refused all the same.
  ItemInput with_part = login("x", "y");
  with_part.data.authenticator = store::OpenedAuthenticatorData{};
  expect_refusal(create_item(session, store(), with_part.clone()), "Segredo TOTP inválido");
  // Each refusal has to come before the first write, so the store is still empty after the whole
  // series.
  EXPECT_TRUE(store().list_ciphers(session.profile_id()).value().empty()) << "nothing written";
}

// Saving fills in what the input leaves out, and the returned view already shows the completed
// values.
TEST_F(ItemRules, NoteAndAuthenticatorAreNormalised) {
  ItemInput note;
  note.data.type = 2;
  note.data.name = "Nota";
  // A note given without its own part gets one of type 0.
  const ItemDetail saved_note = save(std::nullopt, note.clone());
  ASSERT_TRUE(saved_note.data.secure_note);
  EXPECT_EQ(saved_note.data.secure_note->type, 0);

  ItemInput auth;
  auth.data.type = 5;
  auth.data.name = "2FA";
  auth.data.authenticator = store::OpenedAuthenticatorData{};
  // A whole otpauth address is accepted in place of the secret. Its secret is put in upper case,
  // the label's "%40" is decoded in the account name, and the blank issuer is replaced by the one
  // in the address. Algorithm, digits and period are not given, so they become SHA1, 6 and 30.
  auth.data.authenticator->totp = "otpauth://totp/ACME:ana%40example.com?secret=jbakq3syrdoz7pza&issuer=ACME";
  auth.data.authenticator->issuer = "  ";
  const ItemDetail saved = save(std::nullopt, auth.clone());
  const auto& a = *saved.data.authenticator;
  EXPECT_EQ(a.totp, "JBSWY3DPEHPK3PXP");
  EXPECT_EQ(a.issuer, "ACME");
  EXPECT_EQ(a.account_name, "ana@example.com");
  EXPECT_EQ(a.algorithm, "SHA1");
  EXPECT_EQ(a.digits, 6);
  EXPECT_EQ(a.period, 30);
}

TEST_F(ItemRules, PasswordHistoryKeepsTheFiveNewest) {
  const std::string id = save(std::nullopt, login("Conta", "p0")).id;
  // Saving the same password again is not a change: no history entry and no password revision
  // date.
  ItemDetail same = save(id, login("Conta", "p0"));
  EXPECT_TRUE(same.data.password_history.empty());
  EXPECT_FALSE(same.data.login->password_revision_date);
  ItemDetail last;
  // Six changes retire p0 to p5. Each input carries the history of the view before it, and the
  // newest retired password goes to the front, so the last save leaves p5, p4, p3, p2, p1 and
  // drops p0.
  for (int i = 1; i <= 6; ++i) {
    ItemInput input = login("Conta", "p" + std::to_string(i));
    input.data.password_history = store::clone_list(last.data.password_history);
    last = save(id, input.clone());
  }
  ASSERT_EQ(last.data.password_history.size(), 5u);
  EXPECT_EQ(last.data.password_history[0].password, "p5");
  EXPECT_EQ(last.data.password_history[4].password, "p1");
  // A retired password's last use, the new password's revision date and the item's revision date
  // are one and the same time.
  EXPECT_EQ(last.data.password_history[0].last_used_date, last.data.login->password_revision_date);
  EXPECT_EQ(last.data.login->password_revision_date, last.revisionDate);
}

// Going from no password to a first one retires nothing, so no empty entry enters the history.
TEST_F(ItemRules, EmptyStoredPasswordGivesNoHistory) {
  const std::string id = save(std::nullopt, login("Conta", std::nullopt)).id;
  EXPECT_TRUE(save(id, login("Conta", "nova")).data.password_history.empty());
}

// For a personal item an empty organization id means none, and the collections are dropped with
// it. The folder id is kept without checking that the folder exists, and an empty folder id clears
// it.
TEST_F(ItemRules, FolderAndPlacementOfPersonalItems) {
  add_organization();
  ItemInput input = login("x", "y");
  input.folderId = "no-such-folder";
  input.organizationId = "";
  input.collectionIds = {"c1"};
  const ItemDetail item = save(std::nullopt, input.clone());
  EXPECT_EQ(item.folderId, "no-such-folder");
  EXPECT_FALSE(item.organizationId);
  EXPECT_TRUE(item.collectionIds.empty());
  ItemInput empty_folder = login("x", "y");
  empty_folder.folderId = "";
  EXPECT_FALSE(save(item.id, empty_folder.clone()).folderId);
}

// Covers where an organization item may be placed, both when it is created and when it is updated.
TEST_F(ItemRules, OrganizationRules) {
  add_organization();
  ItemInput input = login("Org item", "y");
  input.organizationId = "o";
  input.collectionIds = {"c1"};
  const ItemDetail item = save(std::nullopt, input.clone());
  EXPECT_EQ(item.organizationId, "o");
  EXPECT_EQ(item.data.login->password, "y");
  // Opening the stored name directly with org_key shows that the item was sealed under the
  // organization's key and not the personal one.
  EXPECT_EQ(crypto::decrypt_to_text(stored(item.id).data.name, org_key).value().view(), "Org item");

  // "p" is unknown to this session, yet the save succeeds: without relocate the placement in the
  // input is ignored. With relocate the same input asks for a move, which is refused.
  ItemInput elsewhere = login("Org item", "y");
  elsewhere.organizationId = "p";
  EXPECT_EQ(save(item.id, elsewhere.clone()).organizationId, "o") << "without relocate the stored placement is kept";
  elsewhere.relocate = true;
  expect_refusal(update_item(session, store(), item.id, elsewhere.clone()),
                 "Um item de organização não volta para o cofre pessoal nem muda de organização — duplique-o se "
                 "precisar");
  // No organization together with relocate means a move to the personal vault, which has the same
  // refusal as a move to another organization.
  ItemInput personal = login("Org item", "y");
  personal.relocate = true;
  expect_refusal(update_item(session, store(), item.id, personal.clone()),
                 "Um item de organização não volta para o cofre pessoal nem muda de organização — duplique-o se "
                 "precisar");

  // Collection x exists but belongs to "other", so existence alone is not enough.
  ItemInput foreign = login("x", "y");
  foreign.organizationId = "o";
  foreign.collectionIds = {"x"};
  expect_refusal(create_item(session, store(), foreign.clone()), "Coleção não pertence à organização");
  // An organization whose key the session lacks gives MissingOrgKey, not InvalidInput, so
  // expect_refusal does not fit here.
  ItemInput unknown_org = login("x", "y");
  unknown_org.organizationId = "nope";
  EXPECT_EQ(create_item(session, store(), unknown_org.clone()).error().kind(), VaultErrorKind::MissingOrgKey);
}

// Attachments tie a personal item to its vault: the move is refused, while an ordinary edit goes
// through and leaves the list as it was.
TEST_F(ItemRules, PersonalItemWithAttachmentsStaysPersonal) {
  add_organization();
  const std::string id = save(std::nullopt, login("x", "y")).id;
  store::CipherRecord row = stored(id);
  // The attachment is put straight into the stored row, and the update must find it there, since
  // the input says nothing about it.
  row.attachments = nlohmann::json::parse(R"([{"Id":"a1","FileName":"f.txt","Size":"12"}])");
  ASSERT_TRUE(store().save_cipher(row));
  ItemInput move = login("x", "y");
  move.organizationId = "o";
  move.relocate = true;
  expect_refusal(update_item(session, store(), id, move.clone()),
                 "Itens com anexos não podem mudar de cofre — remova os anexos ou mova pelo cofre web");
  const ItemDetail kept = save(id, login("x", "z"));
  EXPECT_EQ(kept.attachmentsCount, 1u) << "a save keeps the attachment list";
}

// The edit flag of the stored row decides, not that of the input. Update, trash, duplicate and
// permanent delete give the same text.
TEST_F(ItemRules, ReadOnlyItemsRefuseEveryChange) {
  const std::string id = save(std::nullopt, login("x", "y")).id;
  store::CipherRecord row = stored(id);
  row.data.edit = false;
  ASSERT_TRUE(store().save_cipher(row));
  const std::string text =
      "Este item está numa coleção somente leitura para você: não pode ser alterado, movido nem excluído";
  expect_refusal(update_item(session, store(), id, login("x", "z")), text);
  EXPECT_EQ(set_item_deleted(session, store(), id, true).error().detail(), text);
  EXPECT_EQ(duplicate_input(session, store(), id).error().detail(), text);
  EXPECT_EQ(delete_item(session, store(), id).error().detail(), text);
  // This overload takes a row the caller has already read and applies the same rules to it. An
  // empty optional in its place means the row was not found and gives NotFound.
  expect_refusal(update_item(session, store(), stored(id), login("x", "z")), text);
  EXPECT_EQ(update_item(session, store(), std::string("missing"), login("x", "z")).error().kind(),
            VaultErrorKind::NotFound);
  EXPECT_EQ(update_item(session, store(), std::nullopt, login("x", "z")).error().kind(), VaultErrorKind::NotFound);
  EXPECT_EQ(delete_item(session, store(), "missing").error().kind(), VaultErrorKind::NotFound);
  // The argument tells whether the item may be edited: false gives an error with the short form of
  // the text, true gives success.
  EXPECT_EQ(read_only_error(false).error().detail(), "Este item está numa coleção somente leitura para você");
  EXPECT_TRUE(read_only_error(true));
}

// Every update, by id or with the row already read, refuses a stored row whose
// texts do not open here: the editor shows them as a placeholder, and saving
// its view would make that text the item's data.
TEST_F(ItemRules, StoredTextsThatDoNotOpenRefuseEveryUpdate) {
  constexpr std::string_view kPassword = "Este item tem uma senha que não abre neste computador e não pode ser salvo";
  constexpr std::string_view kFields = "Este item tem campos que não abrem neste computador e não pode ser salvo";
  // One way for a stored row to hold a text that does not open, with the refusal it should bring.
  // The password has a text of its own; notes and name share another.
  struct Case {
    std::string_view what;
    // A plain function pointer takes lambdas that capture nothing. They can still call
    // foreign_text because it is a static member.
    void (*seal_shut)(store::CipherRecord&);
    std::string_view refusal;
  };
  const std::vector<Case> cases = {
      {"password", [](store::CipherRecord& r) { r.data.login->password = foreign_text("segredo"); }, kPassword},
      {"notes", [](store::CipherRecord& r) { r.data.notes = foreign_text("nota"); }, kFields},
      {"name", [](store::CipherRecord& r) { r.data.name = foreign_text("Banco"); }, kFields},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = save(std::nullopt, login("Banco", "pw")).id;
    store::CipherRecord row = stored(id);
    c.seal_shut(row);
    ASSERT_TRUE(store().save_cipher(row));
    // The new password is valid, so the refusal comes from the stored row alone. It is tried by id
    // and again with the row passed in.
    expect_refusal(update_item(session, store(), id, login("Banco", "nova")), c.refusal);
    expect_refusal(update_item(session, store(), stored(id), login("Banco", "nova")), c.refusal);
    // The item's own checks come first.
    expect_refusal(update_item(session, store(), id, login(" ", "nova")), "Dê um nome ao item");
    // Whole rows are compared, so even a changed date or sync state would show that a refused
    // update had written something.
    EXPECT_EQ(stored(id), row) << "the stored row stays as it is";
  }

  // An input without a login drops the password, so a password that does not open is no reason to refuse it.
  const std::string id = save(std::nullopt, login("Banco", "pw")).id;
  store::CipherRecord row = stored(id);
  row.data.login->password = foreign_text("segredo");
  ASSERT_TRUE(store().save_cipher(row));
  ItemInput note;
  note.data.type = 2;
  note.data.name = "Banco";
  // The login turns into a note. The password that does not open is dropped with the login part
  // and leaves no history entry.
  const ItemDetail saved = save(id, std::move(note));
  EXPECT_FALSE(saved.data.login);
  EXPECT_TRUE(saved.data.password_history.empty());
}

// duplicate_input writes nothing: it builds an input from the stored item, and the copy exists
// once that input is saved under a new id.
TEST_F(ItemRules, DuplicationRules) {
  const std::string id = save(std::nullopt, login("Conta", "pw")).id;
  const ItemInput copy = duplicate_input(session, store(), id).value();
  EXPECT_EQ(copy.data.name, "Conta (cópia)");
  EXPECT_EQ(copy.data.login->password, "pw");
  EXPECT_NE(save(std::nullopt, copy.clone()).id, id);

  store::CipherRecord row = stored(id);
  // A text that does not open would end up as a placeholder in the copy, so duplication is
  // refused.
  row.data.notes = crypto::encrypt_text("lost", crypto::SymmetricKey::generate().value()).value();
  ASSERT_TRUE(store().save_cipher(row));
  EXPECT_EQ(duplicate_input(session, store(), id).error().detail(),
            "Este item tem campos que não abrem neste computador e não pode ser duplicado");
  // The notes still do not open, but now the item is in the trash as well and that refusal is the
  // one given, so the trash is checked first.
  ASSERT_TRUE(set_item_deleted(session, store(), id, true));
  EXPECT_EQ(duplicate_input(session, store(), id).error().detail(), "Restaure o item da lixeira antes de duplicar");
}

// The same rules with a syncing session, where changes leave pending states instead of local.
class SyncingItemRules : public ItemRules {
 protected:
  SyncingItemRules() : ItemRules(true) {}
};

// Trash and restore count as changes for the sync state, but they set or clear the deletion date
// without touching the revision date.
TEST_F(SyncingItemRules, TrashAndRestoreFollowTheTable) {
  const std::string id = save(std::nullopt, login("x", "y")).id;
  EXPECT_EQ(stored(id).sync_state, SyncState::pending_create);
  ASSERT_TRUE(set_item_deleted(session, store(), id, true));
  const store::CipherRecord trashed = stored(id);
  EXPECT_EQ(trashed.sync_state, SyncState::pending_create);
  ASSERT_TRUE(trashed.deleted_date);
  ASSERT_TRUE(set_item_deleted(session, store(), id, false));
  EXPECT_FALSE(stored(id).deleted_date);
  EXPECT_EQ(stored(id).revision_date, trashed.revision_date) << "trash and restore keep the revision date";

  // The state is set by hand, as if the server had accepted the item. Restoring it then changes
  // nothing visible, yet it still marks the row as pending_update.
  store::CipherRecord synced = stored(id);
  synced.sync_state = SyncState::synced;
  ASSERT_TRUE(store().save_cipher(synced));
  ASSERT_TRUE(set_item_deleted(session, store(), id, false)) << "restoring an item not in the trash succeeds";
  EXPECT_EQ(stored(id).sync_state, SyncState::pending_update);
}

// Deleting depends on whether the server can know the item: a row it never saw is removed, and a
// synced one stays as a marker until the deletion is pushed.
TEST_F(SyncingItemRules, DeleteRemovesWhatTheServerNeverSawAndMarksTheRest) {
  const std::string fresh = save(std::nullopt, login("novo", "y")).id;
  ASSERT_TRUE(delete_item(session, store(), fresh));
  EXPECT_FALSE(store().get_cipher(session.profile_id(), fresh).value()) << "a pending create goes at once";

  const std::string known = save(std::nullopt, login("visto", "y")).id;
  store::CipherRecord synced = stored(known);
  synced.sync_state = SyncState::synced;
  ASSERT_TRUE(store().save_cipher(synced));
  ASSERT_TRUE(delete_item(session, store(), known));
  EXPECT_EQ(stored(known).sync_state, SyncState::pending_delete) << "the server's copy goes with the next push";
}

// A new item whose create was sent, with no answer written yet: the server
// may hold a copy, so the row stays, still marked, for the next sync to
// delete that copy; once the mark is gone (the server refused it) it goes.
TEST_F(SyncingItemRules, DeleteKeepsANewItemWhoseCreateMayHaveReachedTheServer) {
  const std::string sent = save(std::nullopt, login("enviado", "y")).id;
  // The mark records that the create went out, together with the sealed name that was sent. The
  // row's own state is still pending_create, so the mark is what separates this case from a new
  // item that never left.
  ASSERT_TRUE(store::mark_create_sent(store(), session.profile_id(), sent, stored(sent).data.name));
  ASSERT_TRUE(delete_item(session, store(), sent));
  EXPECT_EQ(stored(sent).sync_state, SyncState::pending_delete);
  // The mark must outlive the delete, because the next sync looks there for a copy to remove.
  EXPECT_TRUE(store::list_sent_creates(store(), session.profile_id()).value().contains(sent));

  const std::string refused = save(std::nullopt, login("recusado", "y")).id;
  ASSERT_TRUE(store::mark_create_sent(store(), session.profile_id(), refused, stored(refused).data.name));
  // With the mark cleared the row is an ordinary pending create again, and deleting it removes it
  // at once.
  ASSERT_TRUE(store::clear_create_sent(store(), session.profile_id(), refused));
  ASSERT_TRUE(delete_item(session, store(), refused));
  EXPECT_FALSE(store().get_cipher(session.profile_id(), refused).value());
}

// A conflict on a new login "local" whose server version is the login "server".
class ConflictRules : public SyncingItemRules {
 protected:
  // Builds a conflict in the steps a sync would take: save the local login, turn its row into a
  // conflict with a base date, and apply a plan holding that row and the conflict record. Returns
  // the id, which row and record share.
  std::string record_conflict() {
    const std::string id = save(std::nullopt, login("local", "y")).id;
    store::CipherRecord row = stored(id);
    row.sync_state = SyncState::conflict;
    row.base_revision_date = "2024-01-01T00:00:00.000Z";
    store::SyncPlan plan;
    plan.ciphers = {row};
    // The server's version is sealed with the same session, so the tests can open whichever side
    // wins.
    store::CipherData server = seal_item(login("server", "z").data, seal_transform(session, std::nullopt)).value();
    plan.conflicts = {store::ConflictRecord{session.profile_id(), id, row.data, server, "2024-01-02T00:00:00.000Z"}};
    EXPECT_TRUE(store().apply_sync(session.profile_id(), plan));
    EXPECT_TRUE(load_conflict(store(), session.profile_id(), id));
    return id;
  }
};

// Keeping mine leaves one row that is sent as an update. Keeping both puts the server's version
// under the original id and adds the local one as a new item with a changed name.
TEST_F(ConflictRules, KeepingMineOrBothLeavesTheRowsOfThatChoice) {
  const std::string mine = record_conflict();
  ASSERT_TRUE(resolve_conflict(session, store(), mine, ConflictChoice::local));
  EXPECT_EQ(stored(mine).sync_state, SyncState::pending_update);
  EXPECT_EQ(decrypt_item(session, stored(mine)).data.name, "local");
  EXPECT_EQ(load_conflict(store(), session.profile_id(), mine).error().kind(), VaultErrorKind::NotFound);
  // The first row is still pending_update and would be listed beside the copy, making two rows
  // where the check below expects one.
  ASSERT_TRUE(store().delete_cipher(session.profile_id(), mine));

  const std::string both = record_conflict();
  ASSERT_TRUE(resolve_conflict(session, store(), both, ConflictChoice::both));
  EXPECT_EQ(decrypt_item(session, stored(both)).data.name, "server");
  const auto rows = store().list_pending_ciphers(session.profile_id()).value();
  ASSERT_EQ(rows.size(), 1u) << "the local copy waits to be created";
  EXPECT_EQ(rows[0].sync_state, SyncState::pending_create);
  EXPECT_EQ(decrypt_item(session, rows[0]).data.name, "local (cópia local)");
}

// The server's version replaces the local one and nothing is left to push. The row's revision date
// becomes its base date, 2024-01-01, and not the 2024-01-02 in the conflict record.
TEST_F(ConflictRules, KeepingTheServersVersion) {
  const std::string id = record_conflict();
  ASSERT_TRUE(resolve_conflict(session, store(), id, ConflictChoice::server));
  const store::CipherRecord resolved = stored(id);
  EXPECT_EQ(resolved.sync_state, SyncState::synced);
  EXPECT_EQ(resolved.revision_date, "2024-01-01T00:00:00.000Z");
  EXPECT_EQ(decrypt_item(session, resolved).data.name, "server");
  EXPECT_EQ(load_conflict(store(), session.profile_id(), id).error().kind(), VaultErrorKind::NotFound);
}

// A syncing vault whose store runs on a manual clock.
class ItemTimes : public ItemRules {
 protected:
  // Both flags are on: changes become pending, and time stands still until a test advances the
  // clock.
  ItemTimes() : ItemRules(true, true) {}
  // Ids in the order in which the store lists pending rows, left unsorted because that order is
  // what the tests compare.
  std::vector<std::string> pending_order() {
    std::vector<std::string> ids;
    const auto pending = store().list_pending_ciphers(session.profile_id()).value();
    for (const auto& row : pending) ids.push_back(row.id);
    return ids;
  }
};

// Follows one item through create, edit and trash, then makes a folder, with the clock moved on
// before each later step, so each date shows which step wrote it.
TEST_F(ItemTimes, ChangesAreStampedWithTheStoreClocksTime) {
  using namespace std::chrono_literals;
  const ItemDetail made = save(std::nullopt, login("Conta", "p1"));
  EXPECT_EQ(made.revisionDate, "2025-03-07T09:05:03.007Z");
  store::CipherRecord row = stored(made.id);
  EXPECT_EQ(row.revision_date, "2025-03-07T09:05:03.007Z");
  EXPECT_EQ(row.updated_at, "2025-03-07T09:05:03.007Z");
  EXPECT_EQ(row.created_at, "2025-03-07T09:05:03.007Z");

  // 09:05:03.007 plus 90 seconds is 09:06:33.007. The password changes too, so its own revision
  // date moves along with the row's.
  clock->advance(90s);
  const ItemDetail edited = save(made.id, login("Conta", "p2"));
  EXPECT_EQ(edited.data.login->password_revision_date, "2025-03-07T09:06:33.007Z");
  row = stored(made.id);
  EXPECT_EQ(row.revision_date, "2025-03-07T09:06:33.007Z");
  EXPECT_EQ(row.updated_at, "2025-03-07T09:06:33.007Z");
  EXPECT_EQ(row.created_at, "2025-03-07T09:05:03.007Z") << "an edit keeps the creation time";

  // One hour later is 10:06:33.007, written to the deletion date and updated_at; the revision date
  // stays at the edit.
  clock->advance(1h);
  ASSERT_TRUE(set_item_deleted(session, store(), made.id, true));
  row = stored(made.id);
  EXPECT_EQ(row.deleted_date, "2025-03-07T10:06:33.007Z");
  EXPECT_EQ(row.updated_at, "2025-03-07T10:06:33.007Z");
  EXPECT_EQ(row.revision_date, "2025-03-07T09:06:33.007Z") << "the trash keeps the revision date";

  // One millisecond more gives 10:06:33.008, which shows that folders use the same clock and keep
  // milliseconds.
  clock->advance(1ms);
  const CreatedFolder folder = create_folder(session, store(), "Pasta", std::nullopt, std::nullopt).value();
  const auto folders = store().list_folders(session.profile_id()).value();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].id, folder.id);
  EXPECT_EQ(folders[0].revision_date, "2025-03-07T10:06:33.008Z");
}

// Pending changes are pushed oldest change first: moving the clock on
// between edits decides the order.
TEST_F(ItemTimes, PushOrderFollowsTheClock) {
  using namespace std::chrono_literals;
  // Counting from the start, A is made at 0 s and B at 1 s; A is edited at 2 s and falls behind B.
  // B goes to the trash at 2.001 s and falls behind A.
  const std::string a = save(std::nullopt, login("A", "x")).id;
  clock->advance(1s);
  const std::string b = save(std::nullopt, login("B", "x")).id;
  EXPECT_EQ(pending_order(), (std::vector<std::string>{a, b}));
  clock->advance(1s);
  (void)save(a, login("A2", "x"));
  EXPECT_EQ(pending_order(), (std::vector<std::string>{b, a}));
  clock->advance(1ms);
  // Trashing leaves B's revision date at 1 s, before A's 2 s, so this last order can only come
  // from the time of the change.
  ASSERT_TRUE(set_item_deleted(session, store(), b, true));
  EXPECT_EQ(pending_order(), (std::vector<std::string>{a, b}));
}

// A folder belongs to a collection, its own or its parent's, or is personal, and that decides the
// key its name is sealed with.
TEST_F(ItemRules, Folders) {
  add_organization();
  expect_refusal(
      [&]() -> std::expected<ItemDetail, VaultError> {
        // create_folder returns another type than expect_refusal takes, so the lambda passes the
        // error on in an item result. The empty ItemDetail would make the check fail if the blank
        // name were accepted.
        auto made = create_folder(session, store(), "  ", std::nullopt, std::nullopt);
        if (!made) return std::unexpected(made.error());
        return ItemDetail{};
      }(),
      "Dê um nome à pasta");
  // The name is trimmed before it is stored, so " Equipe " comes back as "Equipe".
  const CreatedFolder parent = create_folder(session, store(), " Equipe ", std::nullopt, std::string("c1")).value();
  EXPECT_EQ(parent.name, "Equipe");
  EXPECT_EQ(parent.collection_id, "c1");
  // The empty collection id counts as not given, so it does not clash with the parent's c1 and the
  // child inherits that.
  const CreatedFolder child = create_folder(session, store(), "Sub", parent.id, std::string("")).value();
  EXPECT_EQ(child.collection_id, "c1") << "a subfolder takes its parent's collection";
  const auto folders = store().list_folders(session.profile_id()).value();
  for (const auto& folder : folders) {
    if (folder.id == child.id) {
      // The stored name opens with the organization's key, so the inherited collection also
      // decides how the subfolder is sealed.
      EXPECT_EQ(crypto::decrypt_to_text(folder.name, org_key).value().view(), "Sub");
    }
  }
  // A personal parent has no collection, so asking for c1 below it is a mismatch and refused. An
  // unknown parent gives NotFound, while an unknown collection gives a refusal with its own text.
  const CreatedFolder personal = create_folder(session, store(), "Minha", std::nullopt, std::nullopt).value();
  EXPECT_EQ(create_folder(session, store(), "x", personal.id, std::string("c1")).error().detail(),
            "A subpasta precisa ficar na mesma coleção da pasta-mãe");
  EXPECT_EQ(create_folder(session, store(), "x", std::string("missing"), std::nullopt).error().kind(),
            VaultErrorKind::NotFound);
  EXPECT_EQ(create_folder(session, store(), "x", std::nullopt, std::string("nope")).error().detail(),
            "Coleção não encontrada");
}

}  // namespace
}  // namespace tessary::vault
