/*
 * Checks the stored form of the storage setting: a PostgreSQL address is kept sealed and
 * Base64-coded in protected_url beside a display form without the password, while an SQLite path
 * is kept plain. postgres_storage_config seals, reveal_protected_url undoes it and ends with a
 * UTF-8 check, and storage_summary reads the display alone. The fixture puts a key file in a
 * temporary directory and fixes the machine id; sealing and revealing must see the same two for an
 * address to open. One test also goes through start-up, where a wrong display is replaced in
 * config.json.
 */
#include "app/config/storage_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "app/platform/protect_key.h"
#include "app/platform/protected_data.h"
#include "app/tests/app_state_fixture.h"
#include "crypto/base64.h"
#include "crypto/kdf_primitives.h"
#include "store/pg_address.h"
#include "tests/support/temp_dir.h"

namespace tessary::app {
namespace {

// The password itself holds an "@" and a ":", so the host begins after the second "@"; the display
// form expected below is right only if the address is split there.
constexpr std::string_view kUrl = "postgresql://ana:s3nh@:f0rte@srv.lan:5432/cofre?sslmode=verify-full";

class StorageConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::set_protect_key_source(platform::key_file_source(dir_.path() / "chave-protecao.bin"));
    platform::set_protect_machine_id("0f3c5a8e9b2d4c6e8a1b3d5f7a9c0e2b");
  }
  // The key source and the machine id are set through free functions, outside the fixture object,
  // so they are put back here; otherwise a later test would inherit them.
  void TearDown() override {
    platform::set_protect_key_source(nullptr);
    platform::set_protect_machine_id(std::nullopt);
  }
  // A postgres record whose protectedUrl is the sealed form of `bytes`.
  static StorageConfig sealed_bytes(std::span<const std::uint8_t> bytes) {
    auto blob = platform::protect_for_user(bytes);
    EXPECT_TRUE(blob);
    return PostgresStorage{crypto::base64_encode(*blob), "srv"};
  }
  // Success gives "(revealed)" rather than an empty string, so an address that opens when it
  // should not is plain to see in the failed comparison.
  static std::string reveal_error(std::string protected_url) {
    auto location = reveal_protected_url(PostgresStorage{std::move(protected_url), "srv"});
    return location ? "(revealed)" : location.error();
  }

  tessary::test::TempDir dir_;
};

TEST_F(StorageConfigTest, SealedAddressComesBackExactly) {
  auto config = postgres_storage_config(kUrl);
  ASSERT_TRUE(config) << config.error();
  const auto& postgres = std::get<PostgresStorage>(*config);
  EXPECT_EQ(postgres.display, "ana@srv.lan:5432/cofre");
  EXPECT_EQ(postgres.protected_url.find("s3nh"), std::string::npos);
  EXPECT_TRUE(crypto::base64_decode_canonical(postgres.protected_url));

  auto location = reveal_protected_url(*config);
  ASSERT_TRUE(location) << location.error();
  ASSERT_TRUE(std::holds_alternative<store::PostgresLocation>(*location));
  EXPECT_EQ(std::get<store::PostgresLocation>(*location).url, kUrl);
}

TEST_F(StorageConfigTest, SealingFailureCarriesItsText) {
  struct Refusing final : platform::ProtectKeySource {
    std::expected<std::optional<platform::ProtectKey>, std::string> find() override {
      return std::unexpected(std::string("o chaveiro do usuário está bloqueado"));
    }
    // The dash would show up in the message if this error were the one reported; the expected text
    // ends with find()'s own, so a failed look-up must not pass for a missing key that can be
    // made.
    std::expected<platform::ProtectKey, std::string> create() override { return std::unexpected(std::string("-")); }
  };
  platform::set_protect_key_source(std::make_shared<Refusing>());
  auto config = postgres_storage_config(kUrl);
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error(), "proteção dos dados do usuário falhou ao cifrar: o chaveiro do usuário está bloqueado");
}

