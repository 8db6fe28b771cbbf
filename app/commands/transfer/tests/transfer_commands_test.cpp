/*
 * Runs the import and export commands with JSON arguments against a real SQLite store, so the
 * checks cover the answer, the stored rows, the sync request and the files on disk. VaultWorld
 * opens the store, saves one profile, then installs the store and an unlocked session in the
 * state, where the commands look for them. Each test builds its own world, so nothing carries
 * over. Error texts are compared word for word: a message changed in the commands has to change
 * here too.
 */
#include "app/commands/transfer/transfer_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/tests/app_state_fixture.h"
#include "crypto/kdf_config.h"
#include "crypto/master_key.h"
#include "vault/session_lists.h"
#include "vault/transfer/export.h"
#include "vault/transfer/import.h"

namespace tessary::app::commands {
namespace {

using nlohmann::json;
using test::AppWorld;

const std::string kMaster = "senha mestra do cofre";

// A local vault on a real SQLite file whose profile checks kMaster.
struct VaultWorld {
  // Declared before store, because members are built in order and store opens its file inside
  // w.dir.
  AppWorld w;
  std::string profile_id = "perfil-1";
  store::Store store = store::Store::open(store::SqliteLocation{w.dir.path() / "vault.db"}).value();
  vault::SessionPtr session;

  VaultWorld() {
    store::Profile p;
    p.id = profile_id;
    p.email = "ana@exemplo.com";
    p.kdf_type = 0;
    p.kdf_iterations = 600000;
    const auto kdf = crypto::KdfConfig::from_params(0, 600000, std::nullopt, std::nullopt).value();
    const auto key = crypto::derive_master_key(kMaster, p.email, kdf).value();
    p.local_verifier = crypto::local_unlock_verifier(key).value();
    // The session below is handed a generated key directly, so this text is not what it is opened
    // with.
    p.encrypted_user_key = "2.x|y|z";
    p.created_at = p.updated_at = "2026-01-01T00:00:00Z";
    // EXPECT and not ASSERT, which returns from the function and cannot be used in a constructor.
    EXPECT_TRUE(store.save_profile(p));
    session = vault::VaultSession::create(p, *crypto::SymmetricKey::generate());
    w.state.store_slot().install(store);
    w.state.install_session(session);
  }

  std::string file(const std::string& name, std::string_view content) const {
    const auto path = (w.dir.path() / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Puts the input under the key "input", where the commands read it. A braced list of pairs
  // becomes an object; the positional form needs json::array spelled out.
  CommandAnswer run(CommandFunction f, std::string_view name, json input) {
    CommandArgs args(name, json{{"input", std::move(input)}});
    return f(&w.state, args);
  }
  std::vector<std::string> folder_names() const {
    std::vector<std::string> names;
    for (const auto& f : vault::decrypt_folder_names(*session, store.list_folders(profile_id).value())) {
      names.push_back(f.name);
    }
    // Names equal but for case have no fixed order in the list.
    std::ranges::sort(names);
    return names;
  }
};

// A failed ASSERT leaves only this helper, not the calling test, and keeps error() from being read
// on an answer that succeeded. An absent key compares as "" and does not throw.
void expect_error(const CommandAnswer& answer, std::string_view code, std::string_view message) {
  ASSERT_FALSE(answer) << *answer;
  EXPECT_EQ(answer.error().value("code", ""), code);
  EXPECT_EQ(answer.error().value("message", ""), message);
}

// Two items share folder f1 and the card has no folder. The counts in the tests follow from this:
// 3 items, 1 folder, and 2 rows in a CSV, which holds no cards.
const std::string kSample = R"({"encrypted": false, "folders": [{"id": "f1", "name": "Bancos"}], "items": [
  {"type": 1, "name": "Banco", "folderId": "f1", "login": {"username": "ana", "password": "p1", "uris": [{"uri": "https://b.example"}]}},
  {"type": 2, "name": "Nota", "folderId": "f1", "notes": "segredo", "secureNote": {"type": 0}},
  {"type": 3, "name": "Cartão", "card": {"number": "4111"}}]})";

// Folders of the file are matched to those of the vault by name, not by the file's ids: f1 and
// later a both lead to the one folder Bancos.
TEST(ImportCommand, JsonFileCreatesEachMissingFolderOnce) {
  VaultWorld v;
  ASSERT_TRUE(v.run(import_vault, "import_vault", {{"path", v.file("a.json", kSample)}, {"organizationId", ""}}));
  EXPECT_EQ(v.folder_names(), std::vector<std::string>{"Bancos"});
  EXPECT_TRUE(v.w.state.sync_coordinator().sync_requested());
  // Cleared so that the check after the second import can pass only through that import's own
  // request.
  v.w.state.sync_coordinator().clear_sync_request();
  // Same name again: the folder is reused; one differing in case is a new
  // one. A collection without an organization is not looked at.
  const std::string second =
      R"({"encrypted": false, "folders": [{"id": "a", "name": "Bancos"}, {"id": "b", "name": "bancos"}],
    "items": [{"type": 2, "name": "N1", "folderId": "a"}, {"type": 2, "name": "N2", "folderId": "b"}]})";
  const auto answer =
      v.run(import_vault, "import_vault", {{"path", "  " + v.file("b.json", second)}, {"collectionId", "col-1"}});
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ(*answer, "2");
  EXPECT_EQ(v.folder_names(), (std::vector<std::string>{"Bancos", "bancos"}));
  EXPECT_TRUE(v.w.state.sync_coordinator().sync_requested());
  // Three from the first file and two from the second: an import adds and does not replace.
  EXPECT_EQ(v.store.list_ciphers(v.profile_id).value().size(), 5u);
}

