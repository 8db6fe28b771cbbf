/*
 * Checks how files are read into items: CSV in several layouts, plain JSON exports and
 * password-protected JSON envelopes. The texts go through import_file, which picks the reader from
 * the content, and the tests look either at the items or at the error kind and message. Some tests
 * produce their input with the exporter, so writer and reader are held to the same format. The
 * envelope tests change copies of one sealed sample and also call the envelope reader directly, to
 * separate refusals of its members from failures of the password or the data.
 */
#include "vault/transfer/import.h"

#include <gtest/gtest.h>

#include "vault/transfer/export.h"

namespace tessary::vault {
namespace {

// Expected both for a header without usable columns and for a JSON array, which is not taken as a
// JSON export but refused as a CSV.
constexpr std::string_view kUnrecognised =
    "CSV não reconhecido: use a exportação CSV de um gerenciador de senhas ou o CSV de senhas do navegador";

// A failed import is reported and gives an empty list, so callers assert the size before they
// index into the result.
std::vector<ImportedItem> imported(std::string_view text, std::optional<std::string_view> password = std::nullopt) {
  auto items = import_file(text, password);
  EXPECT_TRUE(items) << (items ? "" : items.error().debug());
  return items ? std::move(*items) : std::vector<ImportedItem>{};
}

// Covers refusals of kind InvalidInput. A wrong password and damaged data have other kinds and are
// checked in their own tests. The assertion leaves this helper, not the calling test.
void expect_refused(std::string_view text, std::string_view message,
                    std::optional<std::string_view> password = std::nullopt) {
  const auto items = import_file(text, password);
  ASSERT_FALSE(items) << text;
  EXPECT_EQ(items.error().kind(), VaultErrorKind::InvalidInput) << text;
  EXPECT_EQ(items.error().detail(), message) << text;
}

// An item without a login reads as an empty one, so a check fails instead of dereferencing an
// empty optional. Tests that care whether a login exists look at data.login itself. The reference
// may point into the item, which has to outlive it.
const store::OpenedLoginData& login_of(const ImportedItem& item) {
  static const store::OpenedLoginData kNone;
  return item.data.login ? *item.data.login : kNone;
}

TEST(ImportCsv, PasswordManagerExportLayout) {
  // The header has both the login_ columns and the plain url, username and password columns, with
  // different values, to show that the login_ ones win. The quoted line break in the notes must
  // not end the row.
  const auto items = imported(
      "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp,url,"
      "username,password\r\n"
      "Work,1,login,Mail,\"line1\nline2\",\"pin: 1234\r\nflag\",1,\"https://a.example, ,https://b.example,  "
      "https://c.example \",alice,\"  s3cret \",JBSWY3DPEHPK3PXP,https://wrong,bob,wrong\r\n"
      ",,note,Memo,just a note,,0,https://ignored,carol,pw,,,,\r\n");
  ASSERT_EQ(items.size(), 2u);
  const ImportedItem& mail = items[0];
  EXPECT_EQ(mail.data.type, 1);
  EXPECT_EQ(mail.data.name, "Mail");
  EXPECT_EQ(mail.data.notes, "line1\nline2");
  EXPECT_TRUE(mail.data.favorite);
  EXPECT_EQ(mail.data.reprompt, 1);
  EXPECT_EQ(mail.folder, "Work");
  ASSERT_EQ(mail.data.fields.size(), 2u);
  // The fields cell holds one field per line, split into name and value at the colon, with the
  // carriage return removed. A line without a colon becomes a name with an empty value, not a
  // missing one.
  EXPECT_EQ(mail.data.fields[0].name, "pin");
  EXPECT_EQ(mail.data.fields[0].value, "1234");
  EXPECT_EQ(mail.data.fields[1].name, "flag");
  EXPECT_EQ(mail.data.fields[1].value, "");
  EXPECT_EQ(mail.data.fields[1].type, 0);
  const auto& login = login_of(mail);
  // The cell is split at commas into four pieces; the blank one is dropped and the others are
  // trimmed, which leaves three.
  ASSERT_EQ(login.uris.size(), 3u);
  EXPECT_EQ(login.uris[0].uri, "https://a.example");
  EXPECT_EQ(login.uris[2].uri, "https://c.example");
  EXPECT_FALSE(login.uris[0].match);
  EXPECT_EQ(login.username, "alice");
  EXPECT_EQ(login.password, "  s3cret ") << "password cells are kept exactly";
  EXPECT_EQ(login.totp, "JBSWY3DPEHPK3PXP");

  const ImportedItem& memo = items[1];
  EXPECT_EQ(memo.data.type, 2);
  ASSERT_TRUE(memo.data.secure_note);
  EXPECT_EQ(memo.data.secure_note->type, 0);
  // The row has an address, user name and password, but its type is note, so they are dropped.
  EXPECT_FALSE(memo.data.login);
  EXPECT_FALSE(memo.data.favorite);
  EXPECT_EQ(memo.data.reprompt, 0);
  EXPECT_FALSE(memo.folder);
  EXPECT_TRUE(memo.data.password_history.empty());
}

TEST(ImportCsv, ChromeLayoutAnyCaseAndOrder) {
  // The byte order mark has to come off before the header is matched, or the first column would
  // not be recognised as the address.
  const auto items = imported(
      "\xEF\xBB\xBFURL,Name,Password,UserName,Note\n"
      "https://www.site.example/login,,p@ss,u1,hello\n"
      "https://x.example,Named,pw,,\n");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].data.name, "site.example");
  EXPECT_EQ(login_of(items[0]).username, "u1");
  EXPECT_EQ(login_of(items[0]).password, "p@ss");
  EXPECT_EQ(items[0].data.notes, "hello");
  EXPECT_EQ(items[1].data.name, "Named");
  // An empty cell gives an absent value here, unlike the empty value of a custom field.
  EXPECT_FALSE(login_of(items[1]).username);
  EXPECT_FALSE(items[1].data.notes);
}

