#include "app/platform/protected_data.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "app/platform/protect_key.h"
#include "tests/support/temp_dir.h"

namespace tessary::app::platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kMachine = "0f3c5a8e9b2d4c6e8a1b3d5f7a9c0e2b";
constexpr std::string_view kOpenFailure =
    "proteção dos dados do usuário falhou ao decifrar: os dados não abrem com a chave deste usuário neste computador "
    "(outro usuário, outra "
    "máquina ou dados alterados)";

Bytes bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

Bytes read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// An in-memory key store whose answers a test can script.
class FakeSource final : public ProtectKeySource {
 public:
  std::optional<ProtectKey> key;
  std::optional<std::string> find_error, create_error;
  int creates = 0;

  std::expected<std::optional<ProtectKey>, std::string> find() override {
    if (find_error) return std::unexpected(*find_error);
    if (!key) return std::optional<ProtectKey>{};
    return std::optional<ProtectKey>(key->clone());
  }
  std::expected<ProtectKey, std::string> create() override {
    if (create_error) return std::unexpected(*create_error);
    ++creates;
    key.emplace();
    key->data()[0] = 0x5a;
    return key->clone();
  }
};

// Every test seals under its own key file and a fixed machine id, and
// leaves the process-wide seams as it found them.
class ProtectedData : public testing::Test {
 protected:
  void SetUp() override {
    use_key_file(key_file());
    set_protect_machine_id(std::string(kMachine));
  }
  void TearDown() override {
    set_protect_key_source(nullptr);
    set_protect_machine_id(std::nullopt);
  }
  void use_key_file(const fs::path& file) { set_protect_key_source(key_file_source(file)); }
  fs::path key_file() const { return dir_.path() / "dados" / "chave-protecao.bin"; }
  const fs::path& dir() const { return dir_.path(); }

 private:
  test::TempDir dir_;
};

TEST_F(ProtectedData, SealsAndOpensEveryLength) {
  for (std::size_t n : {0u, 1u, 31u, 32u, 1000u}) {
    Bytes data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    auto blob = protect_for_user(data);
    ASSERT_TRUE(blob) << blob.error();
    EXPECT_EQ(blob->size(), 29 + n);
    EXPECT_EQ((*blob)[0], 1);
    auto opened = unprotect_for_user(*blob);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_TRUE(opened->equals(data)) << n;
  }
  // A fresh nonce each time: equal data never gives equal blobs.
  EXPECT_NE(*protect_for_user(bytes_of("igual")), *protect_for_user(bytes_of("igual")));
}

TEST_F(ProtectedData, KeyFileIsOwnerOnlyAndLoadedOnce) {
  ASSERT_FALSE(fs::exists(key_file()));
  auto blob = protect_for_user(bytes_of("endereço"));
  ASSERT_TRUE(blob) << blob.error();
  ASSERT_TRUE(fs::exists(key_file()));
  EXPECT_EQ(fs::file_size(key_file()), 32u);
  EXPECT_EQ(mode_of(key_file()), 0600u);
  EXPECT_EQ(mode_of(key_file().parent_path()), 0700u);
  EXPECT_EQ(std::distance(fs::directory_iterator(key_file().parent_path()), fs::directory_iterator()), 1)
      << "no temporary file left behind";

  // The process keeps the key it loaded.
  fs::remove(key_file());
  EXPECT_TRUE(unprotect_for_user(*blob));
}

TEST_F(ProtectedData, ReadsTheStoredKeyBackInANewProcess) {
  auto blob = protect_for_user(bytes_of("segredo"));
  ASSERT_TRUE(blob);
  use_key_file(key_file());  // forgets the loaded key, as a restart does
  auto opened = unprotect_for_user(*blob);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->view(), "segredo");
}

TEST_F(ProtectedData, OpeningNeverMakesAKey) {
  auto opened = unprotect_for_user(Bytes(40, 1));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(),
            "proteção dos dados do usuário falhou ao decifrar: nenhuma chave de proteção deste usuário foi encontrada");
  EXPECT_FALSE(fs::exists(key_file()));
}

// Another user's key (another key file) or another computer (another
// machine id): the blob does not open, and says so in the unprotect text.
TEST_F(ProtectedData, OpensOnlyForThisUserOnThisMachine) {
  auto blob = protect_for_user(bytes_of("postgresql://ana:senha@srv/cofre"));
  ASSERT_TRUE(blob);

  use_key_file(dir() / "outro-usuario" / "chave.bin");
  ASSERT_TRUE(protect_for_user(bytes_of("x")));  // that user has a key of their own
  auto other_user = unprotect_for_user(*blob);
  ASSERT_FALSE(other_user);
  EXPECT_EQ(other_user.error(), kOpenFailure);

  use_key_file(key_file());
  set_protect_machine_id("ffffffffffffffffffffffffffffffff");
  auto other_machine = unprotect_for_user(*blob);
  ASSERT_FALSE(other_machine);
  EXPECT_EQ(other_machine.error(), kOpenFailure);

  set_protect_machine_id(std::string(kMachine));
  EXPECT_TRUE(unprotect_for_user(*blob));
}

