/*
 * Drives the attachment add, list, save and delete commands through JSON arguments and checks the
 * answers, the stored rows, the files written and the requests sent. AttachVault is the shared
 * world: a test puts items and attachment rows straight into its store, or sealed bytes on the
 * server double, then calls a command. seal makes key text and bytes as the commands expect to
 * find them, and failure turns a refused answer into one comparable value. Several cases carry two
 * faults at once, so the expected message also fixes the order of the checks.
 */
#include "app/commands/attachments/attachment_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/tests/support/items_world.h"
#include "app/tests/app_state_fixture.h"
#include "app/tests/config_log_capture.h"
#include "crypto/base64.h"
#include "crypto/rsa_keys.h"
#include "crypto/symmetric.h"
#include "store/store.h"
#include "tests/support/account_server.h"
#include "vault/item_crypto.h"

// Its own namespace: the dispatcher's tests define stand-ins named after commands.
namespace tessary::app::attachment_commands_test {
namespace {

namespace fs = std::filesystem;
using commands::AttachmentView;
using commands::CommandAnswer;
using commands::CommandArgs;
using commands::CommandFunction;
using nlohmann::json;
using tessary::test::Reply;

// Typed as CommandFunction, so a command whose signature drifts from that type stops the build
// here.
constexpr CommandFunction kAdd = &::tessary::app::commands::attachment_add;
constexpr CommandFunction kList = &::tessary::app::commands::attachments_list;
constexpr CommandFunction kSave = &::tessary::app::commands::attachment_save;
constexpr CommandFunction kDelete = &::tessary::app::commands::attachment_delete;

// LogCapture is given this target, so the searches for the waiting message depend on the command
// code logging under exactly this name.
constexpr std::string_view kLogTarget = "tessary_desktop_lib::commands::attachments";
// Takes the place of a name or key that could not be decrypted. As a name it stops a save before
// any request; as a key it fails later, because it is not an EncString.
constexpr std::string_view kPlaceholder = "[não foi possível decifrar]";
constexpr std::string_view kReadOnly = "Este item está numa coleção somente leitura para você";
// Refusal for a file offered to add, judged by its plain size. kTooLarge below is the refusal for
// a download, judged by its sealed bytes.
constexpr std::string_view kSizeRefused = "O anexo precisa ter entre 1 byte e 100 MB";
constexpr std::string_view kTooLarge = "O anexo é maior que o limite de 100 MB";
constexpr std::string_view kNotInItem = "Anexo não encontrado neste item";
constexpr std::string_view kChooseFile = "Escolha um arquivo deste computador (ou de uma unidade mapeada)";

// The fixed part has 24 characters and the number is padded to 12, which makes the 36 of an
// identifier: uuid(15) ends in 000000000015. put_blob cuts at position 24 to build the file name,
// so the length of the fixed part must not change.
std::string uuid(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "aaaaaaaa-bbbb-4ccc-8ddd-%012d", n);
  return text;
}
const std::string kItem = uuid(1);

// Content as a row or the server holds it: bytes are encrypted under a key of their own, and
// key_text is that key wrapped by another one. Both halves are needed to open it.
struct Sealed {
  std::string key_text;
  std::vector<std::uint8_t> bytes;
};

// A new content key is drawn on each call, so sealing the same text twice gives pairs that cannot
// be mixed. Tests keep the result and compare against it. The wrapping key decides which vault
// keys can open the content.
Sealed seal(std::string_view plain, const crypto::SymmetricKey& wrapping) {
  auto key = *crypto::SymmetricKey::generate();
  const auto* data = reinterpret_cast<const std::uint8_t*>(plain.data());
  return {*crypto::wrap_key_raw(key, wrapping), *crypto::encrypt_to_buffer(std::span(data, plain.size()), key)};
}

// Equality covers code and message together, so the right code with another text still fails a
// test.
struct Failure {
  std::string code;
  std::string message;
  bool operator==(const Failure&) const = default;
};
// Lets gtest print the two texts of a mismatch instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Failure& f) { return out << f.code << " " << f.message; }

// An error that is a bare string gets the code ARGS, which keeps it apart from errors that bring
// their own code. An unexpected success is recorded as a test failure and gives an empty Failure,
// so error() is not read on an answer that has none.
Failure failure(const CommandAnswer& answer) {
  EXPECT_FALSE(answer) << (answer ? *answer : "");
  if (answer) return {};
  if (answer.error().is_string()) return {"ARGS", answer.error().get<std::string>()};
  return {answer.error().value("code", ""), answer.error().value("message", "")};
}

// Directory order is unspecified, so callers compare a single name or a count. Dot files are
// included, which is how a leftover temporary would show up.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as empty text, so
// compare with content that is not empty.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The items world, local or syncing with the plain-http account-server
// double, optionally holding the key of organization "o1"; with a folder to
// add files from and one to save them to.
class AttachVault : public commands::testing::ItemsWorld {
 public:
  // The server exists only in a syncing vault, so tests on a local one must not touch server. The
  // folders are made here because file writes into in() and the saves into out() expect them to
  // exist.
  explicit AttachVault(bool syncing, bool with_org = false)
      : ItemsWorld(commands::testing::VaultOptions{
            .sync_enabled = syncing, .with_key_pair = with_org, .with_server = syncing}) {
    if (with_org) org_key = add_org_with_key();
    fs::create_directories(in());
    fs::create_directories(out());
  }

  [[nodiscard]] fs::path in() const { return w.dir.path() / "entrada"; }
  [[nodiscard]] fs::path out() const { return w.dir.path() / "saida"; }

