/*
 * Checks what the exporter writes, both as raw text and as a parsed document. The fixture seals
 * items into a temporary store and exports them through the session, so the choice of rows, the
 * opening of texts and the writing are tested together; the CSV cell test feeds the writer
 * directly instead. The protected-file tests wrap a finished JSON text in a password envelope and
 * open it again by hand, and the key derivation is compared with a result computed here from plain
 * HMAC calls.
 */
#include "vault/transfer/export.h"

#include <gtest/gtest.h>

#include <map>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "crypto/base64.h"
#include "crypto/kdf_primitives.h"
#include "crypto/symmetric.h"
#include "vault/item_crypto.h"
#include "vault/tests/vault_fixture.h"
#include "vault/transfer/transfer.h"

namespace tessary::vault {
namespace {

using nlohmann::json;

// GoogleTest builds the fixture anew for each test, but within one test the store keeps what
// earlier calls saved, so a second export reads the same rows again.
class Export : public ::testing::Test {
 protected:
  // The profile goes in before the rows and folders that carry its id. A failed assertion here
  // makes GoogleTest skip the test body.
  void SetUp() override { ASSERT_TRUE(temp.store().save_profile(setup.session->profile())); }

  // Seals a clear item into a row ready to be stored. The organization chooses the transform, so
  // its key has to be in the session before this is called with one.
  store::CipherRecord row(const store::OpenedCipherData& plain, std::string id,
                          std::optional<std::string> org = std::nullopt) {
    store::CipherRecord r;
    r.profile_id = setup.session->profile_id();
    r.id = std::move(id);
    r.organization_id = org;
    r.data = seal_item(plain, seal_transform(*setup.session, org)).value();
    r.revision_date = r.created_at = r.updated_at = "2024-01-01T00:00:00.000Z";
    return r;
  }
  static store::OpenedCipherData item(std::int64_t type, std::string name) {
    store::OpenedCipherData d;
    d.type = type;
    d.name = std::move(name);
    return d;
  }
  // The rows and folders stored, then exported in `format`.
  ExportedFile exported(const std::vector<store::CipherRecord>& rows, const std::vector<FolderView>& folders,
                        ExportFormat format) {
    // ASSERT cannot be used in a function that returns a value, so a failed save is reported and
    // the export still runs.
    for (const auto& r : rows) EXPECT_TRUE(temp.store().save_cipher(r));
    for (const auto& folder : folders) {
      store::FolderRecord f;
      f.profile_id = setup.session->profile_id();
      f.id = folder.id;
      // The view carries the folder name in clear while the record holds it sealed, so it is
      // encrypted under the user key for the exporter to open.
      f.name = crypto::encrypt_text(folder.name, setup.user_key).value();
      f.revision_date = "2024-01-01T00:00:00.000Z";
      EXPECT_TRUE(temp.store().save_folder(f));
    }
    return write_export(*setup.session, temp.store(), format).value();
  }
  json document(const std::vector<store::CipherRecord>& rows, const std::vector<FolderView>& folders = {}) {
    return json::parse(exported(rows, folders, ExportFormat::json).text.view());
  }
  testing::TempStore temp;
  testing::SessionSetup setup = testing::make_session();
};

// There is no line break at the end: an export without rows is exactly this text, and a row brings
// its own break in front of it.
const std::string kCsvHeader =
    "\"collections\",\"folder\",\"favorite\",\"type\",\"name\",\"notes\",\"fields\",\"reprompt\","
    "\"login_uri\",\"login_username\",\"login_password\",\"login_totp\"";

TEST_F(Export, EmptyVault) {
  // Both JSON layouts keep the two lists when they are empty, so a reader finds arrays and not
  // missing members.
  EXPECT_EQ(exported({}, {}, ExportFormat::json).text,
            "{\n  \"encrypted\": false,\n  \"folders\": [],\n  \"items\": []\n}");
  EXPECT_EQ(exported({}, {}, ExportFormat::compact_json).text, R"({"encrypted":false,"folders":[],"items":[]})");
  const ExportedFile csv = exported({}, {}, ExportFormat::csv);
  EXPECT_EQ(csv.text, kCsvHeader);
  EXPECT_EQ(csv.items, 0u);
  EXPECT_EQ(csv.skipped, 0u);
}

TEST_F(Export, WhichItemsAndTheirObjects) {
  // Either mark alone keeps a row out: this one has a deletion date, the next a pending delete
  // without a date set here. Of the seven rows, five remain.
  store::CipherRecord trashed = row(item(2, "trash"), "t");
  trashed.deleted_date = "2024-01-01T00:00:00.000Z";
  store::CipherRecord deleting = row(item(2, "deleting"), "d");
  deleting.sync_state = store::SyncState::pending_delete;
  // A row in conflict is still exported. Its folder id matches no exported folder, so it has to
  // come out as null and not as a dangling id.
  store::CipherRecord conflicted = row(item(1, "conflicted"), "c");
  conflicted.sync_state = store::SyncState::conflict;
  conflicted.folder_id = "gone-folder";
  store::OpenedCipherData note = item(2, "nota");
  // The stored note type 3 is there to show that the export writes 0 whatever the item held.
  note.secure_note = store::SecureNoteData{3};
  store::CipherRecord note_row = row(note, "n");
  note_row.folder_id = "f1";
  store::OpenedCipherData auth = item(5, "2fa");
  // Just the secret is set, so the algorithm, digits and period expected below are the defaults
  // the exporter fills in.
  auth.authenticator = store::OpenedAuthenticatorData{};
  auth.authenticator->totp = "JBSWY3DPEHPK3PXP";
  store::OpenedCipherData card = item(3, "card");
  card.card = store::OpenedCardData{};
  card.card->number = "4111";
  store::OpenedCipherData identity = item(4, "id");
  identity.identity = store::OpenedIdentityData{};
  identity.identity->ssn = "123";
  identity.identity->license_number = "L";

  const std::vector<FolderView> folders = {{"f1", "Pasta", std::nullopt, std::nullopt, store::SyncState::local}};
  const std::vector<store::CipherRecord> rows = {trashed,        deleting,       conflicted,        note_row,
                                                 row(auth, "a"), row(card, "k"), row(identity, "i")};
  const ExportedFile file = exported(rows, folders, ExportFormat::json);
  const json doc = json::parse(file.text.view());
  ASSERT_EQ(doc["items"].size(), 5u);
  std::map<std::string, json> items;  // the store gives its own order
  // Keyed by id so the checks do not depend on row order; the size check that follows would catch
  // two objects sharing an id.
  for (const auto& object : doc["items"]) items[object["id"].get<std::string>()] = object;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_TRUE(items["c"]["folderId"].is_null()) << "its folder is not exported";
  // A login item without login data still gets the whole login object, with null members and an
  // empty address list.
  EXPECT_EQ(items["c"]["login"], json::parse(R"({"password":null,"totp":null,"uris":[],"username":null})"));
  EXPECT_TRUE(items["c"]["collectionIds"].is_null());
  EXPECT_EQ(items["c"]["fields"], json::array());
  EXPECT_EQ(items["n"]["secureNote"], json::parse(R"({"type":0})"));
  EXPECT_EQ(items["n"]["folderId"], "f1");
  EXPECT_FALSE(items["n"].contains("login"));
  EXPECT_EQ(items["a"]["authenticator"],
            json::parse(R"({"accountName":null,"algorithm":"SHA1","digits":6,"issuer":null,"period":30,
                            "totp":"JBSWY3DPEHPK3PXP"})"));
  EXPECT_EQ(items["k"]["card"]["number"], "4111");
  EXPECT_TRUE(items["k"]["card"]["cardholderName"].is_null());
  EXPECT_EQ(items["i"]["identity"]["ssn"], "123");
  EXPECT_EQ(items["i"]["identity"]["licenseNumber"], "L");
  // Two members were set, yet the object has 18: the unset ones are written too, as the null
  // cardholder name shows for the card.
  EXPECT_EQ(items["i"]["identity"].size(), 18u);
  EXPECT_EQ(doc["folders"], json::parse(R"([{"id":"f1","name":"Pasta"}])"));

  const std::string_view text = file.text.view();
  // The order of members is checked in the raw text, since parsing into nlohmann::json sorts the
  // keys and would hide it. The keys are expected in alphabetical order.
  EXPECT_LT(text.find("\"fields\""), text.find("\"folderId\""));
  EXPECT_LT(text.find("\"id\": \"i\""), text.find("\"identity\""));
  const ExportedFile csv = write_export(*setup.session, temp.store(), ExportFormat::csv).value();
  // The item count includes the skipped ones: 5 items less 3 skipped leaves 2 rows, the conflicted
  // login and the note.
  EXPECT_EQ(csv.items, 5u);
  EXPECT_EQ(csv.skipped, 3u) << "authenticator, card and identity have no CSV row";
}

// A text that does not open (sealed under another key, not a sealed text at
// all, one whose stored JSON holds escapes, an organization's item whose key
// is not held) reads as the placeholder; the other texts of its item open.
TEST_F(Export, TextsThatDoNotOpenReadAsThePlaceholder) {
  store::OpenedCipherData login = item(1, "conta");
  login.login = store::OpenedLoginData{};
  login.login->username = "ana";
  login.login->password = "perdida";
  login.fields.push_back(store::OpenedFieldData{crypto::SecretText("pin"), crypto::SecretText("1234"), 0, {}});
  store::CipherRecord mixed = row(login, "m");
  // Replaced after row() has sealed the item, so this one text is under a foreign key while the
  // user name and the item name still open.
  mixed.data.login->password = crypto::encrypt_text("perdida", crypto::SymmetricKey::generate().value()).value();
  mixed.data.fields[0].value = "nem \"cifrado\"\n";
  store::CipherRecord unheld = row(item(2, "de outra org"), "u");
  // Set after sealing, so row() is never asked for the transform of an organization whose key the
  // session lacks.
  unheld.organization_id = "sem-chave";
  unheld.data.name = crypto::encrypt_text("de outra org", crypto::SymmetricKey::generate().value()).value();

  const json doc = document({mixed, unheld});
  std::map<std::string, json> items;
  for (const auto& object : doc["items"]) items[object["id"].get<std::string>()] = object;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items["m"]["name"], "conta");
  EXPECT_EQ(items["m"]["login"]["username"], "ana");
  EXPECT_EQ(items["m"]["login"]["password"], kUndecryptable);
  EXPECT_EQ(items["m"]["fields"][0]["name"], "pin");
  EXPECT_EQ(items["m"]["fields"][0]["value"], kUndecryptable);
  EXPECT_EQ(items["u"]["name"], kUndecryptable);
  EXPECT_EQ(items["u"]["organizationId"], "sem-chave");

