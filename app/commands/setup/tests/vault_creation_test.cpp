/*
 * Drives the two setup commands that make a vault and checks what they answer, what they store and
 * which session they leave open. The local tests send JSON input straight to the command and read
 * the stored profile back; the fixture tests park an account sign-in first and then ask for the
 * vault. Two of the tests also lock and unlock, to show that the stored profile opens again with
 * the same password.
 */
#include "app/commands/setup/vault_creation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/session/session_commands.h"
#include "app/commands/tests/support/unlock_world.h"
#include "app/commands/unlock/unlock_commands.h"
#include "app/config/app_config.h"
#include "vault/account.h"

namespace tessary::app::unlock_test {
namespace creation {
namespace {

using nlohmann::json;
using tessary::test::Reply;

// Used for the sign-in and again for the later unlock, so the unlock shows that the stored vault
// answers to the account's password.
constexpr std::string_view kAccountPassword = "cavalo correto bateria";

// Takes loose JSON rather than a typed struct, so that tests can also send the array form and
// records that are too short.
commands::CommandAnswer create_local(UnlockWorld& u, json input) {
  return u.call(&commands::setup_create_local_vault, "setup_create_local_vault", json{{"input", std::move(input)}});
}

TEST(LocalVaultCreation, FirstStartCreatesLocksAndUnlocks) {
  UnlockWorld u;
  // Twelve characters, fourteen bytes: characters are counted.
  const std::string password = "ação-segura1";
  // The stray blanks and capitals are deliberate: the stored e-mail and name are compared with
  // their cleaned forms below.
  auto created = create_local(u, {{"email", "  Ana@Exemplo.COM "}, {"name", "  Ana  "}, {"password", password}});
  ASSERT_TRUE(created) << created.error().dump();
  const json answer = json::parse(*created);
  const std::string code = answer["recoveryCode"];
  EXPECT_EQ(code.size(), 39u);
  // Digits, a dash and the capital letters without I, L, O and U; npos means no character falls
  // outside that set.
  EXPECT_EQ(code.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ-"), std::string::npos);
  const std::string id = answer["status"]["unlockedProfileId"];
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(answer["status"]["lastProfileId"], id);
  // Loaded afresh from the folder, so this proves the id was written to disk and not just kept in
  // memory.
  EXPECT_EQ(AppConfig::load(u.w.dir.path()).last_profile_id, id);

  const store::Profile stored = u.stored(id);
  EXPECT_EQ(stored.email, "ana@exemplo.com");
  EXPECT_EQ(stored.name, "Ana");
  EXPECT_EQ(stored.kdf_type, 0);
  EXPECT_EQ(stored.kdf_iterations, 600000);
  EXPECT_FALSE(stored.sync_enabled);
  EXPECT_TRUE(stored.recovery_key_wrapped);
  EXPECT_EQ(stored.public_key, u.w.state.sessions().current()->profile().public_key);

  // Creation leaves the vault open, so it has to be locked before an unlock can prove anything
  // about the stored profile.
  ASSERT_TRUE(u.call(&commands::vault_lock, "vault_lock", json::object()));
  EXPECT_FALSE(u.w.state.sessions().current());
  const auto unlock = [&](std::string_view typed) {
    return u.call(&commands::vault_unlock, "vault_unlock", json{{"profileId", id}, {"password", typed}});
  };
  // One leading blank is enough to fail: the password is used as typed, unlike the e-mail and the
  // name.
  EXPECT_EQ(UnlockWorld::code_of(unlock(" " + password)), "WRONG_PASSWORD");
  auto opened = unlock(password);
  ASSERT_TRUE(opened) << opened.error().dump();
  EXPECT_EQ(u.w.state.sessions().current()->profile_id(), id);
  // The sealed private key of the new vault opens with its user key: no migration pending.
  EXPECT_FALSE(u.w.state.sessions().current()->pending_key_migration());
  // Counted after the unlock as well, so neither making nor opening a local vault contacts the
  // server.
  EXPECT_EQ(u.server.request_count(), 0u);
}

TEST(LocalVaultCreation, RefusesBadInputBeforeMakingAnything) {
  struct Case {
    json input;
    std::string message;
  };
  // "onze-letras" has 11 characters and "doze-letras!" has 12. The second case breaks both rules
  // and expects the password message, which pins the order of the checks; the last one uses the
  // array form.
  const std::vector<Case> cases = {
      {{{"email", "ana@exemplo.com"}, {"password", "onze-letras"}},
       "A senha mestra precisa de pelo menos 12 caracteres"},
      {{{"email", "sem arroba"}, {"password", "onze-letras"}}, "A senha mestra precisa de pelo menos 12 caracteres"},
      {{{"email", "   "}, {"name", nullptr}, {"password", "doze-letras!"}}, "Informe um e-mail válido"},
      {json::array({"ana.exemplo.com", nullptr, "doze-letras!"}), "Informe um e-mail válido"},
  };
  UnlockWorld u;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.dump());
    auto refused = create_local(u, c.input);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), AppError::make("INVALID_INPUT", c.message).serialize());
  }
  // All the cases share one world, so a profile left behind by any of them would show up here.
  EXPECT_TRUE(u.store->list_profiles().value().empty());
  EXPECT_FALSE(u.w.state.sessions().current());