  // Null attachments leave the field unset, which differs from an empty array. The edit flag goes
  // inside the sealed data, while the organization and the deletion date stay readable on the
  // record. seal_transform gets nullopt even when org is given, so org affects nothing but
  // organization_id.
  store::CipherRecord add_item(const std::string& id, json attachments = nullptr,
                               std::optional<std::string> org = std::nullopt, bool edit = true, bool trashed = false) {
    store::OpenedCipherData plain;
    plain.type = 2;
    plain.name = "nota";
    plain.edit = edit;
    store::CipherRecord r;
    r.profile_id = "p1";
    r.id = id;
    r.organization_id = std::move(org);
    r.data = vault::seal_item(plain, vault::seal_transform(*session, std::nullopt)).value();
    if (!attachments.is_null()) r.attachments = std::move(attachments);
    if (trashed) r.deleted_date = "2025-03-01T00:00:00.000Z";
    r.revision_date = r.created_at = r.updated_at = "2025-02-01T00:00:00.000Z";
    // Follows the kind of vault, so an item in an account vault does not itself look like a change
    // waiting to be sent.
    r.sync_state = session->sync_enabled() ? store::SyncState::synced : store::SyncState::local;
    EXPECT_TRUE(store->save_cipher(r));
    return r;
  }

  // Writes a row without going through add, so a test can set up states, key texts and damaged
  // bytes that a normal add would not give. Nothing here checks that the bytes open with the key.
  // The recorded size is the length of the sealed bytes, not of the plain content.
  void put_blob(const std::string& attachment_id, const std::string& state, const std::string& key_text,
                const std::vector<std::uint8_t>& bytes, const std::string& item = kItem,
                std::optional<std::string> error = std::nullopt) {
    store::AttachmentBlob b{"p1",
                            item,
                            attachment_id,
                            "f-" + attachment_id.substr(24),
                            key_text,
                            static_cast<std::int64_t>(bytes.size()),
                            state,
                            std::move(error),
                            "2025-02-0" + std::to_string(++blob_day) + "T00:00:00.000Z"};
    // ASSERT leaves this helper but not the test that called it. After a failure here the test
    // goes on without the row, so look at this message first.
    ASSERT_TRUE(store->put_attachment_blob(b, bytes));
  }
  // Empty when the attachment has no row, which is how tests check that a deletion or a refused
  // download left nothing behind.
  std::optional<std::pair<store::AttachmentBlob, std::vector<std::uint8_t>>> blob(const std::string& attachment_id) {
    return store->get_attachment_blob("p1", attachment_id).value();
  }

  // The unnamed stream is closed at the end of its statement, so the bytes are on disk before the
  // path is returned and a command opens it.
  fs::path file(const std::string& name, std::string_view bytes) {
    const auto path = in() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A file of `size` bytes that takes no disk space.
  fs::path sparse(const std::string& name, std::uintmax_t size) {
    // Starts empty and is then stretched; the added part reads as zeros. This lets the size limits
    // be tested near 100 MB without writing that much.
    const auto path = file(name, "");
    fs::resize_file(path, size);
    return path;
  }

  CommandAnswer add(const fs::path& path, const std::string& id = kItem) {
    return call(kAdd, "attachment_add", {{"id", id}, {"path", path.string()}});
  }
  CommandAnswer save(const std::string& attachment_id, const fs::path& path, const std::string& id = kItem) {
    return call(kSave, "attachment_save", {{"id", id}, {"attachmentId", attachment_id}, {"path", path.string()}});
  }
  CommandAnswer remove(const std::string& attachment_id, const std::string& id = kItem) {
    return call(kDelete, "attachment_delete", {{"id", id}, {"attachmentId", attachment_id}});
  }
  // The streamed error text is evaluated only when the check fails, so error() is not read on
  // success. A failed call gives JSON null, which equals none of the arrays the tests expect.
  json list(const std::string& id = kItem) {
    auto answer = call(kList, "attachments_list", {{"id", id}});
    EXPECT_TRUE(answer) << answer.error().dump();
    return answer ? json::parse(*answer) : json();
  }

  // A random key until the constructor replaces it with the one of organization "o1". In a vault
  // built without an organization it opens nothing.
  crypto::SymmetricKey org_key = *crypto::SymmetricKey::generate();
  // Moves the date of successive rows on by one day: the first row gets 2025-02-01, the second
  // 2025-02-02.
  int blob_day = 0;
};

std::string download_path(const std::string& attachment_id, const std::string& item = kItem) {
  return "/api/ciphers/" + item + "/attachment/" + attachment_id;
}

// Without a key the "Key" member is left out rather than set to null. Such an entry is listed as
// not readable, and saving it is refused unless a row on this computer has a key.
json server_entry(const std::string& id, const std::string& name, std::int64_t size, std::optional<std::string> key) {
  json entry = {{"Id", id}, {"FileName", name}, {"Size", size}};
  if (key) entry["Key"] = *key;
  return entry;
}

// --- a local vault -----------------------------------------------------------

TEST(AttachmentCommandsLocal, AddListSaveDeleteRoundTrip) {
  AttachVault v(false);
  v.add_item(kItem);
  const std::string content(1000, 'x');
  auto added = v.add(v.file("nota.txt", content));
  ASSERT_TRUE(added) << added.error().dump();
  EXPECT_TRUE(v.w.state.sync_coordinator().sync_requested());
  const auto list = json::parse(*added);
  ASSERT_EQ(list.size(), 1u);
  const std::string id = list[0]["id"];
  EXPECT_EQ(id.size(), 36u);
  // Compared as text because parsing would lose the order of the members: json sorts them by name.
  // The size is that of the sealed bytes: 1000 plain bytes give 49 + 16 * 63 = 1057, and 1057 /
  // 1024 is shown as 1.03 KB.
  EXPECT_EQ(*added, R"([{"id":")" + id +
                        R"(","fileName":"nota.txt","size":1057,"sizeName":"1.03 KB","state":"local","error":null,)"
                        R"("offline":true,"readable":true}])");
  EXPECT_EQ(v.list(), list);
  // The item row itself is untouched.
  EXPECT_FALSE(v.store->get_cipher("p1", kItem).value()->attachments.has_value());

