/*
 * Exercises export and import as a round trip between two vaults, each with a store and session of
 * its own. The fixture fills a source vault with four items; a test exports them to text, parses
 * that text and imports it into an empty target, then compares what both vaults decrypt to. The
 * other tests cover the target of an import, a refused item and the reuse of folders. Keys differ
 * between the vaults, so a match shows that contents were opened and sealed again.
 */
#include "vault/transfer/transfer.h"

#include <gtest/gtest.h>

#include "crypto/symmetric.h"
#include "vault/folders.h"
#include "vault/items.h"
#include "vault/summaries.h"
#include "vault/tests/vault_fixture.h"
#include "vault/transfer/export.h"

namespace tessary::vault {
namespace {

// One vault with its own store and session.
struct Vault {
  // The body runs once both members are built, so the temporary store is ready to take the profile
  // of the new session. The check is EXPECT because the fatal ASSERT macros return from the
  // function, which a constructor does not allow.
  Vault() : setup(testing::make_session()) { EXPECT_TRUE(store().save_profile(setup.session->profile())); }
  const store::Store& store() const { return temp.store(); }
  VaultSession& session() { return *setup.session; }
  // Reads and decrypts the rows afresh on every call, so it shows what was stored and not what a
  // test still holds in memory.
  std::vector<ItemDetail> items() {
    std::vector<ItemDetail> out;
    const auto rows = store().list_ciphers(session().profile_id()).value();
    for (const auto& row : rows) out.push_back(decrypt_item(session(), row));
    // Imported items get new rows, so the store's order may differ between vaults. Sorting by name
    // bytes lets tests compare by index: "Banco", "Cartão", "Código", "Nota compartilhada".
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.data.name.view() < b.data.name.view(); });
    return out;
  }
  std::vector<std::string> folder_names() {
    std::vector<std::string> names;
    const auto rows = store().list_folders(session().profile_id()).value();
    for (const auto& f : decrypt_folder_names(session(), rows)) {
      names.push_back(f.name);
    }
    return names;
  }
  testing::TempStore temp;
  testing::SessionSetup setup;
};

