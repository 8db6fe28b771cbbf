/*
 * Drives vault_unlock and the private-key migration against a scripted account server and a stored
 * profile, then reads the outcome from the answer, the session state, the server's request log and
 * the profile as stored afterwards. A password is checked offline first, and the server is asked
 * only when an account vault refuses it, so request counts show which way was taken. Tests that
 * loop over cases build a new UnlockWorld each time, because sessions, cached tokens and recorded
 * requests would otherwise carry over.
 */
#include "app/commands/unlock/unlock_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/background/relogin.h"
#include "app/commands/status/app_status_answer.h"
#include "app/commands/tests/support/unlock_world.h"
#include "app/config/app_config.h"
#include "crypto/secure_buffer.h"
#include "tests/support/test_db.h"
#include "vault/account.h"

namespace tessary::app::unlock_test {
namespace {

using nlohmann::json;
using tessary::test::Reply;

// Profiles are saved under kPassword. kNewPassword is known only to the scripted server until a
// successful sign-in rewrites the stored profile.
constexpr std::string_view kPassword = "cavalo correto bateria";
constexpr std::string_view kNewPassword = "grampo novo do outro aparelho";

class VaultUnlockTest : public ::testing::Test {
 protected:
  UnlockWorld u;
  // Works on the fixture's own world only; tests with a world per case build the arguments and
  // call the command themselves.
  commands::CommandAnswer unlock(const std::string& id, std::string_view password) {
    return u.call(&commands::vault_unlock, "vault_unlock", json{{"profileId", id}, {"password", password}});
  }
  // The account server accepts `password` for the profile's account.
  void server_accepts(std::string_view password, const std::string& email) {
    // The prelogin answer supplies the key derivation settings the sign-in needs before it can ask
    // for a token, so both routes have to be scripted.
    u.server.on("POST", kPreloginPath, Reply::json(200, {{"Kdf", 0}, {"KdfIterations", 100000}}));
    u.server.on("POST", kTokenPath, Reply::json(200, grant_answer(u.user_key, password, email)));
  }
};

TEST_F(VaultUnlockTest, LocalVaultOpensOnlyWithItsPasswordAndIsRemembered) {
  u.save_profile("local", kPassword, false);
  auto missing = unlock("nenhum", kPassword);
  EXPECT_EQ(missing.error(), AppError::make("NOT_FOUND", "Perfil não encontrado").serialize());

  // The password is taken literally: the second one is the right password with a leading space,
  // which must not be trimmed, and an empty one gets the same refusal rather than an argument
  // error.
  for (std::string_view wrong : {std::string_view(""), std::string_view(" cavalo correto bateria")}) {
    auto refused = unlock("local", wrong);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), AppError::make("WRONG_PASSWORD", "senha mestra incorreta").serialize());
  }
  EXPECT_FALSE(u.w.state.sessions().current());
  // A vault that does not sync returns its local refusal directly, so even wrong passwords cause
  // no traffic.
  EXPECT_EQ(u.server.request_count(), 0u);

  auto opened = unlock("local", kPassword);
  ASSERT_TRUE(opened) << opened.error().dump();
  EXPECT_EQ(json::parse(*opened)["unlockedProfileId"], "local");
  EXPECT_EQ(json::parse(*opened)["lastProfileId"], "local");
  // Loaded again from disk, which shows that the id was written and not just reported in the
  // answer.
  EXPECT_EQ(AppConfig::load(u.w.dir.path()).last_profile_id, "local");
  EXPECT_FALSE(u.w.state.sync_coordinator().sync_requested());
  EXPECT_EQ(u.server.request_count(), 0u);
  EXPECT_TRUE(u.w.hubs.started().empty());  // a local vault has no hub
}

TEST_F(VaultUnlockTest, UnwritableConfigurationIsAnIoErrorWithTheVaultLeftOpen) {
  u.save_profile("local", kPassword, false);
  // A folder in the file's place: the new file cannot be renamed over it.
  std::filesystem::remove(u.w.dir.path() / "config.json");
  std::filesystem::create_directories(u.w.dir.path() / "config.json" / "ocupado");
  auto answer = unlock("local", kPassword);
  EXPECT_EQ(UnlockWorld::code_of(answer), "IO");
  // The session is installed before the profile id is written, so an IO answer does not mean the
  // vault is closed. A caller has to allow for an error together with an open session.
  ASSERT_TRUE(u.w.state.sessions().current());
  EXPECT_EQ(u.w.state.sessions().current()->profile_id(), "local");
}