TEST_F(ProtectedData, ReadsThisComputersMachineId) {
  if (!fs::exists("/etc/machine-id") && !fs::exists("/var/lib/dbus/machine-id")) GTEST_SKIP() << "no machine id here";
  set_protect_machine_id(std::nullopt);
  auto blob = protect_for_user(bytes_of("dado"));
  ASSERT_TRUE(blob) << blob.error();
  EXPECT_TRUE(unprotect_for_user(*blob));
  set_protect_machine_id(std::string(kMachine));
  EXPECT_FALSE(unprotect_for_user(*blob));
}

// A damaged, shortened or foreign blob fails closed with the cause named.
TEST_F(ProtectedData, RefusesDamagedBlobs) {
  ProtectKey key;
  key.data()[3] = 9;
  const SealInputs inputs{key.span(), kMachine, kAppEntropyLabel};
  auto sealed = seal_blob(inputs, bytes_of("uma frase de teste"));
  ASSERT_TRUE(sealed);
  const std::string kWrong =
      "os dados não abrem com a chave deste usuário neste computador (outro usuário, outra máquina ou dados alterados)";

  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    std::string reason;
  };
  const Case cases[] = {
      {"nonce", [](Bytes& b) { b[1] ^= 1; }, kWrong},
      {"ciphertext", [](Bytes& b) { b[14] ^= 0x80; }, kWrong},
      {"tag", [](Bytes& b) { b.back() ^= 1; }, kWrong},
      {"cut by one", [](Bytes& b) { b.pop_back(); }, kWrong},
      {"version", [](Bytes& b) { b[0] = 2; }, "versão de proteção desconhecida: 2"},
      {"too short", [](Bytes& b) { b.resize(28); }, "dados protegidos curtos demais (28 bytes, mínimo 29)"},
      {"empty", [](Bytes& b) { b.clear(); }, "dados protegidos curtos demais (0 bytes, mínimo 29)"},
  };
  for (const auto& c : cases) {
    Bytes blob = *sealed;
    c.damage(blob);
    auto opened = open_blob(inputs, blob);
    ASSERT_FALSE(opened) << c.name;
    EXPECT_EQ(opened.error(), c.reason) << c.name;
  }

  auto other_label = open_blob({key.span(), kMachine, "Tessary-Desktop-Protect-2"}, *sealed);
  ASSERT_FALSE(other_label);
  EXPECT_EQ(other_label.error(), kWrong);
  EXPECT_TRUE(open_blob(inputs, *sealed));
}

TEST_F(ProtectedData, FailedRandomSourceSealsNothing) {
  struct FailingRandom final : crypto::RandomSource {
    std::expected<void, crypto::CryptoError> fill(std::span<std::uint8_t>) override {
      return std::unexpected(crypto::CryptoError::internal("sem entropia"));
    }
  } failing;
  ProtectKey key;
  auto sealed = seal_blob({key.span(), kMachine, kAppEntropyLabel}, bytes_of("x"), failing);
  ASSERT_FALSE(sealed);
  EXPECT_TRUE(sealed.error().starts_with("gerador aleatório do sistema falhou: ")) << sealed.error();
}

// A key file that others could read or that is not ours is refused, and
// never overwritten: that would orphan what it sealed.
TEST_F(ProtectedData, RefusesUnsafeOrDamagedKeyFiles) {
  ASSERT_TRUE(protect_for_user(bytes_of("x")));
  const Bytes original = read_file(key_file());
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::string reason_start;
  };
  const fs::path file = key_file();
  const Case cases[] = {
      {"readable by the group", [&] { fs::permissions(file, fs::perms::group_read, fs::perm_options::add); },
       "o arquivo de chave pode ser lido por outros usuários (permissões 640)"},
      {"wrong size",
       [&] {
         Bytes longer = original;
         longer.push_back(0);
         write_file(file, longer);
       },
       "o arquivo de chave tem tamanho inválido (33 bytes)"},
      {"symbolic link",
       [&] {
         write_file(dir() / "alvo", original);
         fs::permissions(dir() / "alvo", fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
         fs::remove(file);
         fs::create_symlink(dir() / "alvo", file);
       },
       "não foi possível abrir o arquivo de chave"},
  };
  for (const auto& c : cases) {
    fs::remove(file);
    write_file(file, original);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    c.spoil();
    use_key_file(file);
    auto sealed = protect_for_user(bytes_of("y"));
    ASSERT_FALSE(sealed) << c.name;
    EXPECT_TRUE(sealed.error().starts_with("proteção dos dados do usuário falhou ao cifrar: " + c.reason_start))
        << sealed.error();
    EXPECT_TRUE(fs::is_symlink(file) || fs::exists(file)) << c.name;
  }
}

