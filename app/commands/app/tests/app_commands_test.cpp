/*
 * Runs the application commands against a test world with its own state, temporary folder and
 * recording host, and checks the JSON they answer. Tests that need a store open a SQLite file in
 * that folder and install it, then install a session to stand for an unlocked vault. Checks after
 * a command go to the store, the session slot or the host as well as the answer, since a right
 * answer alone wouldn't show that a token was forgotten or a page opened.
 */
#include "app/commands/app/app_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/tests/support/vault_test_world.h"
#include "app/tests/app_state_fixture.h"

namespace tessary::app::commands {
namespace {

using nlohmann::json;
using test::AppWorld;
using test::unlocked_session;

// The name matters beyond labelling: it appears in the text of argument faults. The default is an
// empty object, so a missing key is reported as such.
CommandAnswer call(CommandFunction f, AppState& state, std::string_view name, json args = json::object()) {
  CommandArgs a(name, std::move(args));
  return f(&state, a);
}

// A refusal is recorded as a failure together with its content, and a null value is returned
// because there is nothing to parse.
json parsed(const CommandAnswer& answer) {
  EXPECT_TRUE(answer) << (answer ? "" : answer.error().dump());
  return answer ? json::parse(*answer) : json();
}

using testing::vault_profile;

TEST(AppStatusCommand, FirstStartIsTheDefaultsWithNoStorage) {
  AppWorld w;
  const auto answer = call(app_status, w.state, "app_status");
  ASSERT_TRUE(answer);
  // Compared as text rather than parsed, so the order of the keys and the explicit nulls are
  // pinned along with the values.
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
  // Only the configuration is changed and no store is installed, which is the situation of a
  // database that could not be opened.
  ASSERT_TRUE(w.state.config().update([](AppConfig& c) {
    c.storage = PostgresStorage{.protected_url = "AAAA", .display = "ana@srv:5432/cofre"};
    c.attachments_folder = "/anexos";
  }));
  const auto status = parsed(call(app_status, w.state, "app_status"));
  // The location is the display text. The protected address isn't part of the answer, and an
  // unopened store reports no migrations and no attachments.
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
  // Both profiles carry a recovery wrapping, so the different "hasRecovery" values can come only
  // from one being synchronized and the other local.
  local.recovery_key_wrapped = "2.r|e|c";
  auto account = vault_profile("a-account", true, "2025-01-01T00:00:00.000Z");
  account.recovery_key_wrapped = "2.r|e|c";
  account.server_url = "https://self.example";
  // The newer profile is saved first, so the expected order can't be mere insertion order.
  ASSERT_TRUE(store->save_profile(local));
  ASSERT_TRUE(store->save_profile(account));
  w.state.store_slot().install(*store);
  w.state.install_session(unlocked_session("b-local"));
  ASSERT_TRUE(w.state.config().update([](AppConfig& c) { c.last_profile_id = "b-local"; }));

  const auto status = parsed(call(app_status, w.state, "app_status"));
  ASSERT_EQ(status["profiles"].size(), 2u);
  EXPECT_EQ(status["profiles"][0]["id"], "a-account");
  EXPECT_EQ(status["profiles"][0]["hasRecovery"], false);
  EXPECT_EQ(status["profiles"][0]["serverUrl"], "https://self.example");
  EXPECT_EQ(status["profiles"][1]["hasRecovery"], true);
  EXPECT_TRUE(status["profiles"][1]["name"].is_null());
  EXPECT_TRUE(status["profiles"][1]["tenantSlug"].is_null());
  EXPECT_EQ(status["unlockedProfileId"], "b-local");
  w.state.lock();
  const auto locked = parsed(call(app_status, w.state, "app_status"));
  // Locking clears the unlocked id. The last profile id comes from the configuration and stays, so
  // it is still known which vault was used.
  EXPECT_TRUE(locked["unlockedProfileId"].is_null());
  EXPECT_EQ(locked["lastProfileId"], "b-local");
}

TEST(VaultLockCommand, AnswersNullAndLocksOnce) {
  AppWorld w;
  w.state.install_session(unlocked_session("p1"));
  EXPECT_EQ(call(vault_lock, w.state, "vault_lock"), CommandAnswer("null"));
  // The second call finds nothing to lock. It still answers null, but the single event below shows
  // that it announces nothing.
  EXPECT_EQ(call(vault_lock, w.state, "vault_lock"), CommandAnswer("null"));
  EXPECT_EQ(w.host.event_names(), std::vector<std::string>{"vault-locked"});
}

TEST(VaultSignOutCommand, AnAccountVaultForgetsItsRefreshTokenAndLocks) {
  AppWorld w;
  auto store = store::Store::open(store::SqliteLocation{w.dir.path() / "vault.db"});
  ASSERT_TRUE(store);
  auto p = vault_profile("p1", true, "2025-01-01T00:00:00.000Z");
  p.encrypted_refresh_token = "2.t|o|k";
  ASSERT_TRUE(store->save_profile(p));
  w.state.store_slot().install(*store);
  w.state.install_session(vault::VaultSession::create(p, *crypto::SymmetricKey::generate()));
  // Given a long lifetime, so the token is missing afterwards because sign-out cleared it and not
  // because it expired.
  w.state.sessions().cache_access_token("p1", "tok", 3600);

  const auto status = parsed(call(vault_sign_out, w.state, "vault_sign_out"));
  EXPECT_TRUE(status["unlockedProfileId"].is_null());
  EXPECT_FALSE(w.state.sessions().valid_cached_token("p1"));
  // Read back from the store, since the answer doesn't show whether the refresh token was removed
  // on disk.
  auto stored = store->get_profile("p1");
  ASSERT_TRUE(stored && *stored);
  EXPECT_FALSE((*stored)->encrypted_refresh_token.has_value());
  // The changed timestamp shows the profile was saved anew, while the unchanged email shows the
  // rest was kept.
  EXPECT_NE((*stored)->updated_at, p.updated_at);
  EXPECT_EQ((*stored)->email, p.email);
}

TEST(VaultSignOutCommand, ALocalVaultIsOnlyLocked) {
  AppWorld w;
  auto store = store::Store::open(store::SqliteLocation{w.dir.path() / "vault.db"});
  ASSERT_TRUE(store);
  auto p = vault_profile("p1", false, "2025-01-01T00:00:00.000Z");
  ASSERT_TRUE(store->save_profile(p));
  w.state.store_slot().install(*store);
  w.state.install_session(vault::VaultSession::create(p, *crypto::SymmetricKey::generate()));
  EXPECT_TRUE(call(vault_sign_out, w.state, "vault_sign_out"));
  auto stored = store->get_profile("p1");
  ASSERT_TRUE(stored && *stored);
  // The whole profile is compared, including its update time, so even a save that changed nothing
  // else would be noticed.
  EXPECT_EQ(**stored, p);
  EXPECT_FALSE(w.state.sessions().current());
}

// One row of the page table. The two nulls choose the branch: without a profile server the
// configured address is used, and without an opened address a refusal with the given message is
// expected.
struct OpenWebCase {
  const char* page;
  const char* configured;
  const char* profile_server;  // null: locked vault
  const char* opened;          // null: refused
  const char* message;
};

class OpenWebCommand : public ::testing::TestWithParam<OpenWebCase> {};

TEST_P(OpenWebCommand, OpensThePageOfTheRightServerOrRefuses) {
  const auto& c = GetParam();
  AppWorld w;
  ASSERT_TRUE(w.state.config().update([&](AppConfig& cfg) { cfg.account_server_url = c.configured; }));
  if (c.profile_server != nullptr) {
    // The profile is synchronized and has its own server, which must win over the configured
    // address.
    auto p = vault_profile("p1", true, "2025-01-01T00:00:00.000Z");
    p.server_url = c.profile_server;
    w.state.install_session(vault::VaultSession::create(p, *crypto::SymmetricKey::generate()));
  }
  const auto answer = call(open_web, w.state, "open_web", json{{"page", c.page}});
  if (c.opened != nullptr) {
    EXPECT_EQ(answer, CommandAnswer("null"));
    // The whole list is compared, so opening a second address would fail as well.
    EXPECT_EQ(w.host.opened, std::vector<std::string>{c.opened});
  } else {
    ASSERT_FALSE(answer);
    // The complete error is compared, not just its code, as both refusals share INVALID_INPUT and
    // differ in the message.
    EXPECT_EQ(answer.error(), AppError::make("INVALID_INPUT", c.message).serialize());
    EXPECT_TRUE(w.host.opened.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenWebCommand,
    ::testing::Values(
        OpenWebCase{"account", "https://conta.exemplo", "https://self.exemplo/", "https://self.exemplo/settings", ""},
        OpenWebCase{"account", "https://conta.exemplo//", nullptr, "https://conta.exemplo/settings", ""},
        OpenWebCase{"passkeys", "https://conta.exemplo", nullptr, "https://conta.exemplo/settings?tab=passkeys", ""},
        OpenWebCase{"help", "http://localhost:8080", nullptr, "http://localhost:8080/help", ""},
        OpenWebCase{"Account", "https://conta.exemplo", nullptr, nullptr, "Página desconhecida"},
        OpenWebCase{"", "https://conta.exemplo", nullptr, nullptr, "Página desconhecida"},
        OpenWebCase{"vault", "http://192.168.0.10", nullptr, nullptr, "Endereço do servidor inválido"},
        OpenWebCase{"vault", "https://user:pw@conta.exemplo", nullptr, nullptr, "Endereço do servidor inválido"}));

TEST(SyncCommands, StatusAndSyncNowOnLockedAndLocalVaults) {
  AppWorld w;
  EXPECT_EQ(
      call(sync_status, w.state, "sync_status"),
      CommandAnswer(R"({"state":"idle","lastSyncAt":null,"message":null,"pending":0,"conflicts":0,"report":null})"));
  // With no session the refusal is LOCKED. An unlocked local vault gets past that check and is
  // refused as SYNC_DISABLED instead.
  auto locked = call(sync_now, w.state, "sync_now");
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error()["code"], "LOCKED");

  w.state.install_session(unlocked_session("p1", false));
  auto local = call(sync_now, w.state, "sync_now");
  ASSERT_FALSE(local);
  EXPECT_EQ(local.error(),
            AppError::make("SYNC_DISABLED", "Este cofre não sincroniza com a Conta Tessary").serialize());
}

TEST(SyncCommands, ReloginChecksItsArgumentsBeforeAnything) {
  AppWorld w;
  auto missing = call(account_relogin, w.state, "account_relogin");
  ASSERT_FALSE(missing);
  // An argument fault is a plain JSON string, unlike the refusals of a command, which are objects
  // with a code.
  EXPECT_EQ(missing.error(),
            "invalid args `password` for command `account_relogin`: command account_relogin missing required key "
            "password");
  // A null "twoFactor" counts as absent, so both arguments are accepted and the call gets as far
  // as finding no unlocked vault.
  auto local = call(account_relogin, w.state, "account_relogin", json{{"password", "x"}, {"twoFactor", nullptr}});
  ASSERT_FALSE(local);
  EXPECT_EQ(local.error()["code"], "LOCKED");
}

}  // namespace
}  // namespace tessary::app::commands
