/*
 * Runs settings_update against a real AppState in a temporary folder, with a fake host standing in
 * for the desktop. Each test sends JSON through the fixture's update and then compares up to four
 * places: the answer, the configuration in memory, the configuration reloaded from disk, and what
 * the host was told. Together they cover clamping, ignored texts, refusals that must leave no
 * trace, shortcut swaps and a failing save.
 */
#include "app/commands/settings/settings_update.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/tests/support/setup_host.h"
#include "app/config/app_config.h"
#include "app/runtime.h"
#include "app/state/app_state.h"
#include "tests/support/temp_dir.h"

namespace tessary::app::settings_update_test {
namespace {

using commands::CommandAnswer;
using commands::CommandArgs;
using nlohmann::json;

// State carries over between update calls within one test, and several tests depend on that; each
// test gets a fresh fixture from GoogleTest.
class SettingsUpdateTest : public ::testing::Test {
 protected:
  SettingsUpdateTest() {
    state = std::make_unique<AppState>(dir.path() / "data", AppConfig{}, runtime, host);
    // The default shortcut is entered as already registered, as it would be in a running app, so
    // that a swap has something to release.
    host.active = {AppConfig{}.global_shortcut};
  }
  // The destructor body runs before the members are destroyed, so the runtime is shut down while
  // state and host still exist.
  ~SettingsUpdateTest() override { runtime.shutdown(); }

  CommandAnswer update(json input) {
    // Wraps the settings under "input", the argument name the command reads.
    CommandArgs args("settings_update", json{{"input", std::move(input)}});
    return commands::settings_update(state.get(), args);
  }
  // What a fresh start would read back from config.json.
  AppConfig saved() const { return AppConfig::load(dir.path() / "data"); }