  // Copied into a string because the exported file is a temporary that is gone at the end of this
  // statement.
  const std::string csv(write_export(*setup.session, temp.store(), ExportFormat::csv).value().text.view());
  // The CSV shows the same placeholder inside a joined custom field as well as in the password
  // cell next to the user name.
  EXPECT_NE(csv.find("\"pin: " + std::string(kUndecryptable) + "\""), std::string::npos) << csv;
  EXPECT_NE(csv.find("\"ana\",\"" + std::string(kUndecryptable) + "\""), std::string::npos) << csv;
}

TEST_F(Export, OrganizationItemKeepsItsOrganization) {
  // The key is installed before row() is called, which needs it to seal the item for organization
  // "o".
  const auto key = crypto::SymmetricKey::generate().value();
  (void)setup.session->install_org_keys(
      {store::OrganizationRecord{"", "o", "Org", testing::org_key_for_member(key), 0, 0}}, {});
  const json doc = document({row(item(2, "shared"), "s", "o")});
  EXPECT_EQ(doc["items"][0]["organizationId"], "o");
  EXPECT_EQ(doc["items"][0]["name"], "shared");
}

TEST(ExportCsv, Cells) {
  store::OpenedCipherData login;
  login.type = 1;
  login.name = "say \"hi\"";
  login.notes = crypto::SecretText("a\nb");
  // A missing half of a custom field is written as empty text with the separator kept, giving ":
  // v" here and "n: " for the next one.
  login.fields.push_back({std::nullopt, crypto::SecretText("v"), 0, std::nullopt});
  login.fields.push_back({crypto::SecretText("n"), std::nullopt, 0, std::nullopt});
  login.login = store::OpenedLoginData{};
  login.login->uris.push_back({crypto::SecretText("https://a"), std::nullopt});
  login.login->uris.push_back({std::nullopt, std::nullopt});
  login.login->uris.push_back({crypto::SecretText("https://b"), std::nullopt});
  login.login->username = crypto::SecretText("u");
  login.login->password = crypto::SecretText(" p ");
  store::OpenedCipherData note;
  note.type = 2;
  note.name = "note";
  note.favorite = true;
  note.reprompt = -3;
  note.login = store::OpenedLoginData{};
  note.login->username = crypto::SecretText("a note's login is not written");
  store::OpenedCipherData card;
  card.type = 3;
  card.name = "card";
  // With no type set the item has no CSV row, so it counts as skipped together with the card.
  store::OpenedCipherData untyped;
  untyped.name = "no type";

  // Two folders share an id and the later one wins, so the login's cell reads "Work". The note's
  // unknown folder gives an empty cell.
  const std::vector<FolderView> folders = {{"f", "Old", std::nullopt, std::nullopt, store::SyncState::local},
                                           {"f", "Work", std::nullopt, std::nullopt, store::SyncState::local}};
  ExportWriter writer(ExportFormat::csv, folders);
  writer.add(login, ExportPlace{"1", std::nullopt, "f"});
  writer.add(note, ExportPlace{"2", std::nullopt, "missing"});
  writer.add(card, ExportPlace{"3", std::nullopt, std::nullopt});
  writer.add(untyped, ExportPlace{"4", std::nullopt, std::nullopt});
  const ExportedFile csv = writer.finish();
  EXPECT_EQ(csv.items, 4u);
  EXPECT_EQ(csv.skipped, 2u);
  // Quotes inside a cell are doubled, line breaks and outer blanks are kept as they are, and the
  // last row has no line break after it. An item that is not a favorite gets an empty cell, not
  // "0".
  EXPECT_EQ(csv.text, kCsvHeader +
                          "\n\"\",\"Work\",\"\",\"login\",\"say \"\"hi\"\"\",\"a\nb\",\": v\nn: \",\"0\","
                          "\"https://a,,https://b\",\"u\",\" p \",\"\"\n"
                          "\"\",\"\",\"1\",\"note\",\"note\",\"\",\"\",\"-3\",\"\",\"\",\"\",\"\"");
}

TEST(ExportProtected, PasswordLengthInCodePoints) {
  const std::string doc = R"({"encrypted":false,"folders":[],"items":[]})";
  EXPECT_EQ(export_protected_json(doc, "1234567").error().detail(),
            "A senha do arquivo precisa de pelo menos 8 caracteres");
  EXPECT_TRUE(export_protected_json(doc, "áéíóáéíó")) << "eight two-byte letters are eight characters";
  // Four accented letters take eight bytes in UTF-8, so a check that counted bytes would let this
  // password through.
  EXPECT_EQ(export_protected_json(doc, "áéíó").error().detail(),
            "A senha do arquivo precisa de pelo menos 8 caracteres");
}

TEST(ExportProtected, EnvelopeLayoutAndKeyFromTheSaltText) {
  const std::string doc = R"({"encrypted":false,"folders":[],"items":[{"type":2,"name":"nota"}]})";
  // The same text and password are sealed twice, so any difference between the two envelopes comes
  // from fresh random values.
  const json a = export_protected_json(doc, "senha-longa").value();
  const json b = export_protected_json(doc, "senha-longa").value();
  EXPECT_EQ(a.size(), 7u);
  EXPECT_EQ(a["encrypted"], true);
  EXPECT_EQ(a["passwordProtected"], true);
  EXPECT_EQ(a["kdfType"], 0);
  EXPECT_EQ(a["kdfIterations"], 600000);
  const std::string salt = a["salt"];
  // 16 random bytes become 24 base64 characters: six groups of four, the last one padded.
  EXPECT_EQ(salt.size(), 24u);
  EXPECT_EQ(crypto::base64_decode(salt).value().size(), 16u);
  EXPECT_NE(a["salt"], b["salt"]);
  EXPECT_NE(a["data"], b["data"]);
  EXPECT_NE(a["encKeyValidation_DO_NOT_EDIT"], b["encKeyValidation_DO_NOT_EDIT"]);
  const std::string text = export_json_text(a).value();
  // Keys are sorted by byte value, where the capital K of "encKey" comes before the r of
  // "encrypted".
  EXPECT_LT(text.find("encKeyValidation_DO_NOT_EDIT"), text.find("\"encrypted\""));

  // The key is derived from the 24 characters of the salt text, not from the 16 bytes they decode
  // to. The last check of this test shows that the decoded bytes give a key that does not open the
  // data.
  const auto key = derive_export_key("senha-longa", crypto::as_bytes(salt), 600000).value();
  EXPECT_EQ(crypto::decrypt_to_text(a["data"].get<std::string>(), key).value().view(), doc);
  const std::string uuid(
      crypto::decrypt_to_text(a["encKeyValidation_DO_NOT_EDIT"].get<std::string>(), key).value().view());
  ASSERT_EQ(uuid.size(), 36u);
  // In the 8-4-4-4-12 layout of a UUID, index 14 is the first digit of the third group, which
  // holds the version.
  EXPECT_EQ(uuid[14], '4');
  const auto decoded_salt_key = derive_export_key("senha-longa", crypto::base64_decode(salt).value(), 600000).value();
  EXPECT_FALSE(crypto::decrypt_to_text(a["data"].get<std::string>(), decoded_salt_key));
}

// One HMAC call gives the extract step, or a single expand block, of HKDF. The buffer has the 32
// bytes of a SHA-256 digest, so the reported length is not needed.
std::vector<std::uint8_t> hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out(32);
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &length);
  return out;
}

