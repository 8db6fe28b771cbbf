/*
 * Checks the JSON that app_status answers in three situations: a first start, a configured store
 * that is not open, and an open store with two profiles before and after a lock. Each test builds
 * its own AppWorld, changes the configuration, store slot or session directly, and then calls the
 * command.
 */
#include "app/commands/status/app_status_answer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/tests/support/state_call.h"
#include "app/commands/tests/support/vault_test_world.h"
#include "app/tests/app_state_fixture.h"

namespace tessary::app::commands {
namespace {

using nlohmann::json;
using test::AppWorld;
using test::unlocked_session;
using testing::answer_json;
using testing::call_command;
using testing::vault_profile;

TEST(AppStatusCommand, FirstStartIsTheDefaultsWithNoStorage) {
  AppWorld w;
  const auto answer = call_command(app_status, w.state, "app_status");
  ASSERT_TRUE(answer);
  // Compared as text, so key order, null members and the constant entries are fixed as well as the
  // values. A new or moved field must be changed here too.
  EXPECT_EQ(
      *answer,
      R"({"version":"1.0.4","setupComplete":false,"storage":null,"profiles":[],"unlockedProfileId":null,)"
      R"("lastProfileId":null,"settings":{"autoLockMinutes":10,"lockOnSessionLock":true,)"
      R"("clipboardClearSeconds":30,"syncIntervalMinutes":5,"theme":"system","startWithWindows":false,)"
      R"("updateChannel":"stable","updatesEnabled":true,"globalShortcut":"Ctrl+Alt+N","closeToTray":true,)"
      R"("showIcons":true,"shortcutPresets":["","Ctrl+Alt+N","Ctrl+Shift+Space","Ctrl+Alt+Space","Ctrl+Shift+K"]},)"
      R"("accountServerUrl":"https://conta.tessary.app","pendingLogin":null,)"
      R"("sync":{"state":"idle","lastSyncAt":null,"message":null,"pending":0,"conflicts":0,"report":null}})");
}

TEST(AppStatusCommand, AConfiguredStoreThatIsNotOpenStillShowsItsStorage) {
  AppWorld w;
  ASSERT_TRUE(w.state.config().update([](AppConfig& c) {
    // Only the configuration is filled and no store is installed. The location must come from
    // `display`, while the protected address must not appear.
    c.storage = PostgresStorage{.protected_url = "AAAA", .display = "ana@srv:5432/cofre"};
    c.attachments_folder = "/anexos";
  }));
  const auto status = answer_json(call_command(app_status, w.state, "app_status"));
  // Parsed values are compared here, so key order does not matter in this test.
  EXPECT_EQ(status["storage"],
            json::parse(R"({"mode":"postgres","location":"ana@srv:5432/cofre",)"
                        R"("pendingMigrations":[],"attachments":false,"attachmentsFolder":"/anexos"})"));
  EXPECT_EQ(status["profiles"], json::array());
}

TEST(AppStatusCommand, ProfilesComeOldestFirstAndOnlyLocalVaultsReportRecovery) {
  AppWorld w;
  auto store = store::Store::open(store::SqliteLocation{w.dir.path() / "vault.db"});
  ASSERT_TRUE(store);
  auto local = vault_profile("b-local", false, "2025-01-02T00:00:00.000Z");
  // Both profiles carry the same wrapping, so the differing `hasRecovery` values can only come
  // from the sync flag.
  local.recovery_key_wrapped = "2.r|e|c";
  auto account = vault_profile("a-account", true, "2025-01-01T00:00:00.000Z");
  account.recovery_key_wrapped = "2.r|e|c";
  account.server_url = "https://self.example";
  // The newer profile is saved first, so getting "a-account" at index 0 shows that the list does
  // not follow the order of insertion.
  ASSERT_TRUE(store->save_profile(local));
  ASSERT_TRUE(store->save_profile(account));
  w.state.store_slot().install(*store);
  w.state.install_session(unlocked_session("b-local"));
  ASSERT_TRUE(w.state.config().update([](AppConfig& c) { c.last_profile_id = "b-local"; }));

  const auto status = answer_json(call_command(app_status, w.state, "app_status"));
  ASSERT_EQ(status["profiles"].size(), 2u);
  EXPECT_EQ(status["profiles"][0]["id"], "a-account");
  EXPECT_EQ(status["profiles"][0]["hasRecovery"], false);
  EXPECT_EQ(status["profiles"][0]["serverUrl"], "https://self.example");
  EXPECT_EQ(status["profiles"][1]["hasRecovery"], true);
  EXPECT_TRUE(status["profiles"][1]["name"].is_null());
  EXPECT_TRUE(status["profiles"][1]["tenantSlug"].is_null());
  EXPECT_EQ(status["unlockedProfileId"], "b-local");
  // Locking removes the session, which empties `unlockedProfileId`, but `lastProfileId` comes from
  // the configuration and stays, so the interface can still tell which vault was used last.
  w.state.lock();
  const auto locked = answer_json(call_command(app_status, w.state, "app_status"));
  EXPECT_TRUE(locked["unlockedProfileId"].is_null());
  EXPECT_EQ(locked["lastProfileId"], "b-local");
}

}  // namespace
}  // namespace tessary::app::commands