TEST(ImportCsv, FirefoxLayout) {
  const auto items = imported(
      "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\",\"timeCreated\","
      "\"timeLastUsed\",\"timePasswordChanged\"\r\n"
      "\"https://www.www.shop.example:8443/cart?x=1\",\"dave\",\"pw1\",,\"https://shop.example\",\"{abc}\","
      "\"1700000000000\",\"1700000000000\",\"1700000000000\"\r\n"
      "\"\",\"erin\",\"pw2\",,,,,,\r\n"
      "\"\",\"\",\"orphan\",,,,,,\r\n");
  ASSERT_EQ(items.size(), 2u) << "a row without name, address or user name is skipped";
  EXPECT_EQ(items[0].data.name, "shop.example");
  EXPECT_EQ(login_of(items[0]).uris.at(0).uri, "https://www.www.shop.example:8443/cart?x=1");
  // With neither name nor address, the user name becomes the item's name.
  EXPECT_EQ(items[1].data.name, "erin");
}

TEST(ImportCsv, LineEndsGiveTheSameRows) {
  // This text has no line end after its last row and the other two do, so a final line end must
  // not add a row.
  const std::string lf = "name,password\na,1\nb,2";
  std::string crlf = "name,password\r\na,1\r\nb,2\r\n";
  std::string cr = "name,password\ra,1\rb,2\r";
  for (const auto& text : {lf, crlf, cr}) {
    const auto items = imported(text);
    ASSERT_EQ(items.size(), 2u) << text;
    EXPECT_EQ(items[1].data.name, "b");
    EXPECT_EQ(login_of(items[1]).password, "2");
  }
}