TEST(ImportCommand, CsvAndProtectedFiles) {
  VaultWorld v;
  const std::string csv = "name,url,username,password\nSite,https://s.example,ana,pw\nOutro,,bia,pw2";
  EXPECT_EQ(v.run(import_vault, "import_vault", {{"path", v.file("senhas.CSV", csv)}}).value(), "2");

  const auto envelope = vault::export_protected_json(json::parse(kSample).dump(), "senha-do-arquivo").value();
  const auto path = v.file("protegido.json", vault::export_json_text(envelope).value());
  expect_error(v.run(import_vault, "import_vault", {{"path", path}}), "INVALID_INPUT",
               "Este arquivo é protegido por senha");
  // The array form, in the order path, organizationId, collectionId, password; null counts as an
  // absent option.
  EXPECT_EQ(v.run(import_vault, "import_vault", json::array({path, nullptr, nullptr, "senha-do-arquivo"})).value(),
            "3");
  EXPECT_EQ(v.store.list_ciphers(v.profile_id).value().size(), 5u);
}

TEST(ImportCommand, BadFilesAndTargetsAreRefusedAndNothingIsSaved) {
  VaultWorld v;
  const std::string local = "Escolha um arquivo deste computador (ou de uma unidade mapeada)";
  const std::string folder = (v.w.dir.path() / "pasta.json").string();
  // Named .json to pass the extension check and reach the check of the file's kind; the FIFO is
  // named .csv for the same reason.
  std::filesystem::create_directory(folder);
  const std::string fifo = (v.w.dir.path() / "fila.csv").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    json input;
    std::string code, message;
  };
  // The files are written while the table is built. In latin.csv the byte E9 opens a three-byte
  // UTF-8 sequence but a comma follows, so the text is invalid. The organization case uses a good
  // file, so only the key lookup can refuse it.
  const std::vector<Case> cases = {
      {{{"path", v.file("a.txt", kSample)}}, "INVALID_INPUT", "Salve como arquivo .json ou .csv"},
      {{{"path", "a.json"}}, "INVALID_INPUT", local},
      {{{"path", (v.w.dir.path() / "falta.json").string()}}, "IO", "o arquivo ou a pasta não existe"},
      {{{"path", v.file("latin.csv", "name,password\nJos\xe9,x")}}, "IO", "o conteúdo não é um texto UTF-8 válido"},
      // Neither a folder nor a FIFO is opened: a FIFO would wait for a writer.
      {{{"path", folder}}, "IO", "o caminho não é um arquivo comum"},
      {{{"path", fifo}}, "IO", "o caminho não é um arquivo comum"},
      {{{"path", v.file("ruim.json", "{nada")}}, "INVALID_INPUT", "Arquivo JSON inválido"},
      {{{"path", v.file("vazio.csv", "")}}, "INVALID_INPUT", "CSV vazio"},
      {{{"path", v.file("org.json", kSample)}, {"organizationId", "org-1"}},
       "MISSING_ORG_KEY",
       "A chave desta organização ainda não está disponível neste computador"},
  };
  for (const auto& c : cases) {
    const auto answer = v.run(import_vault, "import_vault", c.input);
    ASSERT_FALSE(answer) << c.input.dump();
    EXPECT_EQ(answer.error().value("code", ""), c.code) << c.input.dump();
    EXPECT_EQ(answer.error().value("message", ""), c.message) << c.input.dump();
  }
  EXPECT_TRUE(v.store.list_ciphers(v.profile_id).value().empty());
  // The request is made after a save, so a refused import must leave it unset.
  EXPECT_FALSE(v.w.state.sync_coordinator().sync_requested());

  // One element is below the array form's minimum of two, so the reader refuses it before the path
  // is looked at.
  CommandArgs short_array("import_vault", json{{"input", json::array({"/x/a.json"})}});
  EXPECT_FALSE(import_vault(&v.w.state, short_array));
}

