// The export files of a vault holding every kind of item, compared byte for
// byte with the files the exporter wrote when it built a document of the
// whole vault first (tests/data: rich_vault.json and rich_vault.csv).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "crypto/kdf_primitives.h"
#include "crypto/symmetric.h"
#include "vault/item_crypto.h"
#include "vault/tests/vault_fixture.h"
#include "vault/transfer/export.h"
#include "vault/transfer/transfer.h"

namespace tessary::vault {
namespace {

using crypto::SecretText;

// Binary mode keeps the line ends as stored, which a byte for byte comparison needs. A file that
// can't be opened reads as an empty text, so the comparison fails.
std::string data_file(const std::string& name) {
  std::ifstream in(std::string(TESSARY_VAULT_TEST_DATA) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

store::OpenedCipherData payload(std::int64_t type, std::string_view name) {
  store::OpenedCipherData d;
  d.type = type;
  d.name = name;
  return d;
}

// An absent name or value stays unset, which is a different case from an empty text; SetUp uses
// both absences.
store::OpenedFieldData field(std::optional<std::string_view> name, std::optional<std::string_view> value,
                             std::int64_t type, std::optional<std::int64_t> linked = std::nullopt) {
  store::OpenedFieldData f;
  if (name) f.name = SecretText(*name);
  if (value) f.value = SecretText(*value);
  f.type = type;
  f.linked_id = linked;
  return f;
}

// Every kind of item with unicode, quotes, controls and line ends in its
// texts; folders (one of them missing), an organization's item with
// collections, and rows in the trash or pending deletion, which stay out.
class RichVault : public ::testing::Test {
 protected:
  // The order matters: the profile and the organization are stored and the organization's key is
  // installed in the session before the items are saved, since save seals each item through that
  // session.
  void SetUp() override {
    ASSERT_TRUE(store().save_profile(setup.session->profile()));
    store::OrganizationRecord org{profile(), "o-1", "Org", testing::org_key_for_member(org_key), 0, 0};
    store::SyncPlan plan;
    plan.organizations = std::vector<store::OrganizationRecord>{org};
    ASSERT_TRUE(store().apply_sync(profile(), plan));
    (void)setup.session->install_org_keys({org}, {});
    folder("f-1", "Trabalho ✓");
    folder("f-2", "Família \"casa\"\tç");

    auto login = payload(1, "Banco 🔑 \"Central\"");
    // The carriage return, tab, control character and backslash need escapes in JSON. The blank
    // after \x01 ends the hex escape, which would otherwise take in the "f" of "fim".
    login.notes = SecretText("linha 1\r\nlinha\t2 \x01 fim\\");
    login.favorite = true;
    login.reprompt = 1;
    login.login = store::OpenedLoginData{};
    login.login->username = SecretText("ana@exemplo.com.br");
    login.login->password = SecretText("  com espaços, \"aspas\"  ");
    login.login->totp = SecretText("JBFHX9CSUMMI2IFV");
    login.login->uris.push_back(store::OpenedUriData{SecretText("https://bank.example/entrar"), std::nullopt});
    // An entry with a match value but no address, between two that have one. The next address
    // contains a comma, the character that import_csv splits an address cell at.
    login.login->uris.push_back(store::OpenedUriData{std::nullopt, 2});
    login.login->uris.push_back(store::OpenedUriData{SecretText("android://app,ç"), 3});
    login.fields.push_back(field("pin", "1234", 1));
    // One field without a name, then one without a value that carries a linked id instead.
    login.fields.push_back(field(std::nullopt, "sem nome", 0));
    login.fields.push_back(field("vínculo", std::nullopt, 3, 100));
    login.password_history.push_back(store::OpenedPasswordHistoryData{SecretText("velha"), "2024-01-01T00:00:00Z"});
    save(login, "i-01", std::nullopt, "f-1");

    // A login item without a login part, in a folder id that is not in the store.
    auto bare = payload(1, "Sem login");
    save(bare, "i-02", std::nullopt, "f-missing");

    auto note = payload(2, "Nota da empresa");
    note.notes = SecretText("várias\nlinhas\n");
    note.secure_note = store::SecureNoteData{0};
    // Passing "o-1" makes save seal this item for the organization, not for the user alone.
    save(note, "i-03", "o-1", std::nullopt, {"c-1", "c-2"});

    auto card = payload(3, "Cartão");
    card.card = store::OpenedCardData{};
    card.card->cardholder_name = SecretText("Ana Souza");
    card.card->brand = SecretText("Visa");
    card.card->number = SecretText("4111 1111 1111 1111");
    card.card->exp_month = SecretText("07");
    card.card->exp_year = SecretText("2031");
    card.card->code = SecretText("123");
    save(card, "i-04", std::nullopt, "f-2");

    auto identity = payload(4, "Identidade");
    identity.identity = store::OpenedIdentityData{};
    identity.identity->first_name = SecretText("Ana");
    identity.identity->last_name = SecretText("Souza");
    identity.identity->ssn = SecretText("123.456.789-00");
    identity.identity->license_number = SecretText("L-9");
    identity.identity->address1 = SecretText("Rua \"A\", 10");
    save(identity, "i-05", std::nullopt, std::nullopt);

    auto code = payload(5, "Código");
    code.authenticator = store::OpenedAuthenticatorData{};
    code.authenticator->totp = SecretText("JBFHX9CSUMMI2IFV");
    code.authenticator->issuer = SecretText("ACME");
    code.authenticator->account_name = SecretText("ana");
    code.authenticator->algorithm = "SHA256";
    code.authenticator->digits = 8;
    code.authenticator->period = 60;
    save(code, "i-06", std::nullopt, std::nullopt);
    // Four items have a type but not the part that belongs to it, so the exporter must cope with
    // an unset part for types 2 to 5.
    save(payload(5, "Código sem partes"), "i-07", std::nullopt, std::nullopt);
    save(payload(2, "Nota sem partes"), "i-08", std::nullopt, "f-1");
    save(payload(3, "Cartão sem partes"), "i-09", std::nullopt, std::nullopt);
    save(payload(4, "Identidade sem partes"), "i-10", std::nullopt, std::nullopt);

    // The first has a deletion date and the second is pending deletion, so both stay out. The
    // third is in conflict and is still exported.
    save(payload(2, "Na lixeira"), "i-11", std::nullopt, std::nullopt, {}, "2024-02-02T00:00:00.000Z");
    save(payload(2, "Saindo"), "i-12", std::nullopt, std::nullopt, {}, std::nullopt, store::SyncState::pending_delete);
    save(payload(1, "Em conflito"), "i-13", std::nullopt, "f-2", {}, std::nullopt, store::SyncState::conflict);
  }

  std::string profile() const { return setup.session->profile_id(); }
  const store::Store& store() const { return temp.store(); }

  // The name is stored encrypted under the user key. A failed ASSERT_TRUE leaves this helper but
  // not SetUp, which goes on with the test already marked as failed.
  void folder(const std::string& id, std::string_view name) {
    store::FolderRecord f;
    f.profile_id = profile();
    f.id = id;
    f.name = crypto::encrypt_text(name, setup.user_key).value();
    f.revision_date = "2024-01-01T00:00:00.000Z";
    ASSERT_TRUE(store().save_folder(f));
  }

  // The defaults describe an ordinary live item, so a call names just what differs. The dates are
  // fixed, which keeps the exported files the same from run to run.
  void save(const store::OpenedCipherData& plain, const std::string& id, std::optional<std::string> org,
            std::optional<std::string> folder_id, std::vector<std::string> collections = {},
            std::optional<std::string> deleted = std::nullopt, store::SyncState state = store::SyncState::local) {
    store::CipherRecord r;
    r.profile_id = profile();
    r.id = id;
    // Copied, not moved, because seal_transform needs the organization id again below.
    r.organization_id = org;
    r.folder_id = std::move(folder_id);
    r.collection_ids = std::move(collections);
    r.data = seal_item(plain, seal_transform(*setup.session, org)).value();
    r.revision_date = r.created_at = r.updated_at = "2024-01-01T00:00:00.000Z";
    r.deleted_date = std::move(deleted);
    r.sync_state = state;
    ASSERT_TRUE(store().save_cipher(r));
  }

  testing::TempStore temp;
  testing::SessionSetup setup = testing::make_session();
  // A new random key for each test. This does not disturb the comparison, as the expected files
  // hold the texts in clear.
  crypto::SymmetricKey org_key = crypto::SymmetricKey::generate().value();
};

TEST_F(RichVault, WritesTheFilesOfBefore) {
  EXPECT_EQ(write_export(*setup.session, store(), ExportFormat::json).value().text, data_file("rich_vault.json"));
  const ExportedFile csv = write_export(*setup.session, store(), ExportFormat::csv).value();
  EXPECT_EQ(csv.text, data_file("rich_vault.csv"));
  // Thirteen items are saved and two stay out, which leaves 11. The 6 skipped match the two cards,
  // two identities and two codes, so the CSV holds the 3 logins and 2 notes; items counts the
  // skipped ones too.
  EXPECT_EQ(csv.items, 11u);
  EXPECT_EQ(csv.skipped, 6u);
}

// The protected file seals the document without white space, as it did.
TEST_F(RichVault, SealsTheCompactDocumentOfBefore) {
  const ExportedFile compact = write_export(*setup.session, store(), ExportFormat::compact_json).value();
  // Parsing the indented file and dumping it without an indent gives the expected compact text.
  // nlohmann::json keeps object keys sorted, so the exporter has to write them in that order.
  EXPECT_EQ(compact.text, nlohmann::json::parse(data_file("rich_vault.json")).dump());
  const auto envelope = export_protected_json(compact.text.view(), "senha do arquivo").value();
  // The salt is drawn anew for each export, so the key is derived from the envelope's own salt,
  // taken as text and not decoded. The sealed data differs from run to run as well, which is why
  // the test compares the decrypted text.
  const auto key =
      derive_export_key("senha do arquivo", crypto::as_bytes(envelope["salt"].get<std::string>()), kExportKdfIterations)
          .value();
  EXPECT_EQ(crypto::decrypt_to_text(envelope["data"].get<std::string>(), key).value().view(), compact.text.view());
}

}  // namespace
}  // namespace tessary::vault