TEST(ImportCsv, ShortRowsBlankRowsAndFlags) {
  // The two blank rows are skipped, including the one made of blanks and commas. TRUE and NOTE
  // match in any case, a reprompt of 2 becomes 0, "yes" is not a favorite, and the type "card" is
  // read as a login. The short row "y" gets defaults for its missing cells.
  const auto items = imported("name,favorite,reprompt,type\n  \n , ,\nx,TRUE,2,NOTE\ny\nz,yes,1,card\n");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(items[0].data.favorite);
  EXPECT_EQ(items[0].data.reprompt, 0);
  EXPECT_EQ(items[0].data.type, 2);
  EXPECT_EQ(items[1].data.type, 1);
  EXPECT_FALSE(items[2].data.favorite);
  EXPECT_EQ(items[2].data.reprompt, 1);
  EXPECT_EQ(items[2].data.type, 1);
}

TEST(ImportCsv, ExportedFieldsReadBackTheSame) {
  // A last field without a value is written "flag: "; line ends of the CSV
  // text inside the cell come off every line alike.
  const auto items = imported("name,fields\nx,\"pin: 1\r\r\nflag\"\ny,\"a:\nb: \r\nc:: \"\n");
  ASSERT_EQ(items.size(), 2u);
  ASSERT_EQ(items[0].data.fields.size(), 2u);
  EXPECT_EQ(items[0].data.fields[0].value, "1");
  EXPECT_EQ(items[0].data.fields[1].name, "flag");
  ASSERT_EQ(items[1].data.fields.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Cuts the expected names out of one text: "a" and "b" are one character each, and the third
    // is "c:", because just the last colon of "c:: " is the separator.
    EXPECT_EQ(items[1].data.fields[i].name, std::string_view("abc:").substr(i, i == 2 ? 2 : 1)) << i;
    EXPECT_EQ(items[1].data.fields[i].value, "") << i;
  }

  // Writes the items out and reads them again. The data must be equal, so what the first import
  // produced is already in the form that survives a round trip.
  ExportWriter writer(ExportFormat::csv, {});
  for (const auto& item : items) writer.add(item.data, ExportPlace{});
  const auto again = imported(std::string(writer.finish().text.view()));
  ASSERT_EQ(again.size(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(again[i].data, items[i].data) << i;
}

TEST(ImportCsv, NameFromAddressIsTrimmed) {
  const auto items = imported("url,username\n\"https://  www.site.example /x\",\n\"ftp://  /x\",\n\"ftp:// \",bob\n");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].data.name, "site.example");
  EXPECT_EQ(items[1].data.name, "bob");
}

// A header with known columns and no rows is a successful import of nothing, not an empty-file
// error.
TEST(ImportCsv, HeaderAloneGivesNoItems) { EXPECT_TRUE(imported("name,url,username,password\n").empty()); }

TEST(ImportFile, BadFiles) {
  expect_refused("name,password\n\"unclosed,1\n", "CSV inválido: aspas sem fechamento");
  expect_refused("", "CSV vazio");
  // Rows made of blanks and commas count as nothing, so the file is reported as empty and not as
  // one with an unknown header.
  expect_refused(" \r\n\t\n,,\n", "CSV vazio");
  expect_refused("\xEF\xBB\xBF", "CSV vazio");
  expect_refused("id,secret,comment\n1,2,3\n", kUnrecognised);
  expect_refused("[1,2,3]", kUnrecognised);
  expect_refused("{\"items\": [", "Arquivo JSON inválido");
  expect_refused("{\"items\": []} trailing", "Arquivo JSON inválido");
  // A missing list and a list of the wrong type get the same message, while text that does not
  // parse gets a different one.
  expect_refused("{\"folders\": []}", "Arquivo sem itens");
  expect_refused("{\"items\": {}}", "Arquivo sem itens");
  // The byte E9 followed by a comma is not valid UTF-8, and the whole file is refused, not just
  // that row.
  const auto latin1 = import_file("name,password\nJos\xE9,1\n", std::nullopt);
  ASSERT_FALSE(latin1);
  EXPECT_EQ(latin1.error().kind(), VaultErrorKind::InvalidInput);
}

