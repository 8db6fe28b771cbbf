#include "app/config/deploy_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/config/config_file.h"
#include "app/config/storage_config.h"
#include "app/tests/config_log_capture.h"
#include "tests/support/temp_dir.h"

namespace tessary::app {
namespace {

namespace fs = std::filesystem;
constexpr uid_t kOtherUser = 65534;
constexpr std::string_view kRefused = " ignorado: precisa ser do administrador (dono e permissões)";
constexpr std::string_view kInvalid = " inválido — ignorado";
constexpr std::string_view kUnknownDatabase = "desktop-config.json: database não reconhecido";

// A folder whose every parent is root's and closed to others (the system
// temp folder is writable by everyone, so it cannot hold trusted files).
class TrustedFolder {
 public:
  TrustedFolder() {
    std::string pattern = "/run/tessary-deploy-XXXXXX";
    if (::geteuid() == 0 && ::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TrustedFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  TrustedFolder(const TrustedFolder&) = delete;
  TrustedFolder& operator=(const TrustedFolder&) = delete;
  [[nodiscard]] bool usable() const { return !path_.empty(); }
  [[nodiscard]] const fs::path& path() const { return path_; }

  fs::path write(std::string_view text, unsigned mode = 0644, const fs::path& name = "desktop-config.json") const {
    const auto file = path_ / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(file, fs::perms(mode));
    return file;
  }

 private:
  fs::path path_;
};

#define REQUIRE_ROOT(folder)                                       \
  do {                                                             \
    if (!(folder).usable()) {                                      \
      GTEST_SKIP() << "needs root to lay out root-owned fixtures"; \
    }                                                              \
  } while (false)

struct Applied {
  AppConfig config;
  std::string log;
};

Applied apply(const fs::path& file, uid_t owner = 0) {
  test::LogCapture capture("tessary_desktop_lib::config");
  Applied out;
  apply_deploy_config(out.config, file, owner);
  out.log = capture.text();
  return out;
}

TEST(DeployOwnership, OnlyFilesNoOneElseCanChangeAreHonoured) {
  TrustedFolder folder;
  REQUIRE_ROOT(folder);
  const std::string text = R"({"autoLockMinutes": 30})";
  struct Case {
    const char* what;
    unsigned file_mode;
    uid_t file_owner;
    unsigned folder_mode;
    uid_t folder_owner;
    bool honoured;
  };
  const Case cases[] = {
      {"root's, 0644, in a 0755 folder", 0644, 0, 0755, 0, true},
      {"root's, 0400", 0400, 0, 0755, 0, true},
      {"owned by another user", 0644, kOtherUser, 0755, 0, false},
      {"group-writable", 0664, 0, 0755, 0, false},
      {"writable by others", 0646, 0, 0755, 0, false},
      {"folder writable by group", 0644, 0, 0775, 0, false},
      {"folder writable by others", 0644, 0, 0757, 0, false},
      {"sticky world-writable folder", 0644, 0, 01777, 0, false},
      {"folder of another user", 0644, 0, 0755, kOtherUser, false},
  };
  for (const auto& c : cases) {
    const auto file = folder.write(text, c.file_mode, "sub/desktop-config.json");
    ASSERT_EQ(::chown(file.c_str(), c.file_owner, 0), 0);
    const auto sub = folder.path() / "sub";
    fs::permissions(sub, fs::perms(c.folder_mode));
    ASSERT_EQ(::chown(sub.c_str(), c.folder_owner, 0), 0);
    auto applied = apply(file);
    EXPECT_EQ(applied.config.auto_lock_minutes, c.honoured ? 30u : 10u) << c.what;
    EXPECT_EQ(applied.log.find(kRefused) != std::string::npos, !c.honoured) << c.what << ": " << applied.log;
    if (!c.honoured) {
      EXPECT_NE(applied.log.find(file.string()), std::string::npos) << applied.log;
    }
  }
}

TEST(DeployOwnership, TheRequiredOwnerIsAParameter) {
  TrustedFolder folder;
  REQUIRE_ROOT(folder);
  const auto file = folder.write(R"({"autoLockMinutes": 30})");
  ASSERT_EQ(::chown(file.c_str(), kOtherUser, 0), 0);
  EXPECT_EQ(apply(file, kOtherUser).config.auto_lock_minutes, 30u);
  EXPECT_EQ(apply(file, 0).config.auto_lock_minutes, 10u);
}

TEST(DeployOwnership, LinksAreRefusedNotFollowed) {
  TrustedFolder folder;
  REQUIRE_ROOT(folder);
  const auto real = folder.write(R"({"autoLockMinutes": 30})", 0644, "real/desktop-config.json");
  const auto link = folder.path() / "desktop-config.json";
  fs::create_symlink(real, link);
  auto through_file_link = apply(link);
  EXPECT_EQ(through_file_link.config.auto_lock_minutes, 10u);
  EXPECT_NE(through_file_link.log.find(kRefused), std::string::npos);

  fs::create_directory_symlink(folder.path() / "real", folder.path() / "linked");
  auto through_folder_link = apply(folder.path() / "linked" / "desktop-config.json");
  EXPECT_EQ(through_folder_link.config.auto_lock_minutes, 10u);
  EXPECT_NE(through_folder_link.log.find(kRefused), std::string::npos);

  EXPECT_EQ(apply(real).config.auto_lock_minutes, 30u);
}

TEST(DeployOwnership, SomethingOtherThanAFileIsRefusedWithoutBlocking) {
  TrustedFolder folder;
  REQUIRE_ROOT(folder);
  const auto fifo = folder.path() / "desktop-config.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  auto applied = apply(fifo);
  EXPECT_NE(applied.log.find(kRefused), std::string::npos);
  EXPECT_EQ(applied.config, AppConfig{});
}

TEST(DeployFile, AbsentOrRelativeFileIsSilent) {
  test::TempDir dir;
  auto absent = apply(dir.path() / "desktop-config.json");
  EXPECT_EQ(absent.config, AppConfig{});
  EXPECT_EQ(absent.log, "");
}

DeployConfig deploy_with(auto change) {
  DeployConfig d;
  change(d);
  return d;
}

TEST(DeployFile, ReaderRules) {
  struct Case {
    std::string text;
    std::optional<DeployConfig> expected;
  };
  const Case cases[] = {
      {"{}", DeployConfig{}},
      {R"({"serverUrl": null, "accountServerUrl": null, "database": null, "autoLockMinutes": null})", DeployConfig{}},
      {R"({"autoLockMinutes": 4294967295, "other": [1, 2]})",
       deploy_with([](DeployConfig& d) { d.auto_lock_minutes = 4294967295u; })},
      {R"({"database": "sqlite"} )", deploy_with([](DeployConfig& d) { d.database = "sqlite"; })},
      {R"({"autoLockMinutes": -5})", std::nullopt},
      {R"({"autoLockMinutes": 1.5})", std::nullopt},
      {R"({"autoLockMinutes": 2e1})", std::nullopt},
      {R"({"autoLockMinutes": "5"})", std::nullopt},
      {R"({"serverUrl": 5})", std::nullopt},
      {R"({"database": "sqlite", "database": "sqlite"})", std::nullopt},
      {R"({"ServerUrl": 1})", DeployConfig{}},
      {R"({} {})", std::nullopt},
      {R"([])", std::nullopt},
      {"\xEF\xBB\xBF{}", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_deploy_config(c.text), c.expected) << c.text;
}

TEST(DeployFile, InvalidFileIsIgnoredWithAWarning) {
  TrustedFolder folder;
  REQUIRE_ROOT(folder);
  const auto file = folder.write(R"({"autoLockMinutes": -5, "serverUrl": "https://a.example"})");
  auto applied = apply(file);
  EXPECT_EQ(applied.config, AppConfig{});
  EXPECT_NE(applied.log.find(file.string() + std::string(kInvalid)), std::string::npos) << applied.log;
}

TEST(DeployValues, AutoLockMinutesAreKeptWithinRange) {
  TrustedFolder folder;
  REQUIRE_ROOT(folder);
  const std::pair<std::string, std::uint32_t> cases[] = {
      {"0", 1}, {"1", 1}, {"10", 10}, {"240", 240}, {"241", 240}, {"500", 240}, {"4294967295", 240}, {"null", 10},
  };
  for (const auto& [value, expected] : cases) {
    const auto file = folder.write("{\"autoLockMinutes\": " + value + "}");
    auto applied = apply(file);
    EXPECT_EQ(applied.config.auto_lock_minutes, expected) << value;
    EXPECT_EQ(applied.log, "") << value;
  }
}

TEST(DeployValues, ServerAddressesMustBeHttpsAndPassTheAddressRule) {
  TrustedFolder folder;
  REQUIRE_ROOT(folder);
  const std::string fallback(kDefaultAccountServerUrl);
  struct Case {
    std::string json;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"serverUrl": "https://a.example"})", "https://a.example"},
      {R"({"serverUrl": "https://a.example/"})", "https://a.example/"},  // stored as given
      {R"({"serverUrl": "http://a.example"})", fallback},
      {R"({"serverUrl": "http://localhost:8080"})", fallback},  // loopback http is still not https
      {R"({"serverUrl": "HTTPS://a.example"})", fallback},
      {R"({"serverUrl": " https://a.example"})", fallback},
      {R"({"serverUrl": "https://ana:pw@a.example"})", fallback},
      {R"({"serverUrl": "https://"})", fallback},
      {R"({"serverUrl": "https://a.example", "accountServerUrl": "https://b.example"})", "https://b.example"},
      {R"({"accountServerUrl": "https://b.example", "serverUrl": "https://a.example"})", "https://b.example"},
      {R"({"serverUrl": "https://a.example", "accountServerUrl": "http://b.example"})", "https://a.example"},
      {R"({"serverUrl": "https://a.example", "accountServerUrl": null})", "https://a.example"},
  };
  for (const auto& c : cases) {
    auto applied = apply(folder.write(c.json));
    EXPECT_EQ(applied.config.account_server_url, c.expected) << c.json;
    EXPECT_EQ(applied.log, "") << c.json;
  }
}

TEST(DeployValues, DatabaseIsSqliteOrAWorkspaceAddress) {
  TrustedFolder folder;
  REQUIRE_ROOT(folder);
  struct Case {
    std::string database;
    bool unknown;
  };
  const Case cases[] = {
      {"sqlite", false},   {"SQLite", true},        {"SQLITE", true}, {"Postgres://srv/db", true},
      {"mysql://x", true}, {"postgres:/srv", true}, {"", true},
  };
  for (const auto& c : cases) {
    auto applied = apply(folder.write(R"({"database": ")" + c.database + R"("})"));
    EXPECT_FALSE(applied.config.storage.has_value()) << c.database;
    EXPECT_EQ(applied.log.find(kUnknownDatabase) != std::string::npos, c.unknown) << c.database << applied.log;
  }
  for (std::string url : {"postgres://ana:segredo@srv:5432/cofre", "postgresql://ana:segredo@srv/cofre?x=1"}) {
    auto applied = apply(folder.write(R"({"database": ")" + url + R"("})"));
    EXPECT_EQ(applied.log, "") << url;
    auto direct = postgres_storage_config(url);
    if (!direct) {
      EXPECT_FALSE(applied.config.storage.has_value()) << "an address that cannot be sealed leaves storage null";
      continue;
    }
    ASSERT_TRUE(applied.config.storage.has_value()) << url;
    const auto* pg = std::get_if<PostgresStorage>(&*applied.config.storage);
    ASSERT_NE(pg, nullptr);
    EXPECT_EQ(pg->display, std::get<PostgresStorage>(*direct).display);
    EXPECT_EQ(pg->display.find("segredo"), std::string::npos);
    EXPECT_FALSE(applied.config.setup_complete);
  }
}

TEST(DeployValues, OnlyTheListedSettingsChange) {
  TrustedFolder folder;
  REQUIRE_ROOT(folder);
  auto applied = apply(folder.write(R"({"theme": "dark", "setupComplete": true, "autoLockMinutes": 15})"));
  AppConfig expected;
  expected.auto_lock_minutes = 15;
  EXPECT_EQ(applied.config, expected);
}

// The deployment file is consulted by loading only when the user's own file
// is missing or invalid.
TEST(DeployValues, LoadingConsultsItOnlyWithoutAValidUserFile) {
  TrustedFolder folder;
  REQUIRE_ROOT(folder);
  const auto deploy = folder.write(R"({"autoLockMinutes": 30})");
  auto load = [&](const fs::path& dir) {
    return load_app_config(dir, [&](AppConfig& c) { apply_deploy_config(c, deploy); });
  };
  test::TempDir data;
  EXPECT_EQ(load(data.path()).auto_lock_minutes, 30u);  // missing

  std::ofstream(data.path() / "config.json") << "{\"storage\": null}";
  EXPECT_EQ(load(data.path()).auto_lock_minutes, 10u);  // valid, storage still unchosen

  std::ofstream(data.path() / "config.json", std::ios::trunc) << "{\"theme\": 1}";
  EXPECT_EQ(load(data.path()).auto_lock_minutes, 30u);  // invalid
}

}  // namespace
}  // namespace tessary::app
