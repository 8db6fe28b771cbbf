#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "app/config/app_config.h"
#include "app/config/config_file.h"
#include "app/tests/config_log_capture.h"
#include "tests/support/temp_dir.h"

namespace tessary::app {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kInvalidWarning = "config.json inválido — usando padrões";

void write_text(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Loads the folder's config.json and tells whether the deployment step ran
// and what was logged.
struct Loaded {
  AppConfig config;
  bool deploy_applied = false;
  std::string log;
};

Loaded load_from(const fs::path& dir) {
  test::LogCapture capture("tessary_desktop_lib::config");
  Loaded out;
  out.config = load_app_config(dir, [&](AppConfig& c) {
    out.deploy_applied = true;
    c.theme = "deployed";
  });
  out.log = capture.text();
  return out;
}

Loaded load_text(std::string_view text) {
  test::TempDir dir;
  write_text(dir.path() / "config.json", text);
  return load_from(dir.path());
}

TEST(ConfigLoad, BrokenFilesGiveDefaultsWithDeploymentAndOneWarning) {
  const std::string cases[] = {
      "",
      "\xEF\xBB\xBF{}",  // byte-order mark
      "{} x",
      "{}{}",
      "{} // note",
      "[]",
      "null",
      "{\"autoLockMinutes\": -1}",
      "{\"autoLockMinutes\": 10.5}",
      "{\"autoLockMinutes\": 10.0}",
      "{\"autoLockMinutes\": 1e1}",
      "{\"autoLockMinutes\": \"10\"}",
      "{\"autoLockMinutes\": 4294967296}",
      "{\"autoLockMinutes\": -0}",
      "{\"autoLockMinutes\": null}",  // not a nullable key
      "{\"version\": true}",
      "{\"setupComplete\": 1}",
      "{\"theme\": null}",
      "{\"theme\": \"light\", \"theme\": \"dark\"}",
      "{\"extra\": {\"a\": 1, \"a\": 2}}",  // a repeated key anywhere
      "{\"extra\": [{\"a\": 1, \"a\": 1}]}",
      "{\"lastProfileId\": 5}",
      "{\"attachmentsFolder\": []}",
      "{\"theme\": \"\xC3\"}",  // not UTF-8
      "{\"storage\": \"sqlite\"}",
      "{\"storage\": {}}",
      "{\"storage\": {\"mode\": \"SQLite\", \"path\": \"/v.db\"}}",
      "{\"storage\": {\"mode\": \"sqlite\"}}",
      "{\"storage\": {\"mode\": \"sqlite\", \"path\": 3}}",
      "{\"storage\": {\"mode\": \"postgres\", \"protectedUrl\": \"QQ==\"}}",
      "{\"storage\": {\"mode\": \"sqlite\", \"path\": \"/a\", \"path\": \"/b\"}}",
      "{\"storage\": {\"mode\": \"sqlite\", \"mode\": \"sqlite\", \"path\": \"/a\"}}",
      "{\"storage\": {\"mode\": 1, \"path\": \"/a\"}}",
  };
  for (const auto& text : cases) {
    auto loaded = load_text(text);
    EXPECT_TRUE(loaded.deploy_applied) << text;
    AppConfig expected;
    expected.theme = "deployed";
    EXPECT_EQ(loaded.config, expected) << text;
    EXPECT_NE(loaded.log.find(kInvalidWarning), std::string::npos) << text;
  }
}

TEST(ConfigLoad, ValidFileIsTakenAsItStandsWithoutDeployment) {
  struct Case {
    std::string text;
    AppConfig expected;
  };
  auto with = [](auto change) {
    AppConfig c;
    change(c);
    return c;
  };
  const Case cases[] = {
      {"{}", AppConfig{}},
      {" \t\r\n{}\n\r\t ", AppConfig{}},
      {"{\"autoLockMinutes\": 0, \"theme\": \"neon\"}", with([](AppConfig& c) {
         c.auto_lock_minutes = 0;
         c.theme = "neon";
       })},
      {"{\"version\": 4294967295}", with([](AppConfig& c) { c.version = 4294967295u; })},
      {"{\"Theme\": 5, \"unknown\": [1, {\"x\": null}]}", AppConfig{}},
      {"{\"lastProfileId\": \"p1\", \"attachmentsFolder\": null, \"storage\": null}",
       with([](AppConfig& c) { c.last_profile_id = "p1"; })},
      {"{\"storage\": {\"path\": \"/v.db\", \"mode\": \"sqlite\"}}",
       with([](AppConfig& c) { c.storage = SqliteStorage{"/v.db"}; })},
      {"{\"storage\": {\"mode\": \"sqlite\", \"path\": \"/v.db\", \"protectedUrl\": 1}}",
       with([](AppConfig& c) { c.storage = SqliteStorage{"/v.db"}; })},
      {"{\"storage\": {\"display\": \"ana@srv/db\", \"url\": \"x\", \"mode\": \"postgres\", \"protectedUrl\": "
       "\"QQ==\"}}",
       with([](AppConfig& c) {
         c.storage = PostgresStorage{"QQ==", "ana@srv/db"};
       })},
      {"{\"setupComplete\": true, \"closeToTray\": false, \"globalShortcut\": \"Ctrl+\\u00e9\"}",
       with([](AppConfig& c) {
         c.setup_complete = true;
         c.close_to_tray = false;
         c.global_shortcut = "Ctrl+\u00e9";
       })},
  };
  for (const auto& c : cases) {
    auto loaded = load_text(c.text);
    EXPECT_FALSE(loaded.deploy_applied) << c.text;
    EXPECT_EQ(loaded.config, c.expected) << c.text;
    EXPECT_EQ(loaded.log, "") << c.text;
  }
}

TEST(ConfigLoad, MissingFileIsSilentAndWritesNothing) {
  test::TempDir dir;
  auto missing = load_from(dir.path());
  EXPECT_TRUE(missing.deploy_applied);
  EXPECT_EQ(missing.log, "");
  EXPECT_FALSE(fs::exists(dir.path() / "config.json"));
}

// A folder in the file's place is no settings file: the defaults, with the
// warning, whether the folder is empty or not.
TEST(ConfigLoad, AFolderNamedConfigJsonIsInvalidWithTheWarning) {
  for (const bool filled : {false, true}) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "config.json");
    if (filled) write_text(dir.path() / "config.json" / "notas.txt", "{\"theme\": \"dark\"}");
    auto folder = load_from(dir.path());
    EXPECT_TRUE(folder.deploy_applied) << filled;
    EXPECT_EQ(folder.config.theme, "deployed") << filled;
    EXPECT_NE(folder.log.find(kInvalidWarning), std::string::npos) << filled << ": " << folder.log;
  }
}