TEST(ImportJson, PlainDocumentItemsAndFolders) {
  // Entries that cannot be used are dropped without failing the file: of seven items, the one of
  // type 6, the one with a blank name and the one whose type is a text go, leaving four. The last
  // item shows that capitalised member names are read too.
  const auto items = imported(
      "\xEF\xBB\xBF \n {\"encrypted\": false, \"folders\": [{\"id\": \"f1\", \"name\": \"Old\"}, {\"id\": \"f1\", "
      "\"name\": \"New\"}, {\"id\": \"f2\", \"name\": 7}, {\"name\": \"no id\"}, 3],"
      "\"items\": ["
      "{\"type\": 1, \"name\": \"A\", \"folderId\": \"f1\", \"login\": {\"username\": \"u\", \"uris\": [{\"uri\": "
      "\"https://a\", \"match\": 3}]}, \"passwordHistory\": [{\"password\": \"old\"}], \"organizationId\": \"o\"},"
      "{\"type\": 2, \"name\": \"B\", \"folderId\": \"f2\", \"secureNote\": {\"type\": 0}},"
      "{\"type\": 3, \"name\": \"C\", \"folderId\": \"missing\", \"card\": {\"number\": \"4111\"}},"
      "{\"type\": 6, \"name\": \"bad type\"},"
      "{\"type\": 1, \"name\": \"   \"},"
      "{\"type\": \"1\", \"name\": \"unreadable\"},"
      "{\"Type\": 4, \"Name\": \"D\", \"Identity\": {\"FirstName\": \"Ana\"}}"
      "]}");
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].data.name, "A");
  EXPECT_EQ(items[0].folder, "New") << "the later folder of an id wins";
  // The old password in the file is not carried over into the imported item.
  EXPECT_TRUE(items[0].data.password_history.empty());
  EXPECT_EQ(login_of(items[0]).uris.at(0).match, 3);
  EXPECT_FALSE(items[1].folder) << "a folder whose name is not a text";
  EXPECT_FALSE(items[2].folder);
  EXPECT_EQ(items[2].data.card->number, "4111");
  EXPECT_EQ(items[3].data.identity->first_name, "Ana");
}

TEST(ImportJson, EncryptedWithoutPasswordProtection) {
  // Giving a password makes no difference here, and a missing passwordProtected member counts the
  // same as false.
  expect_refused("{\"encrypted\": true, \"passwordProtected\": false, \"items\": []}",
                 "Exportação cifrada com a chave de outra conta não pode ser importada; exporte protegida por senha",
                 "any password");
  expect_refused("{\"encrypted\": true, \"items\": []}",
                 "Exportação cifrada com a chave de outra conta não pode ser importada; exporte protegida por senha");
}

// The blanks around the password show later whether it came through sealing and reading unchanged.
std::string sample_document() {
  return R"({"encrypted":false,"folders":[{"id":"f","name":"Pasta"}],)"
         R"("items":[{"type":1,"name":"Conta","folderId":"f","login":{"password":" pw ","uris":[]}}]})";
}

TEST(ImportJson, ProtectedEnvelopeRoundTrip) {
  const auto envelope = export_protected_json(sample_document(), "senha-do-arquivo");
  ASSERT_TRUE(envelope);
  const std::string text = export_json_text(*envelope).value();
  const auto items = imported(text, "senha-do-arquivo");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].data.name, "Conta");
  EXPECT_EQ(items[0].folder, "Pasta");
  EXPECT_EQ(login_of(items[0]).password, " pw ");

  const auto wrong = import_file(text, "outra-senha");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind(), VaultErrorKind::WrongPassword);
  // Leaving the password out is InvalidInput with its own message, so a caller can tell it apart
  // from a wrong password.
  expect_refused(text, "Este arquivo é protegido por senha");
}

nlohmann::json protected_sample() {
  // Sealing runs the slow key derivation, so it is done once and kept. The result is returned by
  // value, which lets a test change its copy without affecting the others.
  static const nlohmann::json envelope = export_protected_json(sample_document(), "senha-do-arquivo").value();
  return envelope;
}