TEST_F(VaultUnlockTest, StoredKdfOutOfRangeIsACryptoErrorEvenForAnAccount) {
  store::Profile p = u.save_profile("conta", kPassword, true);
  // One below the 100000 iterations used in the prelogin answers here. The password is right, so
  // the refusal can only come from the stored settings.
  p.kdf_iterations = 99999;
  ASSERT_TRUE(u.store->save_profile(p));
  EXPECT_EQ(UnlockWorld::code_of(unlock("conta", kPassword)), "CRYPTO");
  // Only WRONG_PASSWORD leads on to the server; any other local error is returned at once,
  // although this profile syncs.
  EXPECT_EQ(u.server.request_count(), 0u);
}

TEST_F(VaultUnlockTest, AccountVaultOpensOfflineAndLeavesTheSignInToTheBackground) {
  u.save_profile("conta", kPassword, true);
  // The background check finds the stored sign-in still good.
  u.server.on("POST", kTokenPath, Reply::json(200, {{"access_token", "at-1"}, {"expires_in", 3600}}));
  auto opened = unlock("conta", kPassword);
  ASSERT_TRUE(opened) << opened.error().dump();
  EXPECT_EQ(json::parse(*opened)["unlockedProfileId"], "conta");
  EXPECT_TRUE(u.w.state.sync_coordinator().sync_requested());
  EXPECT_EQ(u.w.hubs.started(), std::vector<std::string>{"conta"});
  // The sign-in check is posted to the blocking pool and may still be running when unlock returns,
  // so the runtime is shut down before the grants are counted.
  u.w.runtime.shutdown();
  EXPECT_EQ(u.password_grants(), 0u);
}

TEST_F(VaultUnlockTest, PasswordChangedElsewhereOpensThroughTheServer) {
  const store::Profile before = u.save_profile("conta", kPassword, true);
  // With another profile open, the install has a session to end. A token cached before that point
  // would be at risk, which is why vault_unlock caches it in the callback that receives the new
  // session's mark.
  u.w.state.install_session(app::test::unlocked_session("outro"));
  server_accepts(kNewPassword, before.email);
  // The stored verifier still belongs to kPassword, so the offline check answers WRONG_PASSWORD
  // and the sign-in at the server follows.
  auto opened = unlock("conta", kNewPassword);
  ASSERT_TRUE(opened) << opened.error().dump();
  // The other profile's session ended as a lock ends it; the new sign-in's token survives that.
  EXPECT_EQ(u.w.host.event_names(), std::vector<std::string>{"vault-locked"});
  EXPECT_EQ(u.w.state.sessions().current()->profile_id(), "conta");
  EXPECT_EQ(u.w.state.sessions().valid_cached_token("conta"), "at-novo");
  EXPECT_FALSE(u.w.state.sessions().session_expired());
  // The rebuilt profile is stored: the new password now opens it offline.
  const store::Profile after = u.stored("conta");
  EXPECT_NE(after.local_verifier, before.local_verifier);
  EXPECT_TRUE(vault::verify_master_password(after, kNewPassword));
  // The verifier is replaced, not added to: the old password stops opening this profile offline.
  EXPECT_FALSE(vault::verify_master_password(after, kPassword));
}

// Whatever stops the sign-in, open_either_way only logs its code and returns the error kept from
// the offline check. The answer therefore reads the same for a refusal, a two-step demand and a
// dropped connection.
TEST_F(VaultUnlockTest, ServerThatDoesNotAcceptThePasswordGivesTheLocalRefusal) {
  struct Case {
    const char* name;
    Reply prelogin;
    Reply token;
  };
  const Reply prelogin = Reply::json(200, {{"Kdf", 0}, {"KdfIterations", 100000}});
  const std::vector<Case> cases = {
      {"refused", prelogin, Reply::json(400, {{"error", "invalid_grant"}})},
      {"two-step demanded", prelogin, Reply::json(400, {{"error", "invalid_grant"}, {"TwoFactorProviders", {0}}})},
      {"unreachable", Reply::dropped(), Reply::dropped()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnlockWorld world;
    world.save_profile("conta", kPassword, true);
    world.server.on("POST", kPreloginPath, c.prelogin);
    world.server.on("POST", kTokenPath, c.token);
    commands::CommandArgs a("vault_unlock", json{{"profileId", "conta"}, {"password", kNewPassword}});
    auto refused = commands::vault_unlock(&world.w.state, a);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), AppError::make("WRONG_PASSWORD", "senha mestra incorreta").serialize());
    EXPECT_FALSE(world.w.state.sessions().current());
    EXPECT_FALSE(world.w.state.sessions().valid_cached_token("conta"));
    // Exactly one prelogin shows that the server was asked, and that a dropped connection is not
    // tried again.
    EXPECT_EQ(world.server.requests_to("POST", kPreloginPath).size(), 1u);
  }
}