TEST(DeriveExportKey, KnownAnswer) {
  // The first block of PBKDF2-HMAC-SHA256("passwd", "salt", 1) from RFC 7914
  // section 11; then HKDF extract with 32 zero bytes and one expand block per half.
  const std::vector<std::uint8_t> t = {0x55, 0xac, 0x04, 0x6e, 0x56, 0xe3, 0x08, 0x9f, 0xec, 0x16, 0x91,
                                       0xc2, 0x25, 0x44, 0xb6, 0x05, 0xf9, 0x41, 0x85, 0x21, 0x6d, 0xde,
                                       0x04, 0x65, 0xe6, 0x8b, 0x9d, 0x57, 0xc2, 0x0d, 0xac, 0xbc};
  const std::vector<std::uint8_t> zero(32, 0);
  const auto prk = hmac_sha256(zero, t);
  // The trailing 1 is the HKDF block counter. Each half of the key is 32 bytes, one digest, so no
  // second block is needed.
  const std::vector<std::uint8_t> enc_info = {'e', 'n', 'c', 1};
  const std::vector<std::uint8_t> mac_info = {'m', 'a', 'c', 1};
  std::vector<std::uint8_t> expected = hmac_sha256(prk, enc_info);
  const auto mac = hmac_sha256(prk, mac_info);
  expected.insert(expected.end(), mac.begin(), mac.end());

  const auto key = derive_export_key("passwd", crypto::as_bytes("salt"), 1).value();
  // Compares the 64 expected bytes, encryption half first and MAC half after it; swapping the
  // halves would fail here.
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), key.raw().begin()));
  EXPECT_FALSE(derive_export_key("passwd", crypto::as_bytes("salt"), 2).value() == key);
}

}  // namespace
}  // namespace tessary::vault