class Transfer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Source vault: every type, a folder, an organization item and an item with attachments.
    store::SyncPlan plan;
    // The organization is needed twice: in the store through the sync plan, and in the session
    // through install_org_keys. Without the session's key the note for "o" below could not be
    // sealed.
    store::OrganizationRecord org{source.session().profile_id(),        "o", "Org",
                                  testing::org_key_for_member(org_key), 0,   0};
    plan.organizations = std::vector<store::OrganizationRecord>{org};
    ASSERT_TRUE(source.store().apply_sync(source.session().profile_id(), plan));
    (void)source.session().install_org_keys({org}, {});
    const CreatedFolder folder =
        create_folder(source.session(), source.store(), "Trabalho", std::nullopt, std::nullopt).value();

    ItemInput login;
    login.data.type = 1;
    login.data.name = "Banco";
    // The line break and the quotes make the CSV test depend on correct quoting: unescaped, they
    // would end the row or the field early.
    login.data.notes = "linha 1\nlinha \"2\"";
    login.data.favorite = true;
    login.data.login = store::OpenedLoginData{};
    login.data.login->username = "ana";
    // The outer blanks are deliberate: a reader that trims fields would change the password and
    // fail the comparison.
    login.data.login->password = "  com espaços  ";
    login.data.login->totp = "JBSWY3DPEHPK3PXP";
    login.data.login->uris.push_back(store::OpenedUriData{crypto::SecretText("https://bank.example"), std::nullopt});
    login.data.login->uris.push_back(store::OpenedUriData{crypto::SecretText("https://m.bank.example"), std::nullopt});
    login.data.fields.push_back(
        store::OpenedFieldData{crypto::SecretText("pin"), crypto::SecretText("1234"), 0, std::nullopt});
    login.folderId = folder.id;
    const std::string login_id = create_item(source.session(), source.store(), std::move(login)).value().id;
    // Attachments are not part of ItemInput here, so the saved row is read back, given its
    // attachment list as JSON and saved over itself.
    store::CipherRecord with_attachment =
        source.store().get_cipher(source.session().profile_id(), login_id).value().value();
    with_attachment.attachments = nlohmann::json::parse(R"([{"Id":"a1","FileName":"doc.pdf","Size":"2048"}])");
    ASSERT_TRUE(source.store().save_cipher(with_attachment));

    // This item belongs to the organization and has no folder, so a personal import has to drop
    // its owner and seal it with the target's own key.
    ItemInput note;
    note.data.type = 2;
    note.data.name = "Nota compartilhada";
    note.organizationId = "o";
    ASSERT_TRUE(create_item(source.session(), source.store(), std::move(note)));

    // Types 3 and 5 are the two that the CSV export skips; the JSON formats carry them.
    ItemInput card;
    card.data.type = 3;
    card.data.name = "Cartão";
    card.data.card = store::OpenedCardData{};
    card.data.card->number = "4111111111111111";
    card.data.card->code = "123";
    ASSERT_TRUE(create_item(source.session(), source.store(), std::move(card)));

    ItemInput auth;
    auth.data.type = 5;
    auth.data.name = "Código";
    auth.data.authenticator = store::OpenedAuthenticatorData{};
    auth.data.authenticator->totp = "JBSWY3DPEHPK3PXP";
    auth.data.authenticator->issuer = "ACME";
    ASSERT_TRUE(create_item(source.session(), source.store(), std::move(auth)));
  }

  std::string exported(ExportFormat format) {
    return std::string(write_export(source.session(), source.store(), format).value().text.view());
  }

  // Parses, then imports as personal items, since ImportTarget{} names no organization. It returns
  // void because ASSERT needs that; a failed ASSERT leaves this helper but not the test that
  // called it.
  void import_text(Vault& target, const std::string& text, std::optional<std::string_view> password = std::nullopt) {
    auto items = import_file(text, password);
    ASSERT_TRUE(items) << items.error().debug();
    ASSERT_TRUE(import_items(target.session(), target.store(), std::move(*items), ImportTarget{}));
  }

  // The item contents a round trip must keep (history and dates aside).
  static void expect_same_items(const std::vector<ItemDetail>& a, const std::vector<ItemDetail>& b) {
    // Equal sizes are a precondition of the loop, which indexes both lists with the same i; a
    // fatal check stops before reading past the shorter one.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      // Works on clones so that clearing the fields an import may change leaves the callers' items
      // as they were.
      store::OpenedCipherData left = a[i].data.clone();
      store::OpenedCipherData right = b[i].data.clone();
      for (auto* d : {&left, &right}) {
        d->password_history.clear();
        if (d->login) d->login->password_revision_date.reset();
        d->edit.reset();
      }
      EXPECT_EQ(left, right) << a[i].data.name.view();
    }
  }

  crypto::SymmetricKey org_key = crypto::SymmetricKey::generate().value();
  Vault source;
};

TEST_F(Transfer, PlainJsonExportImportsEveryItemAgain) {
  Vault target;
  import_text(target, exported(ExportFormat::json));
  expect_same_items(source.items(), target.items());
  EXPECT_EQ(target.folder_names(), std::vector<std::string>{"Trabalho"});
  for (const auto& item : target.items()) {
    EXPECT_FALSE(item.organizationId) << "imported as personal items";
    EXPECT_EQ(item.attachmentsCount, 0u) << "attachments are not exported";
    // "Banco" is the one item put in a folder. Its id belongs to a folder created in the target,
    // so the test asks for an id without comparing it to the source's.
    if (item.data.name == "Banco") {
      EXPECT_TRUE(item.folderId);
    }
  }
}

TEST_F(Transfer, ProtectedJsonRoundTrip) {
  Vault target;
  // The compact JSON is sealed under the password, turned into file text and opened again with the
  // same password; the plain export is thus wrapped and not written by a format of its own.
  const auto envelope = export_protected_json(exported(ExportFormat::compact_json), "senha do arquivo").value();
  import_text(target, export_json_text(envelope).value(), "senha do arquivo");
  expect_same_items(source.items(), target.items());
}