// What lies at config.json's place when it is no settings file: start-up
// neither hangs nor runs out of memory, and takes the defaults.
TEST(ConfigLoad, OnlyARegularFileUnderTheCapIsRead) {
  test::TempDir dir;
  const auto file = dir.path() / "config.json";
  const std::string padded = "{\"theme\": \"dark\"}" + std::string(kMaxSettingsFileBytes - 17, ' ');
  ASSERT_EQ(padded.size(), kMaxSettingsFileBytes);
  write_text(file, padded);
  EXPECT_EQ(load_from(dir.path()).config.theme, "dark");

  write_text(file, padded + " ");  // one byte over the cap
  auto oversize = load_from(dir.path());
  EXPECT_TRUE(oversize.deploy_applied);
  EXPECT_NE(oversize.log.find(kInvalidWarning), std::string::npos);

  fs::remove(file);
  fs::create_symlink("/dev/zero", file);
  auto zero = load_from(dir.path());
  EXPECT_TRUE(zero.deploy_applied);
  EXPECT_NE(zero.log.find(kInvalidWarning), std::string::npos);

  fs::remove(file);
  write_text(dir.path() / "real.json", "{\"theme\": \"light\"}");
  fs::create_symlink(dir.path() / "real.json", file);  // a link to a settings file is followed
  EXPECT_EQ(load_from(dir.path()).config.theme, "light");

  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  auto loading = std::async(std::launch::async, [&] { return load_from(dir.path()); });
  if (loading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "loading blocks on a FIFO";
    ::close(::open(file.c_str(), O_WRONLY | O_NONBLOCK));  // a writer that leaves at once ends the read
  }
  auto fifo = loading.get();
  EXPECT_TRUE(fifo.deploy_applied);
  EXPECT_NE(fifo.log.find(kInvalidWarning), std::string::npos);
}