  ASSERT_TRUE(v.add(v.file("dois.bin", "b")));
  const auto two = v.list();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0]["fileName"], "nota.txt");
  EXPECT_EQ(two[1]["fileName"], "dois.bin");
  // One plain byte is padded to a block of 16, and 49 + 16 = 65.
  EXPECT_EQ(two[1]["size"], 65);

  const auto target = v.out() / "copia.txt";
  // Lands in the input folder, so it must not appear in the listing of the output folder below.
  v.file("ignorado", "");
  std::ofstream(target) << "conteúdo antigo que é substituído";
  ASSERT_EQ(v.save(id, target), CommandAnswer("null"));
  EXPECT_EQ(read_file(target), content);
  // The old file was created with default permissions, so this shows that saving over it narrows
  // access to the owner instead of keeping the earlier mode.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(names_in(v.out()), std::vector<std::string>{"copia.txt"});

  // The two adds left the request set. Without clearing it, the check after the deletion would
  // pass even if remove asked for nothing.
  v.w.state.sync_coordinator().clear_sync_request();
  auto deleted = v.remove(id);
  ASSERT_TRUE(deleted) << deleted.error().dump();
  EXPECT_TRUE(v.w.state.sync_coordinator().sync_requested());
  EXPECT_EQ(json::parse(*deleted), json::array({two[1]}));
  EXPECT_FALSE(v.blob(id));
  // A second deletion and a save of the same missing attachment are both NOT_FOUND but with
  // different texts, so they must not be merged into one constant.
  EXPECT_EQ(failure(v.remove(id)), (Failure{"NOT_FOUND", "item não encontrado"}));
  EXPECT_EQ(failure(v.save(id, target)), (Failure{"NOT_FOUND", std::string(kNotInItem)}));
}

