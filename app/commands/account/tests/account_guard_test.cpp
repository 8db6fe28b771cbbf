/*
 * Exercises the checks an account command goes through before it talks to the server. One turns
 * the unlocked session into a client, an access token and a tenant; one proves a typed password
 * against the profile's local verifier; one rewords the server's English refusals. The guard tests
 * go through GuardWorld, where a session must be installed and a token cached before the guard can
 * succeed. The password and wording tests work on plain values, with neither app state nor server.
 */
#include "app/commands/account/account_guard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "api/request.h"
#include "app/state/app_state.h"
#include "app/tests/app_state_fixture.h"
#include "crypto/kdf_config.h"
#include "crypto/master_key.h"
#include "crypto/symmetric.h"
#include "tests/support/account_server.h"

namespace tessary::app::account_guard_test {
namespace {

using commands::account_api_client;
using commands::map_password_error;
using commands::master_password_hash;

constexpr std::string_view kMaster = "cavalo correto bateria grampo";

// The id must stay equal to the one GuardWorld::unlock caches its token under, or the guard would
// look for a token that is not there. The KDF values matter only to the password test, which
// derives its key from the same numbers.
store::Profile account_profile(std::optional<std::string> server_url) {
  store::Profile p;
  p.id = "perfil";
  p.email = "ana@exemplo.com";
  p.kdf_type = 0;
  p.kdf_iterations = 100000;
  p.sync_enabled = true;
  p.server_url = std::move(server_url);
  return p;
}

struct GuardWorld {
  test::AppWorld w;
  void unlock(store::Profile p) {
    // A random key is enough, because no test built on this world decrypts anything with it.
    w.state.install_session(vault::VaultSession::create(std::move(p), *crypto::SymmetricKey::generate()));
    w.state.sessions().cache_access_token("perfil", crypto::SecretText("token-valido"), 3600);
  }
};

TEST(AccountGuard, RefusesALockedVaultThenOneThatDoesNotSync) {
  GuardWorld g;
  auto locked = account_api_client(g.w.state);
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().code, "LOCKED");

  store::Profile local = account_profile(std::nullopt);
  local.sync_enabled = false;
  g.unlock(std::move(local));
  // The token was cached for this local profile too, so the refusal comes from the sync setting
  // and not from a missing token.
  auto refused = account_api_client(g.w.state);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            AppError::make("SYNC_DISABLED", "A verificação em duas etapas é da Conta Tessary (cofre sincronizado)"));
}

TEST(AccountGuard, HandsOverTheProfilesServerTokenAndTenant) {
  tessary::test::AccountServer server({.tls = false});
  server.on("GET", "/api/devices", tessary::test::Reply::json(200, {{"data", nlohmann::json::array()}}));
  GuardWorld g;
  store::Profile p = account_profile(server.base_url());
  p.tenant_slug = "acme";
  g.unlock(p);
  auto ctx = account_api_client(g.w.state);
  ASSERT_TRUE(ctx) << ctx.error().message;
  EXPECT_EQ(ctx->access_token, "token-valido");
  EXPECT_EQ(ctx->tenant, "acme");
  EXPECT_EQ(ctx->profile.id, "perfil");
  // Sending a real request shows that the client points at the profile's own server; the recorded
  // header then shows how the token travels.
  ASSERT_TRUE(api::request_json(ctx->client, api::Method::Get, "/api/devices", ctx->access_token, ctx->tenant));
  const auto sent = server.requests_to("GET", "/api/devices");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer token-valido");
}