TEST(ConfigSave, WritesTheExactIndentedForm) {
  test::TempDir dir;
  AppConfig config;
  config.storage = PostgresStorage{"QUJD", "ana@srv:5432/cofre"};
  config.last_profile_id = "perfil \"1\"\\";
  config.attachments_folder = "/home/ana/Anexos é\x01";
  ASSERT_TRUE(config.save(dir.path()).has_value());
  const std::string expected =
      "{\n"
      "  \"version\": 1,\n"
      "  \"setupComplete\": false,\n"
      "  \"storage\": {\n"
      "    \"mode\": \"postgres\",\n"
      "    \"protectedUrl\": \"QUJD\",\n"
      "    \"display\": \"ana@srv:5432/cofre\"\n"
      "  },\n"
      "  \"accountServerUrl\": \"https://conta.tessary.app\",\n"
      "  \"lastProfileId\": \"perfil \\\"1\\\"\\\\\",\n"
      "  \"autoLockMinutes\": 10,\n"
      "  \"lockOnSessionLock\": true,\n"
      "  \"clipboardClearSeconds\": 30,\n"
      "  \"syncIntervalMinutes\": 5,\n"
      "  \"theme\": \"system\",\n"
      "  \"updateChannel\": \"stable\",\n"
      "  \"releaseServerUrl\": \"https://conta.tessary.app\",\n"
      "  \"globalShortcut\": \"Ctrl+Alt+N\",\n"
      "  \"closeToTray\": true,\n"
      "  \"showIcons\": true,\n"
      "  \"attachmentsFolder\": \"/home/ana/Anexos é\\u0001\"\n"
      "}";
  EXPECT_EQ(read_text(dir.path() / "config.json"), expected);
  EXPECT_EQ(load_from(dir.path()).config, config);
}

TEST(ConfigSave, NullsAndSqliteStorageRoundTrip) {
  test::TempDir dir;
  AppConfig config;
  ASSERT_TRUE(config.save(dir.path()).has_value());
  const auto text = read_text(dir.path() / "config.json");
  EXPECT_NE(text.find("\n  \"storage\": null,\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  \"attachmentsFolder\": null\n}"), std::string::npos) << text;

  config.storage = SqliteStorage{"/dados/vault.db"};
  config.sync_interval_minutes = 4294967295u;
  ASSERT_TRUE(config.save(dir.path()).has_value());
  EXPECT_NE(read_text(dir.path() / "config.json")
                .find("\"storage\": {\n    \"mode\": \"sqlite\",\n    \"path\": "
                      "\"/dados/vault.db\"\n  },"),
            std::string::npos);
  auto loaded = load_from(dir.path());
  EXPECT_FALSE(loaded.deploy_applied);
  EXPECT_EQ(loaded.config, config);
}

TEST(ConfigSave, CreatesTheFolderAndFileForTheOwnerOnly) {
  test::TempDir dir;
  const auto data_dir = dir.path() / "a" / "b";
  ASSERT_TRUE(AppConfig{}.save(data_dir).has_value());
  EXPECT_EQ(mode_of(dir.path() / "a"), 0700u);
  EXPECT_EQ(mode_of(data_dir), 0700u);
  EXPECT_EQ(mode_of(data_dir / "config.json"), 0600u);
  EXPECT_FALSE(fs::exists(data_dir / "config.json.tmp"));
}

// A crash between writing the temporary file and the rename leaves a
// partial config.json.tmp behind: the old file still loads, and the next
// save reuses the temporary file without keeping its looser mode.
TEST(ConfigSave, InterruptedSaveKeepsTheOldFile) {
  test::TempDir dir;
  AppConfig old;
  old.theme = "dark";
  ASSERT_TRUE(old.save(dir.path()).has_value());
  const auto tmp = dir.path() / "config.json.tmp";
  write_text(tmp, "{\n  \"version\": 1,\n  \"theme\": \"li");
  fs::permissions(tmp, fs::perms(0644));

  auto loaded = load_from(dir.path());
  EXPECT_EQ(loaded.config, old);
  EXPECT_FALSE(loaded.deploy_applied);

  AppConfig next = old;
  next.theme = "light";
  ASSERT_TRUE(next.save(dir.path()).has_value());
  EXPECT_EQ(load_from(dir.path()).config, next);
  EXPECT_EQ(mode_of(dir.path() / "config.json"), 0600u);
  EXPECT_FALSE(fs::exists(tmp));
}