TEST_F(Transfer, CsvRoundTripKeepsLoginsAndNotes) {
  Vault target;
  const ExportedFile csv = write_export(source.session(), source.store(), ExportFormat::csv).value();
  // The item count includes the skipped ones: 4 visited, 2 of them without a CSV form, which
  // leaves the login and the note for the import below.
  EXPECT_EQ(csv.items, 4u);
  EXPECT_EQ(csv.skipped, 2u);
  import_text(target, std::string(csv.text.view()));
  const auto items = target.items();
  ASSERT_EQ(items.size(), 2u);
  const ItemDetail& login = items[0];
  EXPECT_EQ(login.data.name, "Banco");
  EXPECT_EQ(login.data.login->password, "  com espaços  ") << "a password keeps its blanks";
  EXPECT_EQ(login.data.login->uris.size(), 2u);
  EXPECT_EQ(login.data.notes, "linha 1\nlinha \"2\"");
  EXPECT_TRUE(login.data.favorite);
  EXPECT_EQ(login.data.fields.at(0).value, "1234");
  EXPECT_EQ(items[1].data.type, 2);
  EXPECT_EQ(target.folder_names(), std::vector<std::string>{"Trabalho"});
}

TEST_F(Transfer, ImportIntoAnOrganizationCollection) {
  Vault target;
  store::SyncPlan plan;
  // The target organization has a fresh key and another id than the source's "o", so a pass cannot
  // come from reusing the source's ownership.
  const auto key = crypto::SymmetricKey::generate().value();
  store::OrganizationRecord org{target.session().profile_id(), "t", "T", testing::org_key_for_member(key), 0, 0};
  plan.organizations = std::vector<store::OrganizationRecord>{org};
  plan.collections = std::vector<store::CollectionRecord>{{target.session().profile_id(), "c", "t", "x"}};
  ASSERT_TRUE(target.store().apply_sync(target.session().profile_id(), plan));
  (void)target.session().install_org_keys({org}, {});
  auto items = import_file(exported(ExportFormat::json), std::nullopt).value();
  const ImportSummary summary =
      import_items(target.session(), target.store(), std::move(items), ImportTarget{"t", "c"}).value();
  EXPECT_EQ(summary.items, 4u);
  // The folder is created even though the items go to an organization: the one name "Trabalho"
  // gives one new folder.
  EXPECT_EQ(summary.folders_created, 1u);
  for (const auto& item : target.items()) {
    EXPECT_EQ(item.organizationId, "t");
    EXPECT_EQ(item.collectionIds, std::vector<std::string>{"c"});
  }
  // The first list was moved into the import, so the text is parsed again. The unknown
  // organization is refused at the key check, before any item is prepared.
  auto more = import_file(exported(ExportFormat::json), std::nullopt).value();
  EXPECT_EQ(import_items(target.session(), target.store(), std::move(more), ImportTarget{"missing", std::nullopt})
                .error()
                .kind(),
            VaultErrorKind::MissingOrgKey);
}

TEST_F(Transfer, AFailingItemLeavesTheVaultAsItWas) {
  Vault target;
  auto items = import_file(exported(ExportFormat::json), std::nullopt).value();
  ImportedItem bad;
  bad.data.type = 5;
  bad.data.name = "bad";
  bad.data.authenticator = store::OpenedAuthenticatorData{};
  // The digit 0 is outside the base32 alphabet, so this secret is refused when the item is
  // prepared.
  bad.data.authenticator->totp = "0000";
  bad.folder = "Nova pasta";
  // The bad item goes last on purpose: four good rows and the new folders, "Nova pasta" among
  // them, are already prepared when it fails, and none may reach the store.
  items.push_back(std::move(bad));
  const auto result = import_items(target.session(), target.store(), std::move(items), ImportTarget{});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().detail(), "Segredo TOTP inválido");
  EXPECT_TRUE(target.items().empty());
  EXPECT_TRUE(target.folder_names().empty());
}

TEST_F(Transfer, ExistingFoldersAreReusedByName) {
  Vault target;
  // With the folder already there, the import must find its id by name; creating a second one
  // would make the list hold "Trabalho" twice.
  ASSERT_TRUE(create_folder(target.session(), target.store(), "Trabalho", std::nullopt, std::nullopt));
  import_text(target, exported(ExportFormat::json));
  EXPECT_EQ(target.folder_names(), std::vector<std::string>{"Trabalho"});
}

}  // namespace
}  // namespace tessary::vault