TEST(AttachmentCommandsLocal, FileSizeLimitsAtTheirEdges) {
  AttachVault v(false);
  v.add_item(kItem);
  struct Case {
    std::uintmax_t size;
    bool accepted;
  };
  // The largest accepted file is 1024 bytes below 100 MiB. Sealed it takes 104'856'641 bytes,
  // still within the 104'857'600 that a download may have, so what is added here can be fetched
  // again. It stands last because the check after the loop reads the last attachment.
  const Case cases[] = {
      {0, false}, {1, true}, {16, true}, {104'856'577, false}, {104'857'600, false}, {104'856'576, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    auto answer = v.add(v.sparse("f" + std::to_string(c.size), c.size));
    if (!c.accepted) {
      EXPECT_EQ(failure(answer), (Failure{"INVALID_INPUT", std::string(kSizeRefused)}));
      continue;
    }
    ASSERT_TRUE(answer) << answer.error().dump();
    const auto last = json::parse(*answer).back();
    // Padding always adds at least one byte, so a size that is a multiple of 16 grows by a whole
    // block: 16 bytes give 49 + 16 * 2 = 81, and 1 byte gives 65.
    EXPECT_EQ(last["size"].get<std::int64_t>(), static_cast<std::int64_t>(49 + 16 * (c.size / 16 + 1)));
  }
  // 104'856'641 / 1'048'576 is about 99.999, which rounds up to 100.00.
  EXPECT_EQ(v.list().back()["sizeName"], "100.00 MB");
}

TEST(AttachmentCommandsLocal, AddRefusalsInTheirOrder) {
  AttachVault v(false);
  v.add_item(kItem);
  const std::string read_only = uuid(2), trashed = uuid(3), trashed_read_only = uuid(4);
  v.add_item(read_only, nullptr, std::nullopt, false);
  v.add_item(trashed, nullptr, std::nullopt, true, true);
  v.add_item(trashed_read_only, nullptr, std::nullopt, false, true);
  const auto ok = v.file("ok.txt", "abc");
  struct Case {
    std::string path;
    std::string id;
    Failure expected;
  };
  // The first case has a relative path and a bad identifier, and the path is refused first. The
  // last has an item both trashed and read-only, and the trash is reported. Swapping either pair
  // of checks changes the message.
  const Case cases[] = {
      {"relativo/ok.txt", "nao-e-uuid", {"INVALID_INPUT", std::string(kChooseFile)}},
      {v.in().string(), kItem, {"INVALID_INPUT", "Escolha um arquivo"}},
      {(v.in() / "falta.txt").string(), kItem, {"IO", "o arquivo ou a pasta não existe"}},
      {ok.string(), "nao-e-uuid", {"INVALID_INPUT", "Identificador inválido"}},
      {ok.string(), uuid(99), {"NOT_FOUND", "Item não encontrado"}},
      {ok.string(), read_only, {"INVALID_INPUT", std::string(kReadOnly)}},
      {ok.string(), trashed, {"INVALID_INPUT", "Restaure o item da lixeira antes de anexar arquivos"}},
      {ok.string(), trashed_read_only, {"INVALID_INPUT", "Restaure o item da lixeira antes de anexar arquivos"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + c.id);
    EXPECT_EQ(failure(v.add(c.path, c.id)), c.expected);
  }
  // Asks for the rows of the whole profile, so a row stored under the wrong item would be found
  // too.
  EXPECT_TRUE(v.store->list_attachment_blobs("p1", std::nullopt).value().empty());
  EXPECT_FALSE(v.w.state.sync_coordinator().sync_requested());

  // Blanks around the name are not part of it.
  auto trimmed = v.add(v.file("\xc2\xa0 nome.txt", "abc"));
  ASSERT_TRUE(trimmed);
  // The name starts with a no-break space (C2 A0 in UTF-8) and a plain space. Trimming that knows
  // only ASCII blanks would stop at the first one and fail here.
  EXPECT_EQ(json::parse(*trimmed).back()["fileName"], "nome.txt");

  // On a locked vault the file is still checked first.
  v.w.state.lock();
  EXPECT_EQ(failure(v.add(v.in() / "falta.txt")).code, "IO");
  EXPECT_EQ(failure(v.add(ok)), (Failure{"LOCKED", "O cofre está bloqueado"}));
}

TEST(AttachmentCommandsLocal, ListMergesServerEntriesAndLocalRows) {
  AttachVault v(false);
  const auto a = uuid(11), b = uuid(12), c = uuid(13), d = uuid(14), e = uuid(15), f = uuid(16), g = uuid(17);
  // The entry for d has no key, so it is listed as not readable. The one for g has an Id and
  // nothing else: it shows the name "arquivo", size 0 and not readable, rather than failing the
  // whole list.
  v.add_item(kItem, json::array({server_entry(a, "a.txt", 1536, "2.k|k|k"), server_entry(b, "b.txt", 10, "2.k|k|k"),
                                 server_entry(c, "c.txt", 10, "2.k|k|k"), server_entry(d, "d.txt", 1024, std::nullopt),
                                 json{{"Id", g}}}));
  // Rows whose attachment the item also lists. The cached copy makes b available offline, yet its
  // size stays the entry's 10, not the row's 2. The pending deletion hides c. The pending upload
  // of d changes nothing: it is shown as synced.
  v.put_blob(b, "cached", "2.k|k|k", {1, 2});
  v.put_blob(c, "pending_delete", "", {});
  v.put_blob(d, "pending_upload", "", {1});
  // Rows that the item does not list. The rejected and local ones follow the entries, with the
  // row's own name and size, and count as readable even with an empty key text. The cached row f
  // is left out, since no entry stands behind it.
  v.put_blob(e, "rejected", "", {1, 2, 3}, kItem, "arquivo grande demais");
  v.put_blob(f, "cached", "", {1});
  v.put_blob(uuid(18), "local", "", {1}, uuid(2));  // another item's row
  v.put_blob(uuid(19), "local", "", {1, 2, 3, 4});
  const json expected = json::parse(
      R"([
    {"id":")" +
      a +
      R"(","fileName":"a.txt","size":1536,"sizeName":"1.50 KB","state":"synced","error":null,"offline":false,"readable":true},
    {"id":")" +
      b +
      R"(","fileName":"b.txt","size":10,"sizeName":"10 Bytes","state":"cached","error":null,"offline":true,"readable":true},
    {"id":")" +
      d +
      R"(","fileName":"d.txt","size":1024,"sizeName":"1.00 KB","state":"synced","error":null,"offline":false,"readable":false},
    {"id":")" +
      g +
      R"(","fileName":"arquivo","size":0,"sizeName":"0 Bytes","state":"synced","error":null,"offline":false,"readable":false},
    {"id":")" +
      e +
      R"(","fileName":"f-000000000015","size":3,"sizeName":"3 Bytes","state":"rejected","error":"arquivo grande demais","offline":true,"readable":true},
    {"id":")" +
      uuid(19) +
      R"(","fileName":"f-000000000019","size":4,"sizeName":"4 Bytes","state":"local","error":null,"offline":true,"readable":true}
  ])");
  EXPECT_EQ(v.list(), expected);

  v.add_item(uuid(3));
  // An item without attachments gives an empty array, not null.
  EXPECT_EQ(v.list(uuid(3)), json::array());
  EXPECT_EQ(failure(v.call(kList, "attachments_list", {{"id", uuid(1).substr(1)}})),
            (Failure{"INVALID_INPUT", "Identificador inválido"}));
  EXPECT_EQ(failure(v.call(kList, "attachments_list", {{"id", uuid(9)}})),
            (Failure{"NOT_FOUND", "Item não encontrado"}));
  v.w.state.lock();
  // The id's form is checked before the session.
  EXPECT_EQ(failure(v.call(kList, "attachments_list", {{"id", uuid(1) + "0"}})),
            (Failure{"INVALID_INPUT", "Identificador inválido"}));
  EXPECT_EQ(failure(v.call(kList, "attachments_list", {{"id", kItem}})).code, "LOCKED");
}

// Every way of opening the key and the sealed buffer, on rows of this computer.
TEST(AttachmentCommandsKeys, CandidateKeysInTheirOrder) {
  AttachVault v(false, true);
  const auto& user = v.session->user_key();
  const auto stranger = *crypto::SymmetricKey::generate();
  // The vault holds no key for organization "o9", so its items can be opened only through the user
  // key.
  const std::string in_org = uuid(2), foreign_org = uuid(3);
  v.add_item(kItem);
  v.add_item(in_org, nullptr, "o1");
  v.add_item(foreign_org, nullptr, "o9");
  // A properly encrypted key text whose content is 32 bytes long. It passes the MAC check under k
  // and fails only on the length of the key inside.
  const auto half_key = [](const crypto::SymmetricKey& k) {
    const std::vector<std::uint8_t> raw(32, 7);
    return crypto::EncString::encrypt(raw, k)->fmt();
  };
  // Well-formed IV and ciphertext without a MAC part, so the refusal comes from the missing MAC
  // and not from bad base64.
  const std::vector<std::uint8_t> iv(16, 1), ct(16, 2);
  const std::string type0 = "0." + crypto::base64_encode(iv) + "|" + crypto::base64_encode(ct);
  struct Case {
    std::string name;
    std::string item;
    const crypto::SymmetricKey* wrapping;  // none: `key_text` as given
    std::string key_text;
    std::optional<std::string> error;  // message of the CRYPTO refusal
  };
  // For an organization item the user key still works when the organization key fails or is not
  // held, but an item without organization does not try organization keys. In "32 bytes, org" the
  // organization key opens the text and finds a wrong length; the expected message is nevertheless
  // the MAC one, which the user key gives.
  const Case cases[] = {
      {"org key", in_org, &v.org_key, "", std::nullopt},
      {"org item, user key", in_org, &user, "", std::nullopt},
      {"org key not held, user key", foreign_org, &user, "", std::nullopt},
      {"no org, user key", kItem, &user, "", std::nullopt},
      {"no org, org key", kItem, &v.org_key, "", "criptografia: MAC inválido (chave errada ou dado adulterado)"},
      {"foreign key", in_org, &stranger, "", "criptografia: MAC inválido (chave errada ou dado adulterado)"},
      {"type 0", kItem, nullptr, type0, "criptografia: MAC ausente"},
      {"32 bytes", kItem, nullptr, half_key(user), "criptografia: tamanho de chave inválido: 32 bytes"},
      {"32 bytes, org", in_org, nullptr, half_key(v.org_key),
       "criptografia: MAC inválido (chave errada ou dado adulterado)"},
      {"placeholder", kItem, nullptr, std::string(kPlaceholder), "criptografia: valor não é um EncString"},
  };
  int n = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = uuid(++n);
    // Cases with a fixed key text still get properly sealed bytes and drop the matching key, so
    // the key text alone causes the refusal.
    auto sealed = seal("segredo " + c.name, c.wrapping ? *c.wrapping : user);
    v.put_blob(id, "local", c.wrapping ? sealed.key_text : c.key_text, sealed.bytes, c.item);
    const auto target = v.out() / ("f" + std::to_string(n));
    auto answer = v.save(id, target, c.item);
    if (c.error) {
      EXPECT_EQ(failure(answer), (Failure{"CRYPTO", *c.error}));
      EXPECT_FALSE(fs::exists(target));
    } else {
      ASSERT_TRUE(answer) << answer.error().dump();
      EXPECT_EQ(read_file(target), "segredo " + c.name);
    }
  }
  // The four cases without an expected error leave one file apiece. A leftover temporary from a
  // refused case would raise the count.
  EXPECT_EQ(names_in(v.out()).size(), 4u);
}

