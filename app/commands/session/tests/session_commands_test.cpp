/*
 * Runs the session commands through call_command against an AppWorld, and checks both their
 * answers and what they leave behind. The sign-out tests use a real SQLite store in the world's
 * directory and read the row back afterwards, because the answer alone does not show which fields
 * were written.
 */
#include "app/commands/session/session_commands.h"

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

TEST(VaultLockCommand, AnswersNullAndLocksOnce) {
  AppWorld w;
  w.state.install_session(unlocked_session("p1"));
  EXPECT_EQ(call_command(vault_lock, w.state, "vault_lock"), CommandAnswer("null"));
  // The second lock finds nothing to lock: it still answers null, but the event list below must
  // hold a single vault-locked.
  EXPECT_EQ(call_command(vault_lock, w.state, "vault_lock"), CommandAnswer("null"));
  EXPECT_EQ(w.host.event_names(), std::vector<std::string>{"vault-locked"});
}

// An account vault open over a SQLite store, its refresh token stored.
struct OpenAccountVault {
  // The order of these members matters. The store opens its file under w.dir, so w must be built
  // before it and destroyed after it, and the tests' structured bindings take the members in this
  // order.
  AppWorld w;
  store::Store store = *store::Store::open(store::SqliteLocation{w.dir.path() / "vault.db"});
  store::Profile p = [] {
    auto profile = vault_profile("p1", true, "2025-01-01T00:00:00.000Z");
    profile.encrypted_refresh_token = "2.t|o|k";
    return profile;
  }();

  OpenAccountVault() {
    // The row and the session start from the same profile, so later differences come from the test
    // or the command.
    EXPECT_TRUE(store.save_profile(p));
    w.state.store_slot().install(store);
    w.state.install_session(vault::VaultSession::create(p, *crypto::SymmetricKey::generate()));
  }
};

TEST(VaultSignOutCommand, AnAccountVaultForgetsItsRefreshTokenAndLocks) {
  OpenAccountVault v;
  auto& [w, store, p] = v;
  // Cached beforehand, so that finding no valid token after the call shows that sign-out cleared
  // it.
  w.state.sessions().cache_access_token("p1", crypto::SecretText("tok"), 3600);

  const auto status = answer_json(call_command(vault_sign_out, w.state, "vault_sign_out"));
  EXPECT_TRUE(status["unlockedProfileId"].is_null());
  EXPECT_FALSE(w.state.sessions().valid_cached_token("p1"));
  auto stored = store.get_profile("p1");
  // Two checks in one: the read succeeded, and it found a row.
  ASSERT_TRUE(stored && *stored);
  EXPECT_FALSE((*stored)->encrypted_refresh_token.has_value());
  // p still holds the values from before the call, so a new updated_at beside an unchanged email
  // shows the row was changed, not replaced.
  EXPECT_NE((*stored)->updated_at, p.updated_at);
  EXPECT_EQ((*stored)->email, p.email);
}

TEST(VaultSignOutCommand, KeepsTheSyncRecordedAfterTheVaultOpened) {
  OpenAccountVault v;
  auto& [w, store, p] = v;
  // A sync stamps the stored row after the session took its copy of it.
  auto synced = p;
  // Only the row gets this stamp. If sign-out saved the session's whole profile, the older
  // last_sync_at would overwrite it and the last check would fail.
  synced.last_sync_at = "2025-01-02T10:00:00.000Z";
  ASSERT_TRUE(store.save_profile(synced));

  ASSERT_TRUE(call_command(vault_sign_out, w.state, "vault_sign_out"));
  auto stored = store.get_profile("p1");
  ASSERT_TRUE(stored && *stored);
  EXPECT_FALSE((*stored)->encrypted_refresh_token.has_value());
  EXPECT_EQ((*stored)->last_sync_at, synced.last_sync_at);
}

TEST(VaultSignOutCommand, ALocalVaultIsOnlyLocked) {
  AppWorld w;
  auto store = store::Store::open(store::SqliteLocation{w.dir.path() / "vault.db"});
  ASSERT_TRUE(store);
  auto p = vault_profile("p1", false, "2025-01-01T00:00:00.000Z");
  ASSERT_TRUE(store->save_profile(p));
  w.state.store_slot().install(*store);
  w.state.install_session(vault::VaultSession::create(p, *crypto::SymmetricKey::generate()));
  EXPECT_TRUE(call_command(vault_sign_out, w.state, "vault_sign_out"));
  auto stored = store->get_profile("p1");
  ASSERT_TRUE(stored && *stored);
  // Compares the whole row, so even a refreshed updated_at would fail: without sync, sign-out must
  // not write to the store.
  EXPECT_EQ(**stored, p);
  EXPECT_FALSE(w.state.sessions().current());
}

TEST(ReloginCommand, ChecksItsArgumentsBeforeAnything) {
  AppWorld w;
  auto missing = call_command(account_relogin, w.state, "account_relogin");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "invalid args `password` for command `account_relogin`: command account_relogin missing required key "
            "password");
  // These arguments are well formed, a null twoFactor included, so the call gets past reading them
  // and fails with LOCKED because no session is installed.
  auto local =
      call_command(account_relogin, w.state, "account_relogin", json{{"password", "x"}, {"twoFactor", nullptr}});
  ASSERT_FALSE(local);
  EXPECT_EQ(local.error()["code"], "LOCKED");
}

}  // namespace
}  // namespace tessary::app::commands