TEST_F(ProtectedData, ManyThreadsShareOneKey) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      const Bytes data(static_cast<std::size_t>(t + 1), static_cast<std::uint8_t>(t));
      for (int i = 0; i < 20; ++i) {
        auto blob = protect_for_user(data);
        auto opened = blob ? unprotect_for_user(*blob) : std::unexpected(blob.error());
        if (!opened || !opened->equals(data)) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(key_file().parent_path()), fs::directory_iterator()), 1);
}

// The program's order: the Secret Service first, then the key file; a new
// key goes to the service unless it cannot store one.
TEST_F(ProtectedData, CombinedSourcePrefersTheServiceAndFallsBackToTheFile) {
  auto service = std::make_unique<FakeSource>();
  FakeSource* fake = service.get();
  auto combined = combined_key_source(std::move(service), key_file());

  auto made = combined->create();
  ASSERT_TRUE(made);
  EXPECT_EQ(fake->creates, 1);
  EXPECT_FALSE(fs::exists(key_file()));
  EXPECT_EQ((*combined->find())->data()[0], 0x5a);

  // A key the file already holds is used while the service has none.
  auto file_key = key_file_source(key_file())->create();
  ASSERT_TRUE(file_key);
  fake->key.reset();
  auto found = combined->find();
  ASSERT_TRUE(found && *found);
  EXPECT_TRUE(**found == *file_key);

  // A locked service is an error, not a reason to use or make another key.
  fake->find_error = "o chaveiro do usuário está bloqueado; desbloqueie-o e tente de novo";
  EXPECT_EQ(combined->find().error(), *fake->find_error);

  // A service that cannot store hands creation to the file.
  fs::remove(key_file());
  fake->find_error.reset();
  fake->create_error = "a coleção padrão do chaveiro está bloqueada";
  auto fallback = combined->create();
  ASSERT_TRUE(fallback);
  EXPECT_TRUE(fs::exists(key_file()));
}

TEST_F(ProtectedData, NoServiceWithoutASessionBus) {
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_EQ(secret_service_source(), nullptr);
  const std::string dead = "unix:path=" + (dir() / "nenhum-barramento").string();
  ::setenv("DBUS_SESSION_BUS_ADDRESS", dead.c_str(), 1);
  EXPECT_EQ(secret_service_source(), nullptr);
}

// ---- the icon cache's key file ----

class LocalKeyFile : public ProtectedData {
 protected:
  fs::path icons() const { return dir() / "dados" / "icones"; }
  void touch(const std::string& name) const { write_file(icons() / name, bytes_of("x")); }
};

TEST_F(LocalKeyFile, CreatesTheFolderAndKeepsTheKey) {
  auto key = load_local_key_file(icons());
  ASSERT_TRUE(key);
  EXPECT_EQ(key->size(), 32u);
  ASSERT_TRUE(fs::exists(icons() / "chave.bin"));
  auto opened = unprotect_for_user(read_file(icons() / "chave.bin"));
  ASSERT_TRUE(opened);
  EXPECT_TRUE(*opened == *key);

  auto again = load_local_key_file(icons());
  ASSERT_TRUE(again);
  EXPECT_TRUE(*again == *key);
}

TEST_F(LocalKeyFile, ReplacesAnUnusableKeyAndEmptiesTheCache) {
  struct Case {
    const char* name;
    std::function<Bytes()> contents;
  };
  const Case cases[] = {
      {"31 bytes sealed", [] { return *protect_for_user(Bytes(31, 7)); }},
      {"33 bytes sealed", [] { return *protect_for_user(Bytes(33, 7)); }},
      {"another user's blob",
       [] {
         ProtectKey other;
         other.data()[0] = 1;
         return *seal_blob({other.span(), kMachine, kAppEntropyLabel}, Bytes(32, 7));
       }},
      {"not a blob", [] { return bytes_of("lixo"); }},
  };
  for (const auto& c : cases) {
    fs::remove_all(icons());
    fs::create_directories(icons() / "pasta.txt");
    write_file(icons() / "chave.bin", c.contents());
    for (const char* name : {"a.txt", "b..txt", "c.TXT", "d.txt.bak", "txt", ".txt", "e.Txt"}) touch(name);

    auto key = load_local_key_file(icons());
    ASSERT_TRUE(key) << c.name;
    EXPECT_FALSE(key->equals(Bytes(32, 7))) << c.name;
    auto stored = unprotect_for_user(read_file(icons() / "chave.bin"));
    ASSERT_TRUE(stored) << c.name;
    EXPECT_TRUE(*stored == *key) << c.name;

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(icons())) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"chave.bin", "pasta.txt", "c.TXT", "d.txt.bak", "txt", ".txt", "e.Txt"}))
        << c.name;
  }
}

