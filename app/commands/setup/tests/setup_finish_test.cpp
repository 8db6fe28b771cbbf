/*
 * Runs the wizard's last step against a temporary directory and a fake host, then compares the
 * returned status with the configuration in memory, the saved file, the active shortcuts and the
 * autostart entry. The fixture's start() builds the state over a data directory and marks the
 * default shortcut as active, so that a switch has something to release. The order inside the
 * command matters to the results: input is parsed first, then the shortcut is switched, then the
 * settings are saved, and the session start comes last, so a refusal leaves the later steps
 * undone.
 */
#include "app/commands/setup/setup_finish.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands/tests/support/setup_host.h"
#include "app/platform/autostart.h"
#include "app/runtime.h"
#include "app/state/app_state.h"
#include "tests/support/temp_dir.h"

namespace tessary::app::setup_finish_test {
namespace {

using commands::CommandAnswer;
using commands::CommandArgs;
using nlohmann::json;

class SetupFinishTest : public ::testing::Test {
 protected:
  SetupFinishTest() { start(dir.path() / "data"); }
  ~SetupFinishTest() override { runtime.shutdown(); }

  // Also called a second time within a test, to replace the state with one over another directory;
  // the active shortcut is then reset to the default too.
  void start(const std::filesystem::path& data_dir) {
    data = data_dir;
    state = std::make_unique<AppState>(data, AppConfig{}, runtime, host);
    host.active = {AppConfig{}.global_shortcut};  // registered at start
  }
  CommandAnswer finish(json input) {
    CommandArgs args("setup_finish", json{{"input", std::move(input)}});
    return commands::setup_finish(state.get(), args);
  }
  // A refusal is reported and gives a JSON null, on which the lookups that follow read as null, so
  // the test goes on to its remaining checks.
  json finished(json input) {
    auto answer = finish(std::move(input));
    EXPECT_TRUE(answer) << answer.error().dump();
    return answer ? json::parse(*answer) : json();
  }
  // Gives an empty string when there is no entry file, so the searches for its contents fail
  // without a separate check.
  std::string entry_text() const {
    std::ifstream in(platform::autostart_entry_path(dir.path() / "autostart"));
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The host's path lies inside the directory, so the directory must be built first. The state is
  // declared last and so destroyed before the runtime and host it was given.
  tessary::test::TempDir dir;
  Runtime runtime{2, 2};
  setup_test::SetupHost host{dir.path() / "autostart"};
  std::filesystem::path data;
  std::unique_ptr<AppState> state;
};

TEST_F(SetupFinishTest, StoresThePreferencesAndSwitchesTheSessionStart) {
  auto status = finished({{"startWithWindows", true}, {"autoLockMinutes", 15}, {"globalShortcut", "Ctrl+Shift+K"}});
  EXPECT_EQ(status["setupComplete"], true);
  EXPECT_EQ(status["settings"]["autoLockMinutes"], 15);
  EXPECT_EQ(status["settings"]["globalShortcut"], "Ctrl+Shift+K");
  EXPECT_EQ(status["settings"]["startWithWindows"], true);
  // Comparing the whole set shows that the default shortcut was released and not merely joined by
  // the new one.
  EXPECT_EQ(host.active, (std::set<std::string>{"Ctrl+Shift+K"}));
  const auto saved = AppConfig::load(data);
  EXPECT_TRUE(saved.setup_complete);
  EXPECT_EQ(saved.auto_lock_minutes, 15u);
  EXPECT_EQ(saved.global_shortcut, "Ctrl+Shift+K");
  const auto entry = entry_text();
  EXPECT_NE(entry.find("[Desktop Entry]"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\"--minimized\""), std::string::npos) << entry;

  // Finishing again is allowed. Leaving out the shortcut keeps the stored one, while the required
  // session flag is applied and removes the autostart entry.
  status = finished({{"startWithWindows", false}, {"autoLockMinutes", 15}});
  EXPECT_EQ(status["settings"]["startWithWindows"], false);
  EXPECT_FALSE(platform::autostart_enabled(dir.path() / "autostart"));
  EXPECT_EQ(status["settings"]["globalShortcut"], "Ctrl+Shift+K") << "absent leaves the shortcut";
}

TEST_F(SetupFinishTest, AutoLockIsClampedToOneThroughTwoHundredForty) {
  // 4294967295 is the largest value that fits the 32-bit field, so it is read and then lowered to
  // 240; one more is a reading error, covered by the next test.
  const std::pair<std::uint64_t, std::uint32_t> cases[] = {{0, 1},     {1, 1},        {239, 239},
                                                           {240, 240}, {100000, 240}, {4294967295u, 240}};
  for (const auto& [given, stored] : cases) {
    auto status = finished({{"startWithWindows", false}, {"autoLockMinutes", given}});
    EXPECT_EQ(status["settings"]["autoLockMinutes"], stored) << given;
    EXPECT_EQ(AppConfig::load(data).auto_lock_minutes, stored) << given;
  }
}

TEST_F(SetupFinishTest, MalformedInputIsRefusedBeforeAnythingChanges) {
  struct Case {
    json input;
    const char* fault;
  };
  // An empty object names autoLockMinutes because missing fields are reported in the layout's
  // order. The array of two is refused although an object may omit the shortcut: by position, its
  // null has to be written out.
  const Case cases[] = {
      {{{"startWithWindows", true}, {"autoLockMinutes", -1}}, "invalid value"},
      {{{"startWithWindows", true}, {"autoLockMinutes", 1.5}}, "invalid type"},
      {{{"startWithWindows", true}, {"autoLockMinutes", 4294967296u}}, "expected u32"},
      {json::object(), "missing field `autoLockMinutes`"},
      {{{"autoLockMinutes", 5}}, "missing field `startWithWindows`"},
      {{{"startWithWindows", 1}, {"autoLockMinutes", 5}}, "invalid type"},
      {{{"startWithWindows", true}, {"autoLockMinutes", 5}, {"globalShortcut", 3}}, "invalid type"},
      {json::array({5, true}), "struct FinishInput with 3 elements"},
  };
  for (const auto& c : cases) {
    auto answer = finish(c.input);
    ASSERT_FALSE(answer) << c.input.dump();
    // Faults in the arguments come back as plain text, not as an object with a code and a message.
    ASSERT_TRUE(answer.error().is_string()) << answer.error().dump();
    EXPECT_NE(answer.error().get<std::string>().find(c.fault), std::string::npos) << answer.error().dump();
  }
  EXPECT_FALSE(state->config().current().setup_complete);
  // The fixture starts without a configuration file, so a file here would mean that some refused
  // input had been saved.
  EXPECT_FALSE(std::filesystem::exists(data / "config.json"));
  EXPECT_TRUE(finish(json::array({5, true, nullptr})));
}

TEST_F(SetupFinishTest, OnlyAnAcceptedShortcutTextIsApplied) {
  struct Case {
    json shortcut;
    std::string stored;
  };
  // The cases share one state, so the results carry over: three ignored values leave the default,
  // the fourth replaces it, and the empty text then clears it. An unknown text is skipped without
  // an error and the rest of the input still applies.
  const Case cases[] = {
      {"Ctrl+Alt+X", "Ctrl+Alt+N"},  // not one of the offered texts: ignored
      {"ctrl+shift+k", "Ctrl+Alt+N"},       {nullptr, "Ctrl+Alt+N"},
      {"Ctrl+Alt+Space", "Ctrl+Alt+Space"}, {"", ""},  // no shortcut at all
  };
  for (const auto& c : cases) {
    auto status = finished({{"startWithWindows", false}, {"autoLockMinutes", 10}, {"globalShortcut", c.shortcut}});
    EXPECT_EQ(status["settings"]["globalShortcut"], c.stored) << c.shortcut;
    EXPECT_EQ(state->config().current().global_shortcut, c.stored) << c.shortcut;
  }
  EXPECT_TRUE(host.active.empty());
}

TEST_F(SetupFinishTest, TakenShortcutKeepsTheOneInUseStoredAndActive) {
  // 30 differs from the 5 sent below, so a delay saved in spite of the refusal would be noticed.
  ASSERT_TRUE(state->config().update([](AppConfig& c) { c.auto_lock_minutes = 30; }));
  host.taken = {"Ctrl+Shift+K"};
  auto answer = finish({{"startWithWindows", true}, {"autoLockMinutes", 5}, {"globalShortcut", "Ctrl+Shift+K"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(),
            (json{{"code", "SHORTCUT_IN_USE"}, {"message", "Não foi possível usar Ctrl+Shift+K: já em uso"}}));
  EXPECT_EQ(host.active, (std::set<std::string>{"Ctrl+Alt+N"}));
  const AppConfig now = state->config().current();
  EXPECT_EQ(now.global_shortcut, "Ctrl+Alt+N");
  EXPECT_FALSE(now.setup_complete);
  EXPECT_EQ(now.auto_lock_minutes, 30u);
  EXPECT_EQ(AppConfig::load(data).global_shortcut, "Ctrl+Alt+N");
  // True was requested, but the taken shortcut ends the call before the session start is touched.
  EXPECT_FALSE(platform::autostart_enabled(dir.path() / "autostart"));
}

TEST_F(SetupFinishTest, UnwritableConfigurationIsAnIoErrorWithTheChangeInMemory) {
  // A plain file stands where a parent directory is needed, so the data directory beneath it
  // cannot be created and saving must fail.
  const auto blocker = dir.path() / "arquivo";
  std::ofstream(blocker) << "x";
  start(blocker / "data");
  auto answer = finish({{"startWithWindows", false}, {"autoLockMinutes", 5}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error()["code"], "IO");
  // The change is made in memory before the file is written and is not taken back when the writing
  // fails.
  EXPECT_TRUE(state->config().current().setup_complete);
}

}  // namespace
}  // namespace tessary::app::setup_finish_test