  // Members are destroyed in reverse order: state goes first, then the host and runtime it refers
  // to, and the folder last.
  tessary::test::TempDir dir;
  Runtime runtime{2, 2};
  setup_test::SetupHost host{dir.path() / "autostart"};
  std::unique_ptr<AppState> state;
};

TEST_F(SettingsUpdateTest, NumbersAreBoundedSilentlyAndSaved) {
  struct Case {
    const char* key;
    std::uint64_t given;
    std::uint32_t stored;
    // A pointer to member lets one loop check the same field in memory and in the reloaded file.
    std::uint32_t AppConfig::*field;
  };
  // The rows sit on and just beyond the limits. 4294967295 is the largest value the reader
  // accepts, so it must be clamped to 240 and not refused.
  const std::vector<Case> cases = {
      {"autoLockMinutes", 0, 1, &AppConfig::auto_lock_minutes},
      {"autoLockMinutes", 240, 240, &AppConfig::auto_lock_minutes},
      {"autoLockMinutes", 241, 240, &AppConfig::auto_lock_minutes},
      {"autoLockMinutes", 4294967295u, 240, &AppConfig::auto_lock_minutes},
      {"clipboardClearSeconds", 0, 5, &AppConfig::clipboard_clear_seconds},
      {"clipboardClearSeconds", 5, 5, &AppConfig::clipboard_clear_seconds},
      {"clipboardClearSeconds", 6, 6, &AppConfig::clipboard_clear_seconds},
      {"clipboardClearSeconds", 601, 600, &AppConfig::clipboard_clear_seconds},
      {"syncIntervalMinutes", 0, 1, &AppConfig::sync_interval_minutes},
      {"syncIntervalMinutes", 7, 7, &AppConfig::sync_interval_minutes},
      {"syncIntervalMinutes", 121, 120, &AppConfig::sync_interval_minutes},
  };
  for (const Case& c : cases) {
    auto answer = update({{c.key, c.given}});
    ASSERT_TRUE(answer) << c.key << " " << c.given << ": " << answer.error().dump();
    EXPECT_EQ(state->config().current().*c.field, c.stored) << c.key << " " << c.given;
    EXPECT_EQ(saved().*c.field, c.stored) << c.key << " " << c.given;
    // The answer must show the bounded number, so the screen can display what was really stored.
    EXPECT_EQ(json::parse(*answer)["settings"][c.key], c.stored) << c.key << " " << c.given;
  }
}

TEST_F(SettingsUpdateTest, TextsOutsideTheOfferedOnesAreIgnoredAndTheRestApplied) {
  struct Case {
    json input;
    std::string theme;
    std::string channel;
  };
  // The rows build on each other. The second expects "dark" and "beta" because the first stored
  // them; "Light" fails on its capital letter alone. The third shows null leaving the channel as
  // it was, and the last that an unknown key is tolerated.
  const std::vector<Case> cases = {
      {{{"theme", "dark"}, {"updateChannel", "beta"}}, "dark", "beta"},
      {{{"theme", "Light"}, {"updateChannel", "nightly"}}, "dark", "beta"},
      {{{"theme", "light"}, {"updateChannel", nullptr}}, "light", "beta"},
      {{{"theme", "system"}, {"updateChannel", "stable"}, {"desconhecida", 1}}, "system", "stable"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(update(c.input)) << c.input.dump();
    EXPECT_EQ(saved().theme, c.theme) << c.input.dump();
    EXPECT_EQ(saved().update_channel, c.channel) << c.input.dump();
    // The window is told the stored theme, so an ignored text leaves it on the last one.
    ASSERT_FALSE(host.themes.empty()) << c.input.dump();
    EXPECT_EQ(host.themes.back(), c.theme) << c.input.dump();
  }
  // Remembers how many themes the host has been told, so the next update can prove that it adds
  // none.
  const std::size_t told = host.themes.size();
  ASSERT_TRUE(update({{"closeToTray", false}, {"showIcons", false}, {"lockOnSessionLock", false}}));
  EXPECT_FALSE(saved().close_to_tray);
  EXPECT_FALSE(saved().show_icons);
  EXPECT_FALSE(saved().lock_on_session_lock);
  EXPECT_EQ(host.themes.size(), told) << "a save without the theme leaves the window's alone";
}

// Some rows pair a bad member with a good one, to show that the good one is not applied on its
// own.
TEST_F(SettingsUpdateTest, RefusedInputChangesNothing) {
  struct Case {
    json input;
    const char* code;
  };
  // A null code marks rows that fail while the JSON is being decoded, where only the refusal is
  // checked. The first row is refused for its lower-case spelling, and 4294967296 is one more than
  // an unsigned 32-bit integer holds.
  const std::vector<Case> cases = {
      {{{"globalShortcut", "ctrl+alt+n"}, {"autoLockMinutes", 30}}, "INVALID_INPUT"},
      {{{"globalShortcut", "Ctrl+Alt+X"}, {"theme", "dark"}}, "INVALID_INPUT"},
      {{{"autoLockMinutes", "30"}}, nullptr},
      {{{"autoLockMinutes", -1}}, nullptr},
      {{{"autoLockMinutes", 4294967296u}}, nullptr},
      {{{"closeToTray", "false"}, {"theme", "dark"}}, nullptr},
  };
  for (const Case& c : cases) {
    auto answer = update(c.input);
    ASSERT_FALSE(answer) << c.input.dump();
    if (c.code) {
      EXPECT_EQ(answer.error()["code"], c.code);
      EXPECT_EQ(answer.error()["message"], "Atalho não suportado");
    }
    EXPECT_EQ(state->config().current(), AppConfig{}) << c.input.dump();
    // The file must not even exist: these calls end before the save, and nothing earlier in the
    // test writes it.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data" / "config.json")) << c.input.dump();
  }
  // The shortcut entered by the fixture is still the only active one, so no refused row reached
  // the swap.
  EXPECT_EQ(host.active, std::set<std::string>{"Ctrl+Alt+N"});
  EXPECT_TRUE(host.themes.empty());
}

TEST_F(SettingsUpdateTest, ShortcutIsSwappedOrKeptWhenTaken) {
  ASSERT_TRUE(update({{"globalShortcut", "Ctrl+Shift+K"}}));
  EXPECT_EQ(host.active, std::set<std::string>{"Ctrl+Shift+K"});
  EXPECT_EQ(saved().global_shortcut, "Ctrl+Shift+K");

  // From here the fake host reports this combination as held by another program.
  host.taken.insert("Ctrl+Alt+Space");
  auto taken = update({{"globalShortcut", "Ctrl+Alt+Space"}, {"autoLockMinutes", 60}});
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error()["code"], "SHORTCUT_IN_USE");
  EXPECT_EQ(taken.error()["message"], "Não foi possível usar Ctrl+Alt+Space: já em uso");
  EXPECT_EQ(state->config().current().global_shortcut, "Ctrl+Shift+K");
  // The delay of 60 sent along with the taken shortcut must be dropped too, because the swap comes
  // before the save.
  EXPECT_EQ(state->config().current().auto_lock_minutes, AppConfig{}.auto_lock_minutes);

  // The empty text lets the shortcut go and is stored as such.
  ASSERT_TRUE(update({{"globalShortcut", ""}}));
  EXPECT_TRUE(host.active.empty());
  EXPECT_EQ(saved().global_shortcut, "");
}

TEST_F(SettingsUpdateTest, EmptyInputSavesAndStartWithTheSessionIsReadBack) {
  // An empty object is a valid call that saves the defaults, which is why the file exists
  // afterwards.
  auto unchanged = update(json::object());
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(saved(), AppConfig{});
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "data" / "config.json"));

  auto on = update({{"startWithWindows", true}});
  ASSERT_TRUE(on);
  // The value comes from the host's autostart entry by way of the status, not from the saved
  // configuration.
  EXPECT_EQ(json::parse(*on)["settings"]["startWithWindows"], true);
  auto off = update({{"startWithWindows", false}});
  ASSERT_TRUE(off);
  EXPECT_EQ(json::parse(*off)["settings"]["startWithWindows"], false);
}

TEST_F(SettingsUpdateTest, UnwritableConfigurationIsAnIoErrorWithTheValuesInMemory) {
  // A plain file where a parent folder is needed makes the data folder impossible to create, so
  // the save fails without any change of permissions.
  std::ofstream(dir.path() / "arquivo") << "x";
  state = std::make_unique<AppState>(dir.path() / "arquivo" / "data", AppConfig{}, runtime, host);
  auto answer = update({{"autoLockMinutes", 20}, {"startWithWindows", true}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error()["code"], "IO");
  // The update changes memory before it writes, and the failed write does not roll that back.
  EXPECT_EQ(state->config().current().auto_lock_minutes, 20u);
  // The later steps did not run.
  EXPECT_FALSE(host.starts_with_session());
}

}  // namespace
}  // namespace tessary::app::settings_update_test