  // Two elements instead of three fail while the input is being read, so the error is plain text
  // without an error code.
  auto short_array = create_local(u, json::array({"ana@exemplo.com", nullptr}));
  ASSERT_FALSE(short_array);
  EXPECT_EQ(short_array.error(),
            "invalid args `input` for command `setup_create_local_vault`: invalid length 2, expected struct "
            "LocalVaultInput with 3 elements");

  // The input is valid here, so the refusal can only come from the missing store.
  app::test::AppWorld no_store;
  commands::CommandArgs a("setup_create_local_vault",
                          json{{"input", {{"email", "ana@exemplo.com"}, {"password", "doze-letras!"}}}});
  EXPECT_EQ(commands::setup_create_local_vault(&no_store.state, a).error(),
            AppError::make("NO_STORAGE", "Banco de dados não configurado").serialize());
}

class AccountVaultCreation : public ::testing::Test {
 protected:
  UnlockWorld u;
  const std::string email = "ana@exemplo.com";

  void sign_in() { u.sign_in_pending(email, kAccountPassword); }
  commands::CommandAnswer create() {
    return u.call(&commands::setup_create_account_vault, "setup_create_account_vault", json::object());
  }
};

TEST_F(AccountVaultCreation, TurnsThePendingSignInIntoAnUnlockedAccountVault) {
  u.save_profile("ana", kAccountPassword, false);  // a local vault of the same e-mail stays apart
  // Another vault is open beforehand; replacing it is what produces the single "vault-locked"
  // event expected below.
  u.w.state.install_session(app::test::unlocked_session("outro"));
  sign_in();
  auto created = create();
  ASSERT_TRUE(created) << created.error().dump();
  const json status = json::parse(*created);
  EXPECT_TRUE(status["pendingLogin"].is_null());
  const std::string id = status["unlockedProfileId"];
  // The local profile has the same e-mail but does not sync, so it is no match and a new id is
  // made.
  EXPECT_NE(id, "ana");
  EXPECT_EQ(status["lastProfileId"], id);
  EXPECT_EQ(u.w.host.event_names(), std::vector<std::string>{"vault-locked"});
  EXPECT_EQ(u.w.state.sessions().valid_cached_token(id), "at-1");
  EXPECT_TRUE(u.w.state.sync_coordinator().sync_requested());
  EXPECT_EQ(u.store->list_profiles().value().size(), 2u);
  const store::Profile stored = u.stored(id);
  EXPECT_TRUE(stored.sync_enabled);
  EXPECT_EQ(stored.server_url, u.server.base_url());
  EXPECT_EQ(stored.tenant_slug, "acme");
  // The first call consumed the sign-in, so a second one finds nothing to work with.
  EXPECT_EQ(UnlockWorld::code_of(create()), "NOT_LOGGED_IN");

  // Later starts open it offline with the same password.
  u.w.state.lock();
  u.server.on("POST", kTokenPath, Reply::json(200, {{"access_token", "at-2"}, {"expires_in", 3600}}));
  auto opened =
      u.call(&commands::vault_unlock, "vault_unlock", json{{"profileId", id}, {"password", kAccountPassword}});
  ASSERT_TRUE(opened) << opened.error().dump();
  EXPECT_EQ(u.w.state.sessions().current()->profile_id(), id);
  // Shut down before counting, so that background work started by the unlock cannot add requests
  // afterwards.
  u.w.runtime.shutdown();
  EXPECT_EQ(u.password_grants(), 0u);
  EXPECT_EQ(u.server.requests_to("POST", kPreloginPath).size(), 0u);
}

TEST_F(AccountVaultCreation, SigningInAgainUpdatesTheExistingAccountProfile) {
  // The old password differs from the sign-in's, so the verification at the end passes only if the
  // password data was replaced.
  const store::Profile old = u.save_profile("ana", "senha antiga do cofre", true);
  sign_in();
  auto created = create();
  ASSERT_TRUE(created) << created.error().dump();
  EXPECT_EQ(json::parse(*created)["unlockedProfileId"], "ana");
  EXPECT_EQ(u.store->list_profiles().value().size(), 1u);
  const store::Profile stored = u.stored("ana");
  EXPECT_EQ(stored.created_at, old.created_at);
  EXPECT_EQ(stored.device_identifier, "aparelho-1");
  EXPECT_TRUE(vault::verify_master_password(stored, kAccountPassword));
}

// Covers both ways to have no sign-in: none was ever made, or a lock came after it.
TEST_F(AccountVaultCreation, NeedsAPendingSignIn) {
  EXPECT_EQ(create().error(), AppError::make("NOT_LOGGED_IN", "Entre na Conta Tessary").serialize());
  sign_in();
  u.w.state.lock();  // a lock drops the sign-in with everything else
  EXPECT_EQ(UnlockWorld::code_of(create()), "NOT_LOGGED_IN");
  EXPECT_FALSE(u.w.state.sessions().current());
}

}  // namespace
}  // namespace creation
}  // namespace tessary::app::unlock_test