TEST_F(LocalKeyFile, GivesNothingWhenTheKeyCannotBeKept) {
  // Sealing fails: nothing is created.
  auto failing = std::make_shared<FakeSource>();
  failing->find_error = "chaveiro indisponível";
  set_protect_key_source(failing);
  EXPECT_FALSE(load_local_key_file(icons()));
  EXPECT_FALSE(fs::exists(icons()));

  // Storing fails (the file's place is taken by a folder).
  use_key_file(key_file());
  fs::create_directories(icons() / "chave.bin");
  EXPECT_FALSE(load_local_key_file(icons()));

  // The folder cannot be made (a file stands where it should be).
  write_file(dir() / "arquivo", bytes_of("x"));
  EXPECT_FALSE(load_local_key_file(dir() / "arquivo" / "icones"));
}

// ---- the desktop's Secret Service ----
// Needs a running keyring: ctest runs these through scripts/with-keyring.sh
// (a private session bus and a headless gnome-keyring-daemon), which sets
// TESSARY_REQUIRE_KEYRING so that a keyring that failed to start fails them.

class SecretServiceKey : public ProtectedData {
 protected:
  void SetUp() override {
    ProtectedData::SetUp();
    service_ = secret_service_source();
    if (service_) return;
    if (std::getenv("TESSARY_REQUIRE_KEYRING") != nullptr) FAIL() << "the keyring under with-keyring.sh did not answer";
    GTEST_SKIP() << "no Secret Service on the session bus; scripts/with-keyring.sh runs these tests";
  }
  std::unique_ptr<ProtectKeySource> service_;
};

TEST_F(SecretServiceKey, KeepsTheKeyInTheKeyring) {
  auto existing = service_->find();
  ASSERT_TRUE(existing) << existing.error();
  if (!*existing) {
    auto made = service_->create();
    ASSERT_TRUE(made) << made.error();
    *existing = std::move(*made);
  }
  const ProtectKey& key = **existing;

  // Another connection (another process, in effect) finds the same key.
  auto again = secret_service_source()->find();
  ASSERT_TRUE(again && *again) << (again ? "none stored" : again.error());
  EXPECT_TRUE(**again == key);
}

// The program's own source on a desktop with a keyring: the key lives there
// and no key file is written.
TEST_F(SecretServiceKey, SystemSourceSealsWithTheKeyringsKey) {
  const auto data_base = dir() / "xdg-data";
  ::setenv("XDG_DATA_HOME", data_base.c_str(), 1);
  set_protect_key_source(system_key_source());
  auto blob = protect_for_user(bytes_of("postgresql://ana:senha@srv/cofre"));
  ASSERT_TRUE(blob) << blob.error();
  EXPECT_FALSE(fs::exists(data_base / "app.tessary.desktop" / "chave-protecao.bin"));

  set_protect_key_source(system_key_source());  // as after a restart
  auto opened = unprotect_for_user(*blob);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->view(), "postgresql://ana:senha@srv/cofre");

  auto stored = service_->find();
  ASSERT_TRUE(stored && *stored);
  EXPECT_TRUE(open_blob({(*stored)->span(), kMachine, kAppEntropyLabel}, *blob));
}

// A locked keyring is reported at once: no prompt, no wait, and no second
// key that would orphan what the first one sealed. (Last of the suite: the
// collection stays locked for the rest of the process.)
TEST_F(SecretServiceKey, LockedKeyringIsAnErrorNotAPrompt) {
  auto existing = service_->find();
  ASSERT_TRUE(existing);
  if (!*existing) {
    ASSERT_TRUE(service_->create());
  }
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr);
  SecretCollection* login =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(login, nullptr);
  GList* objects = g_list_append(nullptr, login);
  const gint locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
  g_list_free(objects);
  g_object_unref(login);
  g_object_unref(service);
  ASSERT_EQ(locked, 1) << (error ? error->message : "");

  auto found = secret_service_source()->find();
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "o chaveiro do usuário está bloqueado; desbloqueie-o e tente de novo");
  auto made = secret_service_source()->create();
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "a coleção padrão do chaveiro está bloqueada");

  set_protect_key_source(combined_key_source(secret_service_source(), key_file()));
  auto sealed = protect_for_user(bytes_of("x"));
  ASSERT_FALSE(sealed);
  EXPECT_EQ(sealed.error(),
            "proteção dos dados do usuário falhou ao cifrar: o chaveiro do usuário está bloqueado; desbloqueie-o e "
            "tente de novo");
  EXPECT_FALSE(fs::exists(key_file()));
}

}  // namespace
}  // namespace tessary::app::platform
