// The whole vault_list answer for a vault that holds every kind of row the
// listing treats differently, pinned byte for byte: a faster listing must
// answer exactly this.

#include <gtest/gtest.h>

#include "app/commands/tests/support/items_world.h"
#include "store/store.h"

namespace tessary::app::commands {
namespace {

using store::SyncState;
using testing::ItemsWorld;

crypto::SecretText secret(std::string_view text) { return crypto::SecretText(std::string(text)); }

// An item in its opened form with only type and name; callers add the parts their row needs, and a
// part left out stays absent.
store::OpenedCipherData item(std::int64_t type, std::string_view name) {
  store::OpenedCipherData data;
  data.type = type;
  data.name = secret(name);
  return data;
}

store::OpenedUriData uri(std::string_view text) { return store::OpenedUriData{secret(text), std::nullopt}; }

// Logins: a full one, one whose first address has no host, one with an empty
// code and no user name, one with no login part at all.
void add_logins(ItemsWorld& v) {
  auto full = item(1, "Banco");
  full.favorite = true;
  // reprompt is stored as a number but listed as a boolean: 1 becomes true.
  full.reprompt = 1;
  // Notes, password and the PIN field are filled only to show that the list leaves them out.
  full.notes = secret("notas longas que a lista não mostra");
  full.login = store::OpenedLoginData{};
  full.login->username = secret("ana@banco.example");
  full.login->password = secret("segredo");
  full.login->totp = secret("JBFHX9CSUMMI2IFV");
  full.login->uris.push_back(uri("ftp://arquivos.banco.example"));
  full.login->uris.push_back(uri("HTTPS://u:p@www.www.Banco.Example:8443/a?b#c"));
  full.fields.push_back(store::OpenedFieldData{secret("PIN"), secret("1234"), 1, std::nullopt});
  v.add_placed_item("a1", full, SyncState::synced, "f1");

  auto intranet = item(1, "intranet \"sede\"\n");
  intranet.login = store::OpenedLoginData{};
  // An empty code counts as none: hasTotp is false for this row.
  intranet.login->totp = secret("");
  // The bare name intranet isn't used as a host, so the row shows exemplo.com.br from the second
  // address.
  intranet.login->uris.push_back(uri("http://intranet/"));
  intranet.login->uris.push_back(uri("https://Exemplo.com.br/entrar"));
  v.add_placed_item("a2", intranet, SyncState::pending_update);

  // A login type without a login part must still be listed, with subtitle and host null.
  v.add_placed_item("a3", item(1, "sem parte de login"), SyncState::local);
}

void add_other_types(ItemsWorld& v) {
  // The accented first letter puts this name after both zebra rows: the order is by character
  // value, not by alphabet.
  auto note = item(2, "Ábaco");
  note.notes = secret("texto");
  note.secure_note = store::SecureNoteData{0};
  // The only edit set to false, and so the only row with canEdit false; an unset one is listed as
  // true.
  note.edit = false;
  v.add_placed_item("b1", note, SyncState::conflict, "f2");

  auto card = item(3, "Cartão");
  card.card = store::OpenedCardData{};
  card.card->brand = secret("Visa");
  // The list shows the brand and the last four digits, "Visa •••• 1234"; the code is left out.
  card.card->number = secret("4111 1111 1111 1234");
  card.card->code = secret("123");
  v.add_placed_item("b2", card, SyncState::local);
  auto short_card = item(3, "cartão curto");
  short_card.card = store::OpenedCardData{};
  // A number shorter than four digits is shown whole after the dots, and without a brand no space
  // is left in front: "•••• 12".
  short_card.card->number = secret("12");
  v.add_placed_item("b3", short_card, SyncState::local);

  auto person = item(4, "Identidade");
  person.identity = store::OpenedIdentityData{};
  person.identity->first_name = secret("Maria");
  // Both names are joined by a space; the row below has only a last name and gives "Souza" without
  // one. The ssn is left out.
  person.identity->last_name = secret("Silva");
  person.identity->ssn = secret("000.000.000-00");
  v.add_placed_item("b4", person, SyncState::local);
  auto surname = item(4, "só sobrenome");
  surname.identity = store::OpenedIdentityData{};
  surname.identity->last_name = secret("Souza");
  v.add_placed_item("b5", surname, SyncState::local);

  auto issuer_only = item(5, "GitHub");
  issuer_only.authenticator = store::OpenedAuthenticatorData{};
  issuer_only.authenticator->totp = secret("JBFHX9CSUMMI2IFV");
  issuer_only.authenticator->issuer = secret("GitHub");
  // An empty account name falls back to the issuer. The next row has both, and there the account
  // name wins.
  issuer_only.authenticator->account_name = secret("");
  v.add_placed_item("b6", issuer_only, SyncState::local);
  // No totp is set here, yet the row is listed with hasTotp true, unlike a login without a code.
  auto account = item(5, "zebra");
  account.authenticator = store::OpenedAuthenticatorData{};
  account.authenticator->issuer = secret("Zebra Inc");
  account.authenticator->account_name = secret("ze@zebra.example");
  v.add_placed_item("b7", account, SyncState::local);
}

// Organization items (one whose key is held, one of an organization without
// a key), the trash, a row waiting to be deleted and texts that do not open.
void add_org_trash_and_faults(ItemsWorld& v) {
  auto shared = item(1, "Zebra compartilhada");
  shared.login = store::OpenedLoginData{};
  shared.login->username = secret("equipe");
  shared.edit = true;
  // The first "c1" is the item id, the ones in braces are collection ids; the two kinds may
  // overlap.
  v.add_placed_item("c1", shared, SyncState::synced, std::nullopt, "o1", {"c1", "c2"});
  // An item of the organization without a key is still listed, name included.
  v.add_placed_item("c2", item(2, "sem chave"), SyncState::synced, std::nullopt, "o2", {"c3"});

  auto trashed = item(1, "lixeira");
  trashed.login = store::OpenedLoginData{};
  trashed.login->username = secret("antigo");
  // The deletion date makes the row "deleted":true but keeps it in the list, unlike the next one,
  // whose pending delete hides it.
  v.add_placed_item("d1", trashed, SyncState::pending_update, "f1", std::nullopt, {}, "2025-03-01T00:00:00.000Z");
  v.add_placed_item("d2", item(2, "apagado"), SyncState::pending_delete);

  // add_placed_item gives back a record to work on. Its texts are replaced by ones that don't
  // open, and the record is saved again.
  auto broken = v.add_placed_item("e1", item(1, "quebrado"), SyncState::local);
  // This text has the shape of a sealed one, the user name below hasn't; both are listed as the
  // placeholder. The address that doesn't open gives host null instead.
  broken.data.name = "2.AAAA|BBBB|CCCC";
  broken.data.login = store::LoginData{};
  broken.data.login->username = "não é cifrado";
  broken.data.login->uris.push_back(store::UriData{"2.x|y|z", 0});
  // ASSERT leaves only this helper when it fails; the test itself goes on and compares.
  ASSERT_TRUE(v.store->save_cipher(broken));
  auto empty_name = v.add_placed_item("e2", item(2, ""), SyncState::local);
  // An empty stored name is listed as empty, not as the placeholder, and sorts first.
  empty_name.data.name = "";
  ASSERT_TRUE(v.store->save_cipher(empty_name));
}

// "o1" with its key held and collections "c1" and "c2", "o2" without a key
// and its collection "c3", whose name is stored unsealed.
void add_organizations(ItemsWorld& v) {
  // The organization key is sealed to the public key of the pair, so install_org_keys can recover
  // it only with the matching private key.
  auto org_key = *crypto::SymmetricKey::generate();
  const auto& keys = ItemsWorld::key_pair();
  store::OrganizationRecord held{
      "p1", "o1", "Org", crypto::rsa_encrypt_to_enc_string(keys.public_key, org_key.raw()).value(), 2, 2};
  // "4.k" holds no key that could be opened, and this record isn't given to install_org_keys, so
  // the organization is listed with usable false.
  store::OrganizationRecord keyless{"p1", "o2", "alfa sem chave", "4.k", 0, 2};
  v.add_org_and_collections({held, keyless}, {{"p1", "c1", "o1", crypto::encrypt_text("Vendas", org_key).value()},
                                              {"p1", "c2", "o1", crypto::encrypt_text("compras", org_key).value()},
                                              {"p1", "c3", "o2", "Vendas B"}});
  (void)v.session->install_org_keys({held}, {});
  // Checked here, so that a missing key is reported at its cause and not as a long difference in
  // the final text.
  ASSERT_TRUE(v.session->has_org_key("o1"));
}

void add_folders(ItemsWorld& v) {
  v.add_folder("f1", "Pessoal", SyncState::synced);
  // Folders are sorted by name alone: "bancos" comes out before its own parent "Pessoal".
  v.add_folder("f2", "bancos", SyncState::pending_create, "f1");
  v.add_folder("f3", "Removida", SyncState::pending_delete);
  // Tied to a collection instead of a parent folder; both keys are written, one of them null.
  v.add_folder("f4", "Equipe", SyncState::synced, std::nullopt, "c1");
}

// Every row checked by hand against the listing rules: order by lower-cased
// name, placeholders for texts that do not open, the subtitle and host of
// each type, hidden pending deletes and the counts.
constexpr std::string_view kPinnedAnswer =
    R"({"items":[{"id":"e2","cipherType":2,"name":"","subtitle":null,"favorite":false,"reprompt":false,"folderId":null,"organizationId":null,"collectionIds":[],"deleted":false,"hasTotp":false,"host":null,"syncState":"local","revisionDate":"2025-02-01T00:00:00.000Z","canEdit":true},)"
    R"({"id":"e1","cipherType":1,"name":"[não foi possível decifrar]","subtitle":"[não foi possível decifrar]","favorite":false,"reprompt":false,"folderId":null,"organizationId":null,"collectionIds":[],"deleted":false,"hasTotp":false,"host":null,"syncState":"local","revisionDate":"2025-02-01T00:00:00.000Z","canEdit":true},)"
    R"({"id":"a1","cipherType":1,"name":"Banco","subtitle":"ana@banco.example","favorite":true,"reprompt":true,"folderId":"f1","organizationId":null,"collectionIds":[],"deleted":false,"hasTotp":true,"host":"banco.example","syncState":"synced","revisionDate":"2025-02-01T00:00:00.000Z","canEdit":true},)"
    R"({"id":"b2","cipherType":3,"name":"Cartão","subtitle":"Visa •••• 1234","favorite":false,"reprompt":false,"folderId":null,"organizationId":null,"collectionIds":[],"deleted":false,"hasTotp":false,"host":null,"syncState":"local","revisionDate":"2025-02-01T00:00:00.000Z","canEdit":true},)"
    R"({"id":"b3","cipherType":3,"name":"cartão curto","subtitle":"•••• 12","favorite":false,"reprompt":false,"folderId":null,"organizationId":null,"collectionIds":[],"deleted":false,"hasTotp":false,"host":null,"syncState":"local","revisionDate":"2025-02-01T00:00:00.000Z","canEdit":true},)"
    R"({"id":"b6","cipherType":5,"name":"GitHub","subtitle":"GitHub","favorite":false,"reprompt":false,"folderId":null,"organizationId":null,"collectionIds":[],"deleted":false,"hasTotp":true,"host":null,"syncState":"local","revisionDate":"2025-02-01T00:00:00.000Z","canEdit":true},)"
    R"({"id":"b4","cipherType":4,"name":"Identidade","subtitle":"Maria Silva","favorite":false,"reprompt":false,"folderId":null,"organizationId":null,"collectionIds":[],"deleted":false,"hasTotp":false,"host":null,"syncState":"local","revisionDate":"2025-02-01T00:00:00.000Z","canEdit":true},)"
    R"({"id":"a2","cipherType":1,"name":"intranet \"sede\"\n","subtitle":null,"favorite":false,"reprompt":false,"folderId":null,"organizationId":null,"collectionIds":[],"deleted":false,"hasTotp":false,"host":"exemplo.com.br","syncState":"pending_update","revisionDate":"2025-02-01T00:00:00.000Z","canEdit":true},)"
    R"({"id":"d1","cipherType":1,"name":"lixeira","subtitle":"antigo","favorite":false,"reprompt":false,"folderId":"f1","organizationId":null,"collectionIds":[],"deleted":true,"hasTotp":false,"host":null,"syncState":"pending_update","revisionDate":"2025-02-01T00:00:00.000Z","canEdit":true},)"
    R"({"id":"c2","cipherType":2,"name":"sem chave","subtitle":null,"favorite":false,"reprompt":false,"folderId":null,"organizationId":"o2","collectionIds":["c3"],"deleted":false,"hasTotp":false,"host":null,"syncState":"synced","revisionDate":"2025-02-01T00:00:00.000Z","canEdit":true},)"
    R"({"id":"a3","cipherType":1,"name":"sem parte de login","subtitle":null,"favorite":false,"reprompt":false,"folderId":null,"organizationId":null,"collectionIds":[],"deleted":false,"hasTotp":false,"host":null,"syncState":"local","revisionDate":"2025-02-01T00:00:00.000Z","canEdit":true},)"
    R"({"id":"b5","cipherType":4,"name":"só sobrenome","subtitle":"Souza","favorite":false,"reprompt":false,"folderId":null,"organizationId":null,"collectionIds":[],"deleted":false,"hasTotp":false,"host":null,"syncState":"local","revisionDate":"2025-02-01T00:00:00.000Z","canEdit":true},)"
    R"({"id":"b7","cipherType":5,"name":"zebra","subtitle":"ze@zebra.example","favorite":false,"reprompt":false,"folderId":null,"organizationId":null,"collectionIds":[],"deleted":false,"hasTotp":true,"host":null,"syncState":"local","revisionDate":"2025-02-01T00:00:00.000Z","canEdit":true},)"
    R"({"id":"c1","cipherType":1,"name":"Zebra compartilhada","subtitle":"equipe","favorite":false,"reprompt":false,"folderId":null,"organizationId":"o1","collectionIds":["c1","c2"],"deleted":false,"hasTotp":false,"host":null,"syncState":"synced","revisionDate":"2025-02-01T00:00:00.000Z","canEdit":true},)"
    R"({"id":"b1","cipherType":2,"name":"Ábaco","subtitle":null,"favorite":false,"reprompt":false,"folderId":"f2","organizationId":null,"collectionIds":[],"deleted":false,"hasTotp":false,"host":null,"syncState":"conflict","revisionDate":"2025-02-01T00:00:00.000Z","canEdit":false}],)"
    R"("folders":[{"id":"f2","name":"bancos","parentId":"f1","collectionId":null,"syncState":"pending_create"},)"
    R"({"id":"f4","name":"Equipe","parentId":null,"collectionId":"c1","syncState":"synced"},)"
    R"({"id":"f1","name":"Pessoal","parentId":null,"collectionId":null,"syncState":"synced"}],)"
    R"("organizations":[{"id":"o2","name":"alfa sem chave","orgType":0,"usable":false,"keyChanged":false},)"
    R"({"id":"o1","name":"Org","orgType":2,"usable":true,"keyChanged":false}],)"
    R"("collections":[{"id":"c2","organizationId":"o1","name":"compras"},)"
    R"({"id":"c1","organizationId":"o1","name":"Vendas"},)"
    R"({"id":"c3","organizationId":"o2","name":"Vendas B"}],"pending":3,"conflicts":1})";

TEST(VaultListAnswer, AFixtureVaultAnswersExactlyThePinnedText) {
  ItemsWorld v(true, true);
  add_organizations(v);
  add_folders(v);
  // Rows are added by id, a1 to e2, while the answer starts with e2, e1 and a1, so its order comes
  // from the listing. The placeholder's "[" sorts before "banco" but would follow an upper-case
  // "B", which shows that lower-cased names are compared.
  add_logins(v);
  add_other_types(v);
  add_org_trash_and_faults(v);
  const auto answer = v.call(&::tessary::app::commands::vault_list, "vault_list");
  ASSERT_TRUE(answer) << answer.error().dump();
  // An added, renamed or reordered member breaks this comparison. pending is 3 although five rows
  // (a2, d1, d2, f2, f3) have a pending state, so not all of them are counted.
  EXPECT_EQ(*answer, kPinnedAnswer);
}

}  // namespace
}  // namespace tessary::app::commands
