#include "app/commands/status/app_status.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessary::app::commands {
namespace {

using nlohmann::json;

TEST(AppStatusWriter, NothingConfigured) {
  AppStatus status;
  status.version = "1.0.4";
  status.last_profile_id = "p1";
  status.settings = SettingsStatus{10, true, 30, 5, "system", false, "stable", "Ctrl+Alt+N", true, true};
  status.account_server_url = "https://conta.tessary.app";
  EXPECT_EQ(status.to_json(),
            R"({"version":"1.0.4","setupComplete":false,"storage":null,"profiles":[],"unlockedProfileId":null,)"
            R"("lastProfileId":"p1","settings":{"autoLockMinutes":10,"lockOnSessionLock":true,)"
            R"("clipboardClearSeconds":30,"syncIntervalMinutes":5,"theme":"system","startWithWindows":false,)"
            R"("updateChannel":"stable","updatesEnabled":true,"globalShortcut":"Ctrl+Alt+N","closeToTray":true,)"
            R"("showIcons":true,"shortcutPresets":["","Ctrl+Alt+N","Ctrl+Shift+Space","Ctrl+Alt+Space",)"
            R"("Ctrl+Shift+K"]},"accountServerUrl":"https://conta.tessary.app","pendingLogin":null,)"
            R"("sync":)" +
                SyncStatus{}.to_json() + "}");
  EXPECT_EQ(json::parse(status.to_json())["sync"]["state"], "idle");
}

TEST(AppStatusWriter, StorageProfilesAndPendingLogin) {
  AppStatus status;
  status.setup_complete = true;
  status.storage = StorageStatus{"sqlite", "/home/a/vault.db", {}, false, "/anexos"};
  status.profiles.push_back(
      ProfileStatus{"p1", "a@x", std::nullopt, false, std::nullopt, std::nullopt, std::nullopt, true});
  status.profiles.push_back(ProfileStatus{"p2", "b@x", "Bia", true, "https://s", "acme", "2024-01-01T00:00:00Z", true});
  status.unlocked_profile_id = "p2";
  status.pending_login = PendingLoginStatus{"c@x", "acme", "https://s"};
  const json parsed = json::parse(status.to_json());
  EXPECT_EQ(parsed["storage"].dump(),
            R"({"attachments":false,"attachmentsFolder":"/anexos","location":"/home/a/vault.db","mode":"sqlite",)"
            R"("pendingMigrations":[]})");
  const std::string text = status.to_json();
  EXPECT_NE(text.find(R"("storage":{"mode":"sqlite","location":"/home/a/vault.db","pendingMigrations":[],)"
                      R"("attachments":false,"attachmentsFolder":"/anexos"})"),
            std::string::npos);
  EXPECT_NE(text.find(R"({"id":"p1","email":"a@x","name":null,"syncEnabled":false,"serverUrl":null,)"
                      R"("tenantSlug":null,"lastSyncAt":null,"hasRecovery":true})"),
            std::string::npos)
      << text;
  // An account profile never reports local recovery data.
  EXPECT_EQ(parsed["profiles"][1]["hasRecovery"], false);
  EXPECT_NE(text.find(R"("pendingLogin":{"email":"c@x","tenantSlug":"acme","serverUrl":"https://s"})"),
            std::string::npos);
  StorageStatus migrations{"postgres", "postgres://ana@host/db", {5, 6}, true, std::nullopt};
  status.storage = migrations;
  EXPECT_NE(status.to_json().find(R"("pendingMigrations":[5,6],"attachments":true,"attachmentsFolder":null)"),
            std::string::npos);
}

}  // namespace
}  // namespace tessary::app::commands