// No address and an empty address are different things. With none, the configured server is used
// and gets one request; an empty string counts as the profile's own address, is not replaced, and
// the request fails with the configured server seeing nothing.
TEST(AccountGuard, OnlyAMissingServerAddressFallsBackToTheConfiguredOne) {
  tessary::test::AccountServer configured({.tls = false});
  configured.on("GET", "/api/devices", tessary::test::Reply::json(200, nlohmann::json::object()));
  for (const std::optional<std::string>& own : {std::optional<std::string>(), std::optional<std::string>("")}) {
    SCOPED_TRACE(own ? "empty address" : "no address");
    // The server outlives both rounds, so the request of the first would otherwise be counted in
    // the second, which expects zero.
    configured.clear_requests();
    GuardWorld g;
    ASSERT_TRUE(g.w.state.config().update([&](AppConfig& c) { c.account_server_url = configured.base_url(); }));
    g.unlock(account_profile(own));
    auto ctx = account_api_client(g.w.state);
    ASSERT_TRUE(ctx) << ctx.error().message;
    EXPECT_EQ(ctx->tenant, "");
    const bool reached =
        api::request_json(ctx->client, api::Method::Get, "/api/devices", ctx->access_token, ctx->tenant).has_value();
    EXPECT_EQ(reached, !own.has_value());
    EXPECT_EQ(configured.request_count(), own ? 0u : 1u);
  }
}

TEST(MasterPasswordHash, ProvesThePasswordLocally) {
  store::Profile p = account_profile(std::nullopt);
  // Same type and iteration count as account_profile, so this key is the one the function under
  // test has to derive from the profile.
  const auto kdf = crypto::KdfConfig::from_params(0, 100000, std::nullopt, std::nullopt).value();
  const auto key = crypto::derive_master_key(kMaster, p.email, kdf).value();
  p.local_verifier = crypto::local_unlock_verifier(key).value();
  const auto expected = crypto::hash_master_password(key, kMaster).value();

  auto hash = master_password_hash(crypto::SecretText(kMaster), p);
  ASSERT_TRUE(hash) << hash.error().message;
  // 32 bytes come to 44 characters in padded base64: eleven groups of four.
  EXPECT_EQ(hash->view().size(), 44u);
  EXPECT_EQ(hash->view(), expected.view());

  // The wrong password is a beginning of the right one, so a comparison that stopped early would
  // show up here.
  auto wrong = master_password_hash(crypto::SecretText("cavalo correto bateria"), p);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().code, "WRONG_PASSWORD");
  EXPECT_EQ(wrong.error().message, "senha mestra incorreta");

  // The password is right again, but the KDF does not take a count of 1. The CRYPTO code keeps an
  // unusable profile apart from a mistyped password.
  p.kdf_iterations = 1;
  auto unusable = master_password_hash(crypto::SecretText(kMaster), p);
  ASSERT_FALSE(unusable);
  EXPECT_EQ(unusable.error().code, "CRYPTO");
}

TEST(MapPasswordError, ReplacesOnlyTheExactServerTexts) {
  struct Case {
    std::string server;
    std::string shown;
  };
  // The first four rows are replaced. The last four differ from a known text by letter case, a
  // space or a full stop, and must come out as they went in.
  const std::vector<Case> cases = {
      {"Invalid password", "Senha mestra incorreta"},
      {"Invalid current password", "Senha mestra atual incorreta"},
      {"Invalid token", "Código inválido — confira o horário do celular e digite o código atual"},
      {"New master password cannot be the same as current password",
       "A política do workspace não permite repetir a senha atual"},
      {"invalid password", "invalid password"},
      {" Invalid password", " Invalid password"},
      {"Invalid password.", "Invalid password."},
      {"Invalid token ", "Invalid token "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    AppError in = AppError::make("INVALID_PASSWORD", c.server);
    // Details are attached so the loop can check that only the message changes, while code and
    // details pass through.
    in.details = nlohmann::json{{"campo", "senha"}};
    const AppError out = map_password_error(in);
    EXPECT_EQ(out.code, "INVALID_PASSWORD");
    EXPECT_EQ(out.message, c.shown);
    EXPECT_EQ(out.details, in.details);
  }
}

}  // namespace
}  // namespace tessary::app::account_guard_test