TEST(ImportJson, ProtectedEnvelopeRefusals) {
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> change;
    std::string_view message;
  };
  // The two counts lie one step outside the accepted range of 100000 to 2000000. The decimal case
  // has the value of the real count but is refused because it is not an integer.
  const std::vector<Case> cases = {
      {"no salt", [](auto& e) { e.erase("salt"); }, "Arquivo protegido incompleto"},
      {"data not text", [](auto& e) { e["data"] = 5; }, "Arquivo protegido incompleto"},
      {"no validation", [](auto& e) { e.erase("encKeyValidation_DO_NOT_EDIT"); }, "Arquivo protegido incompleto"},
      {"argon", [](auto& e) { e["kdfType"] = 1; }, "Formato de arquivo protegido não suportado"},
      {"kdf type missing", [](auto& e) { e.erase("kdfType"); }, "Formato de arquivo protegido não suportado"},
      {"too few", [](auto& e) { e["kdfIterations"] = 99999; }, "Formato de arquivo protegido não suportado"},
      {"too many", [](auto& e) { e["kdfIterations"] = 2000001; }, "Formato de arquivo protegido não suportado"},
      {"decimal", [](auto& e) { e["kdfIterations"] = 600000.0; }, "Formato de arquivo protegido não suportado"},
      {"type 0 data", [](auto& e) { e["data"] = "0.abc|def"; }, "Formato de arquivo protegido não suportado"},
      {"short validation", [](auto& e) { e["encKeyValidation_DO_NOT_EDIT"] = "2"; },
       "Formato de arquivo protegido não suportado"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that one change alone is behind each refusal.
    nlohmann::json envelope = protected_sample();
    c.change(envelope);
    expect_refused(envelope.dump(), c.message, "senha-do-arquivo");
    // Called without any password and expected to give the same message, which shows that these
    // refusals do not depend on deriving a key.
    const auto read = read_protected_file(envelope);
    ASSERT_FALSE(read) << c.what;
    EXPECT_EQ(read.error().detail(), c.message) << c.what;
  }
}

TEST(ImportJson, ProtectedFileMembersBeforeKeyDerivation) {
  const nlohmann::json envelope = protected_sample();
  const auto read = read_protected_file(envelope);
  ASSERT_TRUE(read) << read.error().debug();
  // The members are handed back exactly as the envelope holds them; the salt stays base64 text,
  // since the key is derived from that text.
  EXPECT_EQ(read->salt, envelope["salt"].get<std::string>());
  EXPECT_EQ(read->data, envelope["data"].get<std::string>());
  EXPECT_EQ(read->validation, envelope["encKeyValidation_DO_NOT_EDIT"].get<std::string>());
  EXPECT_EQ(read->iterations, kExportKdfIterations);
  EXPECT_FALSE(read_protected_file(nlohmann::json::array({1, 2})));
}

TEST(ImportJson, TamperedDataIsACryptoError) {
  nlohmann::json envelope = protected_sample();
  std::string data = envelope["data"];
  // Replaces one character near the end with one that is sure to differ, keeping the length.
  data[data.size() - 5] = data[data.size() - 5] == 'A' ? 'B' : 'A';
  envelope["data"] = data;
  const auto items = import_file(envelope.dump(), "senha-do-arquivo");
  ASSERT_FALSE(items);
  // The validation text is untouched, so the password is accepted and the failure comes from the
  // data itself. Reporting it as a wrong password would mislead the user.
  EXPECT_EQ(items.error().kind(), VaultErrorKind::Crypto);
}

TEST(ImportJson, IterationBoundsAreInclusive) {
  // The envelope sealed with 600000 rounds opens only with that count, so the
  // bound values are accepted up to the password check.
  for (const int iterations : {100000, 2000000}) {
    nlohmann::json envelope = protected_sample();
    envelope["kdfIterations"] = iterations;
    const auto items = import_file(envelope.dump(), "senha-do-arquivo");
    ASSERT_FALSE(items);
    // Getting as far as a wrong password proves that the count passed the range check; a count
    // outside it would be refused as InvalidInput.
    EXPECT_EQ(items.error().kind(), VaultErrorKind::WrongPassword) << iterations;
  }
}

}  // namespace
}  // namespace tessary::vault