TEST_F(VaultUnlockTest, OrganizationKeysThatCannotBeLoadedAreTheirOwnError) {
  struct Case {
    const char* name;
    std::string_view password;  // the stored one opens offline; the new one only through the server
  };
  for (const Case& c : {Case{"offline", kPassword}, Case{"through the server", kNewPassword}}) {
    SCOPED_TRACE(c.name);
    UnlockWorld world;
    const store::Profile p = world.save_profile("conta", kPassword, true);
    world.server.on("POST", kPreloginPath, Reply::json(200, {{"Kdf", 0}, {"KdfIterations", 100000}}));
    world.server.on("POST", kTokenPath, Reply::json(200, grant_answer(world.user_key, kNewPassword, p.email)));
    // The organizations cannot be read; everything before them works.
    store::testing::exec(*world.store, "ALTER TABLE organizations RENAME TO organizacoes_fora");
    commands::CommandArgs a("vault_unlock", json{{"profileId", "conta"}, {"password", c.password}});
    auto refused = commands::vault_unlock(&world.w.state, a);
    ASSERT_FALSE(refused);
    // The organization keys are loaded after either way has accepted the password, and that error
    // is passed on unchanged. Folding it into WRONG_PASSWORD would blame a password that was
    // right.
    EXPECT_EQ(UnlockWorld::code_of(refused), "STORE") << refused.error().dump();
    // The keys are loaded before the install, so a failure leaves no half-ready session behind.
    EXPECT_FALSE(world.w.state.sessions().current());
  }
}

TEST_F(VaultUnlockTest, LockOrOtherUnlockDuringTheServerWayIsNotUndone) {
  for (const bool other_unlock : {false, true}) {
    SCOPED_TRACE(other_unlock ? "another profile unlocked" : "locked");
    UnlockWorld world;
    const store::Profile p = world.save_profile("conta", kPassword, true);
    // Kept in a variable so that the check below can compare the pointer: the very session the
    // other unlock installed must still be there.
    const auto other = app::test::unlocked_session("outro");
    world.server.on("POST", kPreloginPath, Reply::json(200, {{"Kdf", 0}, {"KdfIterations", 100000}}));
    // The handler runs while vault_unlock waits for its token, after it has taken its mark. The
    // grant it returns is good, so only the outdated mark can stop the install.
    world.server.on("POST", kTokenPath, [&](const tessary::test::RecordedRequest&) {
      // No session is open at this moment, yet the lock must still make the earlier mark outdated.
      world.w.state.lock();
      if (other_unlock) world.w.state.install_session(other);
      return Reply::json(200, grant_answer(world.user_key, kNewPassword, p.email));
    });
    commands::CommandArgs a("vault_unlock", json{{"profileId", "conta"}, {"password", kNewPassword}});
    auto dropped = commands::vault_unlock(&world.w.state, a);
    ASSERT_FALSE(dropped);
    EXPECT_EQ(dropped.error(), AppError::make("LOCKED", "O cofre está bloqueado").serialize());
    EXPECT_EQ(world.w.state.sessions().current(), other_unlock ? other : nullptr);
    EXPECT_FALSE(world.w.state.sessions().valid_cached_token("conta"));
    // A dropped unlock is not remembered either; the last profile stays unset.
    EXPECT_FALSE(AppConfig::load(world.w.dir.path()).last_profile_id);
  }
}

TEST_F(VaultUnlockTest, UnlockingAnotherProfileEndsTheCurrentOneAsALock) {
  u.save_profile("b", kPassword, false);
  u.w.state.install_session(app::test::unlocked_session("a"));
  // Sets up state that must not outlive the session of "a": a cached token, the expired flag and a
  // parked sign-in.
  u.w.state.sessions().cache_access_token("a", crypto::SecretText("token-de-a"), 3600);
  u.w.state.sessions().set_session_expired(true);
  PendingLogin pending;
  pending.email = "x@exemplo.com";
  u.w.state.sign_ins().park(std::move(pending));
  // Read after the setup, so only the unlock of "b" can account for a higher epoch.
  const auto epoch = u.w.state.sessions().epoch();

  ASSERT_TRUE(unlock("b", kPassword));
  EXPECT_EQ(u.w.state.sessions().current()->profile_id(), "b");
  EXPECT_GT(u.w.state.sessions().epoch(), epoch);
  EXPECT_FALSE(u.w.state.sessions().valid_cached_token("a"));
  // "b" opens offline and brings no token, so vault_unlock's callback returns before it resets
  // this flag. Ending the old session is what clears it.
  EXPECT_FALSE(u.w.state.sessions().session_expired());
  {
    // The inner scope releases the lock on the parked sign-in as soon as it has been looked at.
    auto lock = u.w.state.sign_ins().login();
    EXPECT_FALSE(*lock);
  }
  EXPECT_EQ(u.w.host.event_names(), std::vector<std::string>{"vault-locked"});
}