TEST(AttachmentCommandsKeys, DamagedBuffersAndMissingKeys) {
  AttachVault v(false);
  const auto& user = v.session->user_key();
  const auto with_key = uuid(20), keyless = uuid(21);
  auto good = seal("conteúdo", user);
  v.add_item(kItem, json::array({server_entry(with_key, "k.txt", 1, good.key_text),
                                 server_entry(keyless, "s.txt", 1, std::nullopt)}));
  // The first byte names the encryption type, so zero is refused as an unsupported type before any
  // key matters.
  auto first_byte_zero = good.bytes;
  first_byte_zero[0] = 0;
  auto flipped = good.bytes;
  // Changing one bit of the ciphertext must be caught by the MAC, so the message expected below is
  // the MAC one and not a general decryption failure.
  flipped.back() ^= 1;
  struct Case {
    std::string name;
    std::string attachment_id;
    std::string row_key;
    std::vector<std::uint8_t> bytes;
    std::optional<Failure> expected;
  };
  // An empty row key falls back to the key of the item's entry, and only when both are missing is
  // the attachment refused as keyless. The 49-byte case keeps the fixed part and no ciphertext
  // block. The last three identifiers are not listed on the item, so their rows alone lead to
  // them.
  const Case cases[] = {
      {"row without key uses the entry's", with_key, "", good.bytes, std::nullopt},
      {"no key anywhere", keyless, "", good.bytes,
       Failure{"INVALID_INPUT", "Este anexo não tem chave (registro antigo) e não pode ser aberto"}},
      {"49 bytes", uuid(22), good.key_text, std::vector<std::uint8_t>(good.bytes.begin(), good.bytes.begin() + 49),
       Failure{"CRYPTO", "criptografia: falha ao decifrar"}},
      {"first byte 0", uuid(23), good.key_text, first_byte_zero,
       Failure{"CRYPTO", "criptografia: tipo de EncString não suportado: 0"}},
      {"tampered", uuid(24), good.key_text, flipped,
       Failure{"CRYPTO", "criptografia: MAC inválido (chave errada ou dado adulterado)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    v.put_blob(c.attachment_id, "local", c.row_key, c.bytes);
    const auto target = v.out() / c.attachment_id;
    auto answer = v.save(c.attachment_id, target);
    if (c.expected) {
      EXPECT_EQ(failure(answer), *c.expected);
    } else {
      ASSERT_TRUE(answer) << answer.error().dump();
      EXPECT_EQ(read_file(target), "conteúdo");
      // Clears the one good result, so the check after the loop speaks for the refused cases
      // alone.
      fs::remove(target);
    }
  }
  EXPECT_TRUE(names_in(v.out()).empty());
}

TEST(AttachmentCommandsSave, PathAndIdentifierRefusals) {
  AttachVault v(false);
  v.add_item(kItem);
  auto sealed = seal("x", v.session->user_key());
  v.put_blob(uuid(30), "local", sealed.key_text, sealed.bytes);
  // Same key and bytes as the row above, so belonging to another item is the only reason left to
  // refuse it.
  v.put_blob(uuid(31), "local", sealed.key_text, sealed.bytes, uuid(2));  // another item's row
  const auto target = (v.out() / "a.txt").string();
  struct Case {
    std::string id;
    std::string attachment_id;
    std::string path;
    Failure expected;
  };
  // The third case is wrong in path and both identifiers and must report the path. The last one
  // shows that a missing parent folder is an error and is not created.
  const Case cases[] = {
      {kItem, uuid(30), "a.txt", {"INVALID_INPUT", std::string(kChooseFile)}},
      {kItem, uuid(30), "", {"INVALID_INPUT", std::string(kChooseFile)}},
      {"x", "y", "relativo", {"INVALID_INPUT", std::string(kChooseFile)}},
      {kItem, uuid(30).substr(1), target, {"INVALID_INPUT", "Identificador inválido"}},
      {kItem, uuid(30) + "a", target, {"INVALID_INPUT", "Identificador inválido"}},
      {"x", uuid(30), target, {"INVALID_INPUT", "Identificador inválido"}},
      {kItem, uuid(31), target, {"NOT_FOUND", std::string(kNotInItem)}},
      {kItem, uuid(30), (v.out() / "falta" / "a.txt").string(), {"IO", "o arquivo ou a pasta não existe"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + c.attachment_id);
    EXPECT_EQ(
        failure(v.call(kSave, "attachment_save", {{"id", c.id}, {"attachmentId", c.attachment_id}, {"path", c.path}})),
        c.expected);
  }
  // Upper-case hexadecimal is an identifier too (no row has it).
  std::string upper = uuid(30);
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The form check lets it through, but the lookup compares letters as written, so the row stored
  // in lower case is not found.
  EXPECT_EQ(failure(v.save(upper, target)), (Failure{"NOT_FOUND", std::string(kNotInItem)}));
  EXPECT_TRUE(names_in(v.out()).empty());
  v.w.state.lock();
  // The order while locked is path, then identifiers, then session: a badly formed call gets its
  // own message, and LOCKED appears only once the arguments are right.
  EXPECT_EQ(failure(v.save(uuid(30), "rel")), (Failure{"INVALID_INPUT", std::string(kChooseFile)}));
  EXPECT_EQ(failure(v.save("zz", target)), (Failure{"INVALID_INPUT", "Identificador inválido"}));
  EXPECT_EQ(failure(v.save(uuid(30), target)).code, "LOCKED");
}

// A write that fails after the plain bytes exist leaves no part of them on
// disk, and an earlier file at the path stays as it was.
TEST(AttachmentCommandsSave, FailedWriteLeavesNoPlainFileBehind) {
  AttachVault v(false);
  v.add_item(kItem);
  auto sealed = seal("texto claro", v.session->user_key());
  v.put_blob(uuid(40), "local", sealed.key_text, sealed.bytes);
  // The target is a folder with something in it: the rename onto it fails.
  const auto folder = v.out() / "pasta";
  fs::create_directories(folder / "dentro");
  EXPECT_EQ(failure(v.save(uuid(40), folder)).code, "IO");
  // Both listings matter: the first shows that no temporary stayed beside the target, the second
  // that the folder at the target was not emptied.
  EXPECT_EQ(names_in(v.out()), std::vector<std::string>{"pasta"});
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"dentro"});

  // A damaged buffer: the old file is kept whole, no temporary is left.
  const auto target = v.out() / "velho.txt";
  std::ofstream(target) << "antigo";
  auto damaged = sealed.bytes;
  // The 11 plain bytes seal to 65, so index 60 falls in the single ciphertext block, bytes 49 to
  // 64, and the MAC check fails.
  damaged[60] ^= 1;
  v.put_blob(uuid(41), "local", sealed.key_text, damaged);
  EXPECT_EQ(failure(v.save(uuid(41), target)).code, "CRYPTO");
  EXPECT_EQ(read_file(target), "antigo");
  // The folder from the first half and the kept old file, nothing more.
  EXPECT_EQ(names_in(v.out()).size(), 2u);
}

TEST(AttachmentCommandsDelete, LocalVaultRefusals) {
  AttachVault v(false);
  const auto listed = uuid(50);
  v.add_item(kItem, json::array({server_entry(listed, "s.txt", 3, "2.k|k|k")}));
  v.add_item(uuid(2), nullptr, std::nullopt, false);
  v.put_blob(uuid(51), "local", "", {1}, uuid(2));
  // Listed but without a row here: nothing to delete on a vault that does not sync.
  EXPECT_EQ(failure(v.remove(listed)), (Failure{"NOT_FOUND", "item não encontrado"}));
  // The row exists, so this refusal comes from the item being read-only, and the next check makes
  // sure the row was not removed first.
  EXPECT_EQ(failure(v.remove(uuid(51), uuid(2))), (Failure{"INVALID_INPUT", std::string(kReadOnly)}));
  EXPECT_TRUE(v.blob(uuid(51)));
  EXPECT_FALSE(v.w.state.sync_coordinator().sync_requested());
  v.w.state.lock();
  EXPECT_EQ(failure(v.remove("nao")), (Failure{"INVALID_INPUT", "Identificador inválido"}));
  EXPECT_EQ(failure(v.remove(listed)).code, "LOCKED");
}

// --- an account vault ---------------------------------------------------------

TEST(AttachmentCommandsAccount, DownloadKeepsACopyAndIsNotRepeated) {
  AttachVault v(true);
  const auto id = uuid(60);
  auto sealed = seal("do servidor", v.session->user_key());
  // The entry claims 999 bytes on purpose; the body really has 65. The stored copy must record the
  // received length, as checked below.
  v.add_item(kItem, json::array({server_entry(id, "s.txt", 999, sealed.key_text)}));
  v.server->on("GET", download_path(id),
               Reply::text(200, std::string(sealed.bytes.begin(), sealed.bytes.end()), "application/octet-stream"));
  const auto target = v.out() / "s.txt";
  ASSERT_EQ(v.save(id, target), CommandAnswer("null"));
  EXPECT_EQ(read_file(target), "do servidor");
  const auto requests = v.server->requests_to("GET", download_path(id));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer token-valido");
  EXPECT_EQ(requests[0].header("X-Tenant-Slug"), "acme");
  // The copy keeps the bytes sealed, with the key text as the server gave it; plain content goes
  // only to the path the user chose.
  const auto copy = v.blob(id);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->first.sync_state, "cached");
  EXPECT_EQ(copy->first.file_name, "s.txt");
  EXPECT_EQ(copy->first.attachment_key, sealed.key_text);
  EXPECT_EQ(copy->first.size, static_cast<std::int64_t>(sealed.bytes.size()));
  EXPECT_EQ(copy->second, sealed.bytes);
  EXPECT_EQ(v.list()[0]["state"], "cached");
  // Saving never asks for a sync.
  EXPECT_FALSE(v.w.state.sync_coordinator().sync_requested());

  // Another target path, so the content has to be written again, but the request count stays at
  // one because the cached row supplies the bytes.
  ASSERT_EQ(v.save(id, v.out() / "de-novo.txt"), CommandAnswer("null"));
  EXPECT_EQ(v.server->requests_to("GET", download_path(id)).size(), 1u);

  // Not listed and not here: no request at all.
  const auto before = v.server->request_count();
  EXPECT_EQ(failure(v.save(uuid(61), target)), (Failure{"NOT_FOUND", std::string(kNotInItem)}));
  EXPECT_EQ(v.server->request_count(), before);
}