// A process killed at any moment of a save leaves a config.json that loads
// as the old record or the new one, never a mix and never invalid.
TEST(ConfigSave, KilledSaveLeavesTheOldOrTheNewFile) {
  test::TempDir dir;
  AppConfig first;
  first.theme = "dark";
  AppConfig second;
  second.theme = "light";
  second.last_profile_id = std::string(20000, 'p');  // long enough to be caught mid-write
  ASSERT_TRUE(first.save(dir.path()).has_value());
  for (int round = 0; round < 200; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) (void)(i % 2 == 0 ? second : first).save(dir.path());
    }
    ::usleep(static_cast<useconds_t>(500 + (round * 7919) % 3000));  // spread over a few saves
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    auto loaded = load_from(dir.path());
    EXPECT_FALSE(loaded.deploy_applied) << "round " << round;
    EXPECT_TRUE(loaded.config == first || loaded.config == second) << "round " << round;
  }
}

TEST(ConfigSave, FailedRenameReportsTheErrorAndLeavesTheNewTextInTheTemporaryFile) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "config.json" / "inside");  // a folder that a rename cannot replace
  AppConfig config;
  config.theme = "light";
  auto saved = config.save(dir.path());
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error());
  EXPECT_TRUE(fs::is_directory(dir.path() / "config.json"));
  EXPECT_EQ(read_text(dir.path() / "config.json.tmp"), *format_app_config(config));
}

TEST(ConfigSave, TextThatIsNotUtf8IsRefusedAndTheOldFileKept) {
  test::TempDir dir;
  ASSERT_TRUE(AppConfig{}.save(dir.path()).has_value());
  const auto before = read_text(dir.path() / "config.json");
  AppConfig bad;
  bad.theme = "\xFF";
  auto saved = bad.save(dir.path());
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), std::make_error_code(std::errc::illegal_byte_sequence));
  EXPECT_EQ(read_text(dir.path() / "config.json"), before);
}

// What keeps a save from happening is named, with its path, for the user.
TEST(ConfigSave, TheBlockerOfASaveIsToldWithItsPath) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path& root)> arrange;  // makes the obstacle, gives the data directory
    std::function<std::optional<std::string>(const fs::path& data_dir)> expected;
  };
  const auto quoted = [](const fs::path& p) { return "“" + p.string() + "”"; };
  const auto a_folder = [&](const fs::path& d) -> std::optional<std::string> {
    return quoted(d / "config.json") +
           " é uma pasta, e não o arquivo das configurações. Remova ou renomeie essa pasta e tente de novo";
  };
  const std::vector<Case> cases = {
      {"a folder as config.json",
       [](const fs::path& root) {
         fs::create_directory(root / "config.json");
         return root;
       },
       a_folder},
      {"a folder with files as config.json",
       [](const fs::path& root) {
         fs::create_directories(root / "config.json" / "dentro");
         return root;
       },
       a_folder},
      {"a FIFO as config.json",
       [](const fs::path& root) {
         EXPECT_EQ(::mkfifo((root / "config.json").c_str(), 0600), 0);
         return root;
       },
       [](const fs::path&) { return std::nullopt; }},  // a rename replaces it
      {"a file where the data folder must be",
       [](const fs::path& root) {
         write_text(root / "dados", "x");
         return root / "dados";
       },
       [&](const fs::path& d) {
         return quoted(d) + " é um arquivo, e não uma pasta. Remova-o ou renomeie-o e tente de novo";
       }},
      {"a file further up the data folder's path",
       [](const fs::path& root) {
         write_text(root / "perfil", "x");
         return root / "perfil" / "app" / "dados";
       },
       [&](const fs::path& d) {
         return quoted(d.parent_path().parent_path()) +
                " é um arquivo, e não uma pasta. Remova-o ou renomeie-o e tente de novo";
       }},
      {"nothing in the way", [](const fs::path& root) { return root / "novo"; },
       [](const fs::path&) { return std::nullopt; }},
      {"a valid file",
       [](const fs::path& root) {
         write_text(root / "config.json", "{}");
         return root;
       },
       [](const fs::path&) { return std::nullopt; }},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const fs::path data_dir = c.arrange(dir.path());
    const auto expected = c.expected(data_dir);
    EXPECT_EQ(config_save_blocker(data_dir), expected) << c.name;
    // Every obstacle named is one the save really fails on.
    EXPECT_EQ(AppConfig{}.save(data_dir).has_value(), !expected.has_value()) << c.name;
  }
}

TEST(ConfigSave, UnreachableFolderReportsTheError) {
  test::TempDir dir;
  write_text(dir.path() / "file", "x");
  auto saved = AppConfig{}.save(dir.path() / "file" / "data");
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error());
}

}  // namespace
}  // namespace tessary::app