TEST_F(VaultUnlockTest, BackgroundSignInCheckOfAnEndedUnlockDoesNothing) {
  u.save_profile("conta", kPassword, true);
  u.w.state.install_session(app::test::unlocked_session("conta", true));
  const SessionMark mark = u.w.state.sessions().mark();
  // Locked and opened again since: the check belongs to the unlock that ended.
  u.w.state.lock();
  // The profile id is the same as before, so comparing ids would not tell the two unlocks apart;
  // the mark does.
  u.w.state.install_session(app::test::unlocked_session("conta", true));
  // A check that went ahead would meet this refusal and could report needs_login for a session it
  // does not belong to.
  u.server.on("POST", kTokenPath, Reply::json(400, {{"error", "invalid_grant"}}));
  // Called directly on the test's thread, so its effects can be checked without waiting for the
  // pool.
  background::relogin_task(u.w.state, crypto::SecureBuffer::copy_of(kPassword), mark);
  EXPECT_EQ(u.server.request_count(), 0u);
  EXPECT_NE(u.w.state.sync_coordinator().sync_status().state, "needs_login");
}

TEST_F(VaultUnlockTest, LocalVaultsLegacyKeyIsMigratedAtUnlock) {
  u.save_profile("local", kPassword, false, true);
  ASSERT_TRUE(unlock("local", kPassword));
  const store::Profile after = u.stored("local");
  EXPECT_NE(after.encrypted_private_key, legacy_private_key());
  // A vault that does not sync finishes its migration inside vault_unlock, before the status is
  // answered, so the next call finds nothing to do.
  EXPECT_FALSE(u.w.state.sessions().current()->pending_key_migration());
  EXPECT_EQ(commands::migrate_private_key_if_needed(u.w.state).value(), std::nullopt);
  EXPECT_EQ(u.server.request_count(), 0u);
}

TEST_F(VaultUnlockTest, AccountVaultsLegacyKeyGoesToTheServer) {
  u.save_profile("conta", kPassword, true, true);
  const std::string migrate_path = "/api/v1/accounts/private-key/migrate";
  u.server.on("GET", "/api/accounts/profile",
              Reply::json(200, {{"PrivateKey", legacy_private_key()}, {"PublicKey", key_pair().public_key}}));
  u.server.on("POST", migrate_path, Reply::empty(200));
  u.server.on("POST", kTokenPath, Reply::json(200, {{"access_token", "at-1"}, {"expires_in", 3600}}));
  ASSERT_TRUE(unlock("conta", kPassword));
  // An account vault's migration waits for the work after a sync.
  EXPECT_TRUE(u.w.state.sessions().current()->pending_key_migration());
  // The unlock was offline and brought no token. Caching one here keeps the migration independent
  // of how far the background check has got.
  u.w.state.sessions().cache_access_token("conta", crypto::SecretText("at-1"), 3600);

  auto migrated = commands::migrate_private_key_if_needed(u.w.state);
  ASSERT_TRUE(migrated) << migrated.error().message;
  EXPECT_EQ(*migrated, "chave privada da conta migrada para o formato cifrado");
  const auto upload = u.server.requests_to("POST", migrate_path);
  ASSERT_EQ(upload.size(), 1u);
  // The hash of the password just typed proves it to the server.
  const auto sent = json::parse(upload[0].body);
  // Computed again from the password and the account's e-mail, so a hash made from another
  // password or address would not match.
  const auto hash = crypto::hash_master_password(master_key_of(kPassword, "conta@exemplo.com"), kPassword).value();
  EXPECT_EQ(sent["masterPasswordHash"], std::string(hash.view()));
  // The stored profile has to change along with the server, and the pending mark has to go, or the
  // next run would upload again.
  EXPECT_NE(u.stored("conta").encrypted_private_key, legacy_private_key());
  EXPECT_EQ(commands::migrate_private_key_if_needed(u.w.state).value(), std::nullopt);
}

// Fixes the order of the checks: an open session first, then whether a migration is pending, and
// only after that the store and the account guard.
TEST(PrivateKeyMigration, NeedsAnUnlockedVaultButNothingElseWhenNoneIsPending) {
  app::test::AppWorld w;
  auto locked = commands::migrate_private_key_if_needed(w.state);
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error(), AppError::make("LOCKED", "O cofre está bloqueado"));
  // No store, an expired account sign-in: neither is reached.
  w.state.install_session(app::test::unlocked_session("conta", true));
  w.state.sessions().set_session_expired(true);
  auto nothing = commands::migrate_private_key_if_needed(w.state);
  ASSERT_TRUE(nothing) << nothing.error().message;
  EXPECT_EQ(*nothing, std::nullopt);
}

}  // namespace
}  // namespace tessary::app::unlock_test