TEST(AttachmentCommandsAccount, ServerRefusalsLeaveNothingOnDisk) {
  AttachVault v(true);
  const auto id = uuid(70);
  auto sealed = seal("conteúdo", v.session->user_key());
  v.add_item(kItem, json::array({server_entry(id, "s.txt", 9, sealed.key_text)}));
  // Writes the whole response by hand, so the announced length can disagree with the body. That
  // reaches the limit check without sending 100 MiB.
  const auto announcing = [](std::size_t length, std::string body) {
    Reply r;
    r.raw = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + body;
    return r;
  };
  struct Case {
    std::string name;
    Reply reply;
    Failure expected;
  };
  // The limit is inclusive: 104'857'600 passes and one more byte is refused. In the last case the
  // first 10 of 65 bytes count as a complete download, so the failure comes from decryption and
  // not from the network.
  const Case cases[] = {
      {"401", Reply::empty(401), {"SESSION_EXPIRED", "sessão expirada — entre novamente"}},
      {"403",
       Reply::json(403, {{"message", "Insufficient permissions"}}),
       {"API", "Seu papel no workspace não permite alterar anexos"}},
      {"404",
       Reply::empty(404),
       {"API", "Anexo indisponível: só quem criou o item gerencia os anexos dele (ou o item foi excluído)"}},
      {"410", Reply::empty(410), {"API", "Este anexo é de um registro antigo e não está mais no armazenamento"}},
      {"announces one byte over 100 MiB", announcing(104'857'601, "zz"), {"API", std::string(kTooLarge)}},
      // Exactly 100 MiB announced passes the limit; the cut body then fails.
      {"announces exactly 100 MiB", announcing(104'857'600, "zz"), {"NETWORK", ""}},
      // Bytes past the announced length are not part of the attachment.
      {"sends more than announced",
       announcing(10, std::string(sealed.bytes.begin(), sealed.bytes.end())),
       {"CRYPTO", "criptografia: falha ao decifrar"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    v.server->once("GET", download_path(id), c.reply);
    auto got = failure(v.save(id, v.out() / "s.txt"));
    EXPECT_EQ(got.code, c.expected.code);
    // An empty expected message means that only the code is compared, as in the NETWORK case.
    if (!c.expected.message.empty()) {
      EXPECT_EQ(got.message, c.expected.message);
    }
    EXPECT_TRUE(names_in(v.out()).empty());
    // Only a complete download is kept.
    if (c.expected.code != "CRYPTO") {
      EXPECT_FALSE(v.blob(id));
    }
    (void)v.store->delete_attachment_blob("p1", id);
  }
}

TEST(AttachmentCommandsAccount, ReceivedBytesOverTheLimitAreRefused) {
  AttachVault v(true);
  const auto id = uuid(75);
  v.add_item(kItem, json::array({server_entry(id, "g.bin", 1, "2.k|k|k")}));
  Reply over = Reply::text(200, std::string(104'857'601, 'z'), "application/octet-stream");
  // A chunked body announces no length, so the limit has to be enforced on the bytes as they
  // arrive. The body is one byte over, and the unusable key of the entry plays no part because the
  // refusal comes first.
  over.chunked = true;
  v.server->once("GET", download_path(id), std::move(over));
  EXPECT_EQ(failure(v.save(id, v.out() / "g.bin")), (Failure{"API", std::string(kTooLarge)}));
  EXPECT_FALSE(v.blob(id));
  EXPECT_TRUE(names_in(v.out()).empty());
}

TEST(AttachmentCommandsAccount, UnopenableNameOrKeyIsNeverSaved) {
  AttachVault v(true);
  const auto named = uuid(80), keyed = uuid(81);
  auto sealed = seal("x", v.session->user_key());
  // The two attachments fail at different points. The bad name is refused before any request, as
  // the empty request list shows. The bad key has a good body ready on the server, so its CRYPTO
  // refusal can come only from the key text.
  v.add_item(kItem, json::array({server_entry(named, std::string(kPlaceholder), 1, sealed.key_text),
                                 server_entry(keyed, "k.txt", 1, std::string(kPlaceholder))}));
  v.server->on("GET", download_path(keyed),
               Reply::text(200, std::string(sealed.bytes.begin(), sealed.bytes.end()), "application/octet-stream"));
  EXPECT_EQ(failure(v.save(named, v.out() / "a")),
            (Failure{"INVALID_INPUT", "Este anexo tem um nome que não abre neste computador e não pode ser salvo"}));
  EXPECT_TRUE(v.server->requests_to("GET", download_path(named)).empty());
  EXPECT_FALSE(v.blob(named));
  EXPECT_EQ(failure(v.save(keyed, v.out() / "b")), (Failure{"CRYPTO", "criptografia: valor não é um EncString"}));
  EXPECT_TRUE(names_in(v.out()).empty());
}

TEST(AttachmentCommandsAccount, AddWaitsForUploadWhenTheSyncFails) {
  AttachVault v(true);
  v.add_item(kItem);
  // No connection to the server while uploading.
  v.server->on("POST", "/api/ciphers/" + kItem + "/attachment/presign", Reply::dropped());
  // Must exist before the add, because the message is logged while the command runs.
  tessary::test::LogCapture log(kLogTarget);
  auto added = v.add(v.file("n.txt", "abc"));
  ASSERT_TRUE(added) << added.error().dump();
  const auto list = json::parse(*added);
  ASSERT_EQ(list.size(), 1u);
  // The add succeeds although the upload failed: the attachment is stored here first and keeps
  // waiting for a later sync.
  EXPECT_EQ(list[0]["state"], "pending_upload");
  // The sync ran (against a server that answers nothing useful) and cleared the request.
  EXPECT_GT(v.server->request_count(), 0u);
  EXPECT_FALSE(v.w.state.sync_coordinator().sync_requested());
  EXPECT_NE(log.text().find("anexo aguardando o próximo sync: "), std::string::npos) << log.text();
}

TEST(AttachmentCommandsAccount, DeleteDependsOnWhatTheServerHolds) {
  AttachVault v(true);
  const auto listed = uuid(90), waiting = uuid(91), only_listed = uuid(92);
  v.add_item(kItem, json::array({server_entry(listed, "s.txt", 3, "2.k|k|k"),
                                 server_entry(only_listed, "o.txt", 3, std::nullopt)}));
  // One row the server also holds and one it has not received. That difference decides whether a
  // deletion leaves a record to send or simply removes the row. The key texts need not be valid,
  // since deleting does not open the content.
  v.put_blob(listed, "cached", "2.k|k|k", {1, 2, 3});
  v.put_blob(waiting, "pending_upload", "2.w|w|w", {4, 5, 6});
  tessary::test::LogCapture log(kLogTarget);

  auto first = v.remove(listed);
  ASSERT_TRUE(first) << first.error().dump();
  const auto record = v.blob(listed);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->first.sync_state, "pending_delete");
  // The record keeps the name but drops the bytes: what remains is the order to delete, not a copy
  // of the content.
  EXPECT_EQ(record->first.file_name, "s.txt");
  EXPECT_EQ(record->first.size, 0);
  EXPECT_TRUE(record->second.empty());
  EXPECT_NE(log.text().find("anexo aguardando o próximo sync: "), std::string::npos);
  for (const auto& view : json::parse(*first)) EXPECT_NE(view["id"], listed);
  // Until the server's state is pulled, a second deletion writes the record again.
  ASSERT_TRUE(v.remove(listed));

  // A listed attachment without any row here still gets its deletion record.
  ASSERT_TRUE(v.remove(only_listed));
  // Made from the item's entry, which has no key, so the key text of the record is empty.
  EXPECT_EQ(v.blob(only_listed)->first.sync_state, "pending_delete");
  EXPECT_EQ(v.blob(only_listed)->first.attachment_key, "");

  // Waiting for its upload: gone at once, nothing sent for it.
  auto second = v.remove(waiting);
  ASSERT_TRUE(second);
  EXPECT_FALSE(v.blob(waiting));
  // The two listed attachments are hidden by their deletion records and the third is gone, so
  // nothing is left to show.
  EXPECT_EQ(*second, "[]");
  for (const auto& r : v.server->requests()) EXPECT_EQ(r.path.find(waiting), std::string::npos) << r.path;
  // Unlike the listed attachment, which could be deleted twice, this one left no record and no
  // entry, so a second deletion finds nothing.
  EXPECT_EQ(failure(v.remove(waiting)), (Failure{"NOT_FOUND", "item não encontrado"}));
}

TEST(AttachmentHelpers, ChangeOnALockedVaultStartsNoSync) {
  AttachVault v(true);
  v.w.state.lock();
  // Without a session no sync can run, but the request stays set, so the change is not forgotten.
  commands::after_attachment_change(v.w.state);
  EXPECT_TRUE(v.w.state.sync_coordinator().sync_requested());
  EXPECT_EQ(v.server->request_count(), 0u);
}

}  // namespace
}  // namespace tessary::app::attachment_commands_test