// An earlier build kept the whole query in the display form, password
// included, whenever an "@" followed it; start-up makes it anew from the
// sealed address and rewrites config.json, whether the server opens or not.
TEST_F(StorageConfigTest, ALeakedDisplayIsRewrittenFromTheSealedAddressAtStartUp) {
  constexpr std::string_view kSealed =
      "postgres://127.0.0.1:1/cofre?sslmode=verify-full&password=segredo-vazado&application_name=cofre@escritorio";
  constexpr std::string_view kLeaked = "escritorio:1/cofre?sslmode=verify-full&password=segredo-vazado";
  auto config = postgres_storage_config(kSealed);
  ASSERT_TRUE(config) << config.error();
  auto leaked = std::get<PostgresStorage>(*config);
  leaked.display = kLeaked;
  app::test::AppWorld w;
  ASSERT_TRUE(w.state.config().update([&](AppConfig& c) { c.storage = leaked; }));
  const auto file = w.dir.path() / "config.json";
  const auto text = [&] {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ASSERT_NE(text().find("segredo-vazado"), std::string::npos) << "the leaked form is the starting point";

  EXPECT_FALSE(w.state.store_slot().connect()) << "nothing listens on port 1";
  EXPECT_EQ(text().find("segredo-vazado"), std::string::npos);
  const auto mended = std::get<PostgresStorage>(*AppConfig::load(w.dir.path()).storage);
  EXPECT_EQ(mended.display, store::postgres_display_address(kSealed));
  // The sealed text must be the very one stored before: only the display is mended, the address is
  // not sealed again.
  EXPECT_EQ(mended.protected_url, leaked.protected_url);
  EXPECT_EQ(storage_summary(*w.state.config().current().storage).second, mended.display);

  // A display that is already right is left as it is: nothing is written.
  std::filesystem::remove(file);
  // With the file gone, a write of any kind would bring it back; comparing contents could not tell
  // an untouched file from one rewritten with the same text.
  EXPECT_FALSE(w.state.store_slot().connect());
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(StorageConfigTest, SqliteNamesItsPath) {
  auto location = reveal_protected_url(SqliteStorage{"/home/ana/.local/share/app.tessary.desktop/vault.db"});
  ASSERT_TRUE(location);
  ASSERT_TRUE(std::holds_alternative<store::SqliteLocation>(*location));
  EXPECT_EQ(std::get<store::SqliteLocation>(*location).path, "/home/ana/.local/share/app.tessary.desktop/vault.db");
}

// What the user reads when a stored address does not decode: the Base64
// fault first, then the unsealing ("dispositivo: ..."), then the text.
TEST_F(StorageConfigTest, RevealNamesTheFailingStep) {
  auto config = postgres_storage_config("postgres://srv/db1");  // 18 bytes: 47-byte blob, one "="
  ASSERT_TRUE(config);
  const std::string good = std::get<PostgresStorage>(*config).protected_url;
  ASSERT_TRUE(good.ends_with("=") && !good.ends_with("=="));
  auto with = [&](std::size_t at, char c) {
    std::string s = good;
    s[at] = c;
    return s;
  };
  // The 47-byte blob has 376 bits and its 63 symbols carry 378, so the two low bits of the last
  // symbol, at offset 62, must be zero. "B" is 1 and "C" is 2, and either sets one of them;
  // choosing between the two makes sure that the symbol changes.
  const std::string last_symbol = with(good.size() - 2, good[good.size() - 2] == 'B' ? 'C' : 'B');
  std::string wrong_key = good;
  {
    // A well-formed blob made with the same machine id and label but another key. It gets past the
    // Base64 and length checks, so the error comes from the decryption, with the key as its only
    // cause.
    platform::ProtectKey other;
    auto blob = platform::seal_blob({other.span(), "0f3c5a8e9b2d4c6e8a1b3d5f7a9c0e2b", platform::kAppEntropyLabel},
                                    crypto::as_bytes("postgres://srv/db1"));
    wrong_key = crypto::base64_encode(*blob);
  }
  // Offsets count from 0 and symbols are given as byte values: "-" is 45, "_" is 95, "=" is 61.
  // Appending "A" to the 64 characters leaves the "=" at offset 63 in mid-text, and that is
  // reported rather than the length of 65.
  const std::pair<std::string, std::string> cases[] = {
      {with(3, '-'), "Invalid symbol 45, offset 3."},
      {with(10, '_'), "Invalid symbol 95, offset 10."},
      {good.substr(0, good.size() - 1), "Invalid padding"},
      {good.substr(0, good.size() - 1) + "AA", fmt::format("Invalid input length: {}", good.size() + 1)},
      {good + "A", fmt::format("Invalid symbol 61, offset {}.", good.size() - 1)},
      {last_symbol,
       fmt::format("Invalid last symbol {}, offset {}.", int(last_symbol[good.size() - 2]), good.size() - 2)},
      {"",
       "dispositivo: proteção dos dados do usuário falhou ao decifrar: dados protegidos curtos demais (0 bytes, mínimo "
       "29)"},
      {wrong_key,
       "dispositivo: proteção dos dados do usuário falhou ao decifrar: os dados não abrem com a chave deste usuário "
       "neste computador (outro "
       "usuário, outra máquina ou dados alterados)"},
  };
  for (const auto& [protected_url, message] : cases) EXPECT_EQ(reveal_error(protected_url), message) << protected_url;
}

TEST_F(StorageConfigTest, UnsealedBytesMustBeUtf8) {
  // The index is where the faulty sequence starts, the count how many bytes of it are bad. In the
  // second case the lead byte at 1 calls for two more; one fits and "x" does not, so the count is
  // 2. When the text ends there, as in the third, the sequence is incomplete instead.
  const std::pair<std::string_view, std::string> cases[] = {
      {"pg\xff", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"p\xe2\x82x", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"pg\xe2\x82", "incomplete utf-8 byte sequence from index 2"},
  };
  for (const auto& [bytes, message] : cases) {
    auto location = reveal_protected_url(sealed_bytes(crypto::as_bytes(bytes)));
    ASSERT_FALSE(location);
    EXPECT_EQ(location.error(), message);
  }
  auto accented = reveal_protected_url(sealed_bytes(crypto::as_bytes("postgres://joão@srv/cofre")));
  ASSERT_TRUE(accented);
  EXPECT_EQ(std::get<store::PostgresLocation>(*accented).url, "postgres://joão@srv/cofre");
}

TEST_F(StorageConfigTest, SummaryNeverTouchesTheSealedAddress) {
  // The second record's protected_url is not Base64, so a summary that tried to open it would
  // fail; the display is passed on as it stands, even when empty.
  const std::pair<StorageConfig, std::pair<std::string, std::string>> cases[] = {
      {SqliteStorage{"/dados/vault.db"}, {"sqlite", "/dados/vault.db"}},
      {PostgresStorage{"não é base64", "ana@srv:5432/cofre"}, {"postgres", "ana@srv:5432/cofre"}},
      {PostgresStorage{"", ""}, {"postgres", ""}},
  };
  for (const auto& [config, summary] : cases) EXPECT_EQ(storage_summary(config), summary);
}

}  // namespace
}  // namespace tessary::app