TEST(ExportCommand, ThreeFormatsReadBack) {
  VaultWorld v;
  ASSERT_TRUE(v.run(import_vault, "import_vault", {{"path", v.file("a.json", kSample)}}));
  const auto out = (v.w.dir.path() / "saida").string();

  const auto json_path = out + ".json";
  EXPECT_EQ(json::parse(v.run(export_vault, "export_vault",
                              {{"path", json_path}, {"format", "json"}, {"masterPassword", kMaster}})
                            .value()),
            (json{{"written", 3}, {"skipped", 0}}));
  const auto plain = json::parse(v.read(json_path));
  EXPECT_EQ(plain["encrypted"], false);
  EXPECT_EQ(plain["folders"].size(), 1u);
  EXPECT_EQ(vault::import_file(v.read(json_path), std::nullopt).value().size(), 3u);
  struct stat st {};
  ASSERT_EQ(::stat(json_path.c_str(), &st), 0);
  // The mask drops the file type bits; 0600 lets the owner alone read and write the plain items.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // An upper-case extension is accepted. The third array element below is the file password, which
  // the csv format does not use.
  const auto csv_path = out + ".CSV";
  // The card has no CSV row: the answer says it was left out.
  EXPECT_EQ(
      json::parse(v.run(export_vault, "export_vault", json::array({csv_path, "csv", "ignorada", kMaster})).value()),
      (json{{"written", 2}, {"skipped", 1}}));
  const auto from_csv = vault::import_file(v.read(csv_path), std::nullopt).value();
  ASSERT_EQ(from_csv.size(), 2u);
  EXPECT_EQ(from_csv[0].folder, "Bancos");

  const auto protected_path = out + "-protegido.json";
  // One object is filled in step by step: no file password, then one of seven characters, one
  // below the minimum, then one long enough.
  json input = {{"path", protected_path}, {"format", "json_protected"}, {"masterPassword", kMaster}};
  expect_error(v.run(export_vault, "export_vault", input), "INVALID_INPUT", "Informe a senha do arquivo");
  input["password"] = "1234567";
  expect_error(v.run(export_vault, "export_vault", input), "INVALID_INPUT",
               "A senha do arquivo precisa de pelo menos 8 caracteres");
  EXPECT_FALSE(std::filesystem::exists(protected_path));
  input["password"] = "senha-do-arquivo";
  EXPECT_EQ(json::parse(v.run(export_vault, "export_vault", input).value()), (json{{"written", 3}, {"skipped", 0}}));
  EXPECT_EQ(json::parse(v.read(protected_path))["passwordProtected"], true);
  EXPECT_EQ(vault::import_file(v.read(protected_path), "senha-do-arquivo").value().size(), 3u);
}

// Pins the order of the checks: extension, then master password, then format. Calls with two
// faults show which one is reported, as with the unknown format "Json" and a wrong password.
TEST(ExportCommand, RefusalsComeInOrderAndWriteNothing) {
  VaultWorld v;
  const auto path = (v.w.dir.path() / "saida.json").string();
  expect_error(v.run(export_vault, "export_vault", {{"path", path}, {"format", "Json"}, {"masterPassword", "errada"}}),
               "WRONG_PASSWORD", "senha mestra incorreta");
  expect_error(v.run(export_vault, "export_vault", {{"path", path}, {"format", "Json"}, {"masterPassword", kMaster}}),
               "INVALID_INPUT", "Formato inválido");
  expect_error(v.run(export_vault, "export_vault", {{"path", path}, {"format", "csv"}, {"masterPassword", "errada"}}),
               "INVALID_INPUT", "Salve como arquivo .csv");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(
      json::parse(v.run(export_vault, "export_vault", {{"path", path}, {"format", "json"}, {"masterPassword", kMaster}})
                      .value()),
      (json{{"written", 0}, {"skipped", 0}}));
  // An empty vault still gives a whole document, indented by two spaces and with no newline at the
  // end.
  EXPECT_EQ(v.read(path), "{\n  \"encrypted\": false,\n  \"folders\": [],\n  \"items\": []\n}");

  // With the vault locked a relative path is still reported as a bad path; only a good path gets
  // as far as LOCKED, even though the password is right.
  v.w.state.lock();
  expect_error(
      v.run(export_vault, "export_vault", {{"path", "rel.json"}, {"format", "json"}, {"masterPassword", kMaster}}),
      "INVALID_INPUT", "Escolha um arquivo deste computador (ou de uma unidade mapeada)");
  expect_error(v.run(export_vault, "export_vault", {{"path", path}, {"format", "json"}, {"masterPassword", kMaster}}),
               "LOCKED", "O cofre está bloqueado");
}

}  // namespace
}  // namespace tessary::app::commands
