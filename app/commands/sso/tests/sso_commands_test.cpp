/*
 * Drives the three identity-provider commands against a scripted account server and a scripted
 * browser, from the opened address to the tokens that are kept. SsoCommandWorld ties both to one
 * application state; a test adjusts the token answer, the browser or the profile reply first, then
 * runs a command through `call`. Setup takes two calls in a fixed order, because the password step
 * consumes what the browser step parked. The relogin tests start from an unlocked vault instead
 * and look at its stored refresh token. Locks are placed at different moments of the flow to show
 * that a result arriving after one is dropped.
 */
#include "app/commands/sso/sso_commands.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/args.h"
#include "app/commands/tests/support/vault_test_world.h"
#include "app/state/app_state.h"
#include "crypto/kdf_config.h"
#include "crypto/master_key.h"
#include "crypto/symmetric.h"
#include "crypto/symmetric_key.h"
#include "store/store.h"
#include "tests/support/account_server.h"
#include "tests/support/sso_browser.h"

namespace tessary::app::sso_commands_test {
namespace {

using commands::testing::rejected_with;
using nlohmann::json;
using tessary::test::AuthorizeQuery;
using tessary::test::Reply;

constexpr std::string_view kPassword = "cavalo correto bateria grampo";
// The trimmed, lower-case form of the address. The profile reply and the stored profile spell it
// differently, so the tests pass only if the commands normalise it.
constexpr const char* kEmail = "ana@exemplo.com";

// Must agree with the `Kdf` 0 and `KdfIterations` 100000 that the token answer and the pre-login
// reply carry; otherwise the commands derive another master key and kPassword no longer opens the
// account.
crypto::KdfConfig test_kdf() { return crypto::KdfConfig::from_params(0, 100000, std::nullopt, std::nullopt).value(); }

// The account server with its identity endpoints and a browser that follows
// what the program opens.
struct SsoCommandWorld : commands::testing::AccountVaultWorld {
  SsoCommandWorld() {
    w.host.open_hook = browser.opener();
    server.on("GET", "/api/accounts/profile", Reply::json(200, {{"Email", "  Ana@Exemplo.com "}}));
    // An empty account, enough for the sync that ends a successful relogin to report "ok".
    server.on("GET", "/api/sync",
              Reply::json(200, {{"Profile", {{"Organizations", json::array()}}},
                                {"Folders", json::array()},
                                {"Collections", json::array()},
                                {"Ciphers", json::array()},
                                {"Policies", json::array()}}));
  }
  // The browser is joined first, so that no callback or hook still runs against the state while
  // the runtime shuts down and the store closes.
  ~SsoCommandWorld() {
    browser.join();
    w.runtime.shutdown();
    if (store) store->close();
  }

  // `Key` is the user key wrapped under `master`, so the password step succeeds with kPassword and
  // fails with another password. A test that needs an account without a master password or without
  // settings erases members from this copy.
  json token_answer() const {
    return json{{"access_token", "at-novo"},
                {"expires_in", 3600},
                {"refresh_token", "rt-novo"},
                {"Key", crypto::wrap_user_key(user_key, master).value()},
                {"Kdf", 0},
                {"KdfIterations", 100000},
                {"tenant_slug", "minha-empresa"}};
  }

  // Joining the browser before returning lets the caller read its opened addresses and the
  // server's requests without racing the callback.
  commands::CommandAnswer call(commands::CommandFunction f, std::string_view name, json args) {
    commands::CommandArgs a(name, std::move(args));
    auto answer = f(&w.state, a);
    browser.join();
    return answer;
  }
  // The default workspace has a space on each side; the answer and the `X-Tenant-Slug` header must
  // show it trimmed.
  commands::CommandAnswer sso_sign_in(std::string tenant = " minha-empresa ") {
    return call(commands::setup_sso_login, "setup_sso_login",
                {{"input", {{"tenant", tenant}, {"serverUrl", server.base_url()}, {"purpose", "sync"}}}});
  }
  commands::CommandAnswer sso_password(std::string_view password) {
    return call(commands::setup_sso_password, "setup_sso_password", {{"password", password}});
  }

  // An unlocked account vault of this server, signed in through the identity provider.
  vault::SessionPtr unlock_account(bool sync_enabled = true) {
    // The store has to be open before save_profile. The profile goes into the store and into a
    // session, so tests can tell a change that was persisted from one that lives in the session.
    open_store();
    store::Profile p;
    p.id = "perfil";
    p.email = " Ana@Exemplo.com";
    p.kdf_iterations = 100000;
    p.encrypted_user_key = crypto::wrap_user_key(user_key, master).value();
    p.local_verifier = crypto::local_unlock_verifier(master).value();
    p.sync_enabled = sync_enabled;
    p.server_url = server.base_url();
    p.tenant_slug = "minha-empresa";
    p.device_identifier = "0f0e0d0c-0b0a-4908-8706-050403020100";
    // Encrypted under the user key, as stored_refresh_token expects. A test that still reads
    // "rt-velho" afterwards proves that the row was left alone.
    p.encrypted_refresh_token = crypto::encrypt_text("rt-velho", user_key).value();
    p.created_at = "2025-01-01T00:00:00.000Z";
    p.updated_at = p.created_at;
    EXPECT_TRUE(store->save_profile(p));
    // The session gets its own clone, because the fixture needs `user_key` later to decrypt the
    // stored token, even after a lock.
    auto session = vault::VaultSession::create(p, user_key.clone());
    w.state.install_session(session);
    return session;
  }
  // Reads the row back from the store rather than from the session, so it shows what would survive
  // a restart.
  std::string stored_refresh_token() const {
    auto row = store->get_profile("perfil").value().value();
    return std::string(crypto::decrypt_to_text(row.encrypted_refresh_token.value(), user_key).value().view());
  }

  crypto::SymmetricKey user_key = *crypto::SymmetricKey::generate();
  crypto::MasterKey master = crypto::derive_master_key(kPassword, kEmail, test_kdf()).value();
  // Built on `server`, which belongs to the base class and therefore exists before this member.
  tessary::test::SsoIdentityScript idp{server, json::object()};
  tessary::test::SsoBrowser browser;
};

TEST(SetupSso, SignsInThroughTheBrowserThenTheMasterPasswordMovesTheSignInOn) {
  SsoCommandWorld c;
  c.idp.set_token_answer(c.token_answer());
  auto answer = c.sso_sign_in();
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ(*answer, R"({"email":"ana@exemplo.com","tenantSlug":"minha-empresa"})");
  EXPECT_EQ(c.w.state.config().current().account_server_url, c.server.base_url());
  ASSERT_EQ(c.browser.opened().size(), 1u);
  EXPECT_TRUE(c.browser.opened()[0].starts_with(c.server.base_url() + "/sso/authorize?"));
  const auto profile_calls = c.server.requests_to("GET", "/api/accounts/profile");
  ASSERT_EQ(profile_calls.size(), 1u);
  EXPECT_EQ(profile_calls[0].header("Authorization"), "Bearer at-novo");
  EXPECT_EQ(profile_calls[0].header("X-Tenant-Slug"), "minha-empresa");
  {
    // The block releases the slot's lock before the next command runs, since sso_password has to
    // reach the same slot.
    auto lock = c.w.state.sign_ins().sso_login();
    ASSERT_TRUE(*lock);
    EXPECT_EQ((*lock)->email, "ana@exemplo.com");
  }

  // A wrong password keeps the sign-in parked; the right one moves it on.
  EXPECT_EQ(rejected_with(c.sso_password("senha errada qualquer")),
            AppError::make("WRONG_PASSWORD", "Senha mestra incorreta"));
  auto done = c.sso_password(kPassword);
  ASSERT_TRUE(done) << done.error().dump();
  EXPECT_EQ(*done, R"({"email":"ana@exemplo.com","tenantSlug":"minha-empresa"})");
  {
    auto lock = c.w.state.sign_ins().login();
    ASSERT_TRUE(*lock);
    const PendingLogin& login = **lock;
    EXPECT_EQ(login.email, "ana@exemplo.com");
    EXPECT_EQ(login.server_url, c.server.base_url());
    EXPECT_EQ(login.token.refresh_token, "rt-novo");
    // The moved sign-in carries both results of the password check: the raw master key and the
    // server's password hash. Both are recomputed here from the fixture's own key.
    EXPECT_TRUE(login.key == crypto::SecureBuffer::copy_of(c.master.raw()));
    EXPECT_TRUE(login.secret == *crypto::hash_master_password(c.master, kPassword));
  }
  // No pre-login: the answer carried the settings.
  EXPECT_TRUE(c.server.requests_to("POST", "/api/accounts/prelogin").empty());
  // The earlier success emptied the parked slot, so even the right password now needs a new
  // browser sign-in.
  EXPECT_EQ(rejected_with(c.sso_password(kPassword)), AppError::make("NOT_LOGGED_IN", "Entre pelo SSO de novo"));
}

// With both settings missing, the password step has to fetch them before it can derive a key.
// Exactly one pre-login is expected, sent with the normalised e-mail.
TEST(SetupSso, WithoutKdfInTheAnswerThePasswordStepAsksThePreLogin) {
  SsoCommandWorld c;
  json answer = c.token_answer();
  answer.erase("Kdf");
  answer.erase("KdfIterations");
  c.idp.set_token_answer(answer);
  c.server.on("POST", "/api/accounts/prelogin", Reply::json(200, {{"Kdf", 0}, {"KdfIterations", 100000}}));
  ASSERT_TRUE(c.sso_sign_in());
  ASSERT_TRUE(c.sso_password(kPassword));
  const auto asked = c.server.requests_to("POST", "/api/accounts/prelogin");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(json::parse(asked[0].body), json({{"email", "ana@exemplo.com"}}));
}

// Without `Key` there is nothing a master password could open, so the sign-in ends at the browser
// step and the slot stays empty.
TEST(SetupSso, AnAccountWithoutMasterPasswordIsNotParked) {
  SsoCommandWorld c;
  json answer = c.token_answer();
  answer.erase("Key");
  c.idp.set_token_answer(answer);
  EXPECT_EQ(rejected_with(c.sso_sign_in()).code, "NO_MASTER_PASSWORD");
  auto lock = c.w.state.sign_ins().sso_login();
  EXPECT_FALSE(*lock);
}

TEST(SetupSso, BadWorkspaceOrServerIsRefusedBeforeAnyBrowserOpens) {
  SsoCommandWorld c;
  // The underscore is outside the accepted letters, digits and "-".
  EXPECT_EQ(rejected_with(c.sso_sign_in("minha_empresa")),
            AppError::make("INVALID_INPUT", "Informe o endereço do workspace (ex.: minha-empresa)"));
  // Here the workspace "x" is valid at one character, so the refusal comes from the address: plain
  // http to a remote host.
  EXPECT_EQ(
      rejected_with(
          c.call(commands::setup_sso_login, "setup_sso_login",
                 {{"input", {{"tenant", "x"}, {"serverUrl", "http://conta.exemplo.com.br"}, {"purpose", "sync"}}}}))
          .code,
      "INVALID_INPUT");
  EXPECT_TRUE(c.browser.opened().empty());
}

// The browser opens the address but does not call back, so only the deadline can end the wait.
// Moving the state's clock by hand avoids waiting five real minutes.
TEST(SetupSso, NoCallbackTimesOutOnTheStatesClock) {
  SsoCommandWorld c;
  c.browser.follow(false);
  c.browser.before_callback([&](const AuthorizeQuery& q) {
    // Answered only once the wait runs, so its deadline is already fixed.
    (void)tessary::test::loopback_request(q.callback_port, "GET", "/favicon.ico",
                                          "127.0.0.1:" + std::to_string(q.callback_port));
    // With the wait begun at 0 s, its deadline is 300 s and the clock now stands at 301 s.
    // Advanced before the wait began, the deadline would be 601 s and the command would hang.
    c.w.clock->advance(std::chrono::seconds(301));
  });
  EXPECT_EQ(rejected_with(c.sso_sign_in()),
            AppError::make("SSO", "o login pelo SSO não terminou a tempo — tente de novo"));
}

TEST(SetupSso, AFailingOpenerIsOpenUrl) {
  SsoCommandWorld c;
  c.browser.fail_with("nenhum navegador");
  EXPECT_EQ(rejected_with(c.sso_sign_in()), AppError::make("OPEN_URL", "nenhum navegador"));
}

// The lock comes before the callback, so the session no longer matches the mark taken at the start
// and the wait is interrupted. In setup that is reported under "SSO", while relogin answers
// "LOCKED".
TEST(SetupSso, ALockWhileTheBrowserIsOpenParksNothing) {
  SsoCommandWorld c;
  c.idp.set_token_answer(c.token_answer());
  c.browser.before_callback([&](const AuthorizeQuery&) { c.w.state.lock(); });
  const AppError failed = rejected_with(c.sso_sign_in());
  EXPECT_EQ(failed.code, "SSO");
  auto lock = c.w.state.sign_ins().sso_login();
  EXPECT_FALSE(*lock);
}

// The browser step had finished and the password is right; the lock alone makes the parked sign-in
// unusable, and no account sign-in in progress may appear.
TEST(SetupSso, ASignInParkedBeforeALockTakesNoPassword) {
  SsoCommandWorld c;
  c.idp.set_token_answer(c.token_answer());
  ASSERT_TRUE(c.sso_sign_in());
  c.w.state.lock();
  EXPECT_EQ(rejected_with(c.sso_password(kPassword)).code, "NOT_LOGGED_IN");
  auto lock = c.w.state.sign_ins().login();
  EXPECT_FALSE(*lock);
}

TEST(ReloginSso, RenewsTheStoredSessionAndSyncs) {
  SsoCommandWorld c;
  json answer = c.token_answer();
  // The stored profile has no tenant id, so finding this one in the session later shows that
  // relogin copied it from the token answer.
  answer["tenant_id"] = "6f1c2a7e-0d4b-4c8e-9a51-2b7d3e9f0c14";
  c.idp.set_token_answer(answer);
  auto session = c.unlock_account();
  // Set by hand so that the check for a cleared flag below means something.
  c.w.state.sessions().set_session_expired(true);
  auto status = c.call(commands::account_relogin_sso, "account_relogin_sso", json::object());
  ASSERT_TRUE(status) << status.error().dump();
  EXPECT_EQ(json::parse(*status)["state"], "ok");
  EXPECT_EQ(c.stored_refresh_token(), "rt-novo");
  EXPECT_EQ(session->profile().tenant_id, "6f1c2a7e-0d4b-4c8e-9a51-2b7d3e9f0c14");
  EXPECT_FALSE(c.w.state.sessions().session_expired());
  EXPECT_EQ(c.w.state.sessions().valid_cached_token("perfil"), "at-novo");
  // The profile's own device identifier goes with the code.
  const auto exchanged = c.server.requests_to("POST", "/identity/connect/token");
  ASSERT_EQ(exchanged.size(), 1u);
  EXPECT_NE(exchanged[0].body.find("deviceIdentifier=0f0e0d0c-0b0a-4908-8706-050403020100"), std::string::npos);
}

// This reply takes the place of the fixture's. The code is exchanged normally, and the mismatch
// shows only once the e-mail is fetched, so the new tokens exist but must be dropped.
TEST(ReloginSso, AnotherAccountIsRefusedAndNothingChanges) {
  SsoCommandWorld c;
  c.idp.set_token_answer(c.token_answer());
  c.server.on("GET", "/api/accounts/profile", Reply::json(200, {{"Email", "bruno@exemplo.com"}}));
  c.unlock_account();
  // The message quotes the stored e-mail exactly as saved, leading space included. The comparison
  // itself ignores spacing and case, as the successful relogin with the same profile shows.
  EXPECT_EQ(rejected_with(c.call(commands::account_relogin_sso, "account_relogin_sso", json::object())),
            AppError::make("SSO_OTHER_ACCOUNT", "Entre com a conta deste cofre ( Ana@Exemplo.com)"));
  EXPECT_EQ(c.stored_refresh_token(), "rt-velho");
  EXPECT_FALSE(c.w.state.sessions().valid_cached_token("perfil"));
}

TEST(ReloginSso, ALockWhileTheBrowserIsOpenInstallsNothing) {
  SsoCommandWorld c;
  c.idp.set_token_answer(c.token_answer());
  c.unlock_account();
  c.browser.before_callback([&](const AuthorizeQuery&) { c.w.state.lock(); });
  EXPECT_EQ(rejected_with(c.call(commands::account_relogin_sso, "account_relogin_sso", json::object())),
            AppError::make("LOCKED", "O cofre está bloqueado"));
  EXPECT_EQ(c.stored_refresh_token(), "rt-velho");
  EXPECT_FALSE(c.w.state.sessions().valid_cached_token("perfil"));
  // Relogin must not bring back the session that the lock removed.
  EXPECT_FALSE(c.w.state.sessions().current());
}

TEST(SsoLockRace, ALockAfterTheCallbackButBeforeTheInstallStillWins) {
  // The lock lands while the account's e-mail is fetched: the code has come
  // back and been exchanged, and nothing of it may be put in place.
  const auto lock_on_profile = [](SsoCommandWorld& c) {
    c.server.on("GET", "/api/accounts/profile", [&c](const tessary::test::RecordedRequest&) {
      // The handler locks and still answers 200 with the right e-mail, so the refusal can only
      // come from checking the session again, not from a failed request.
      c.w.state.lock();
      return Reply::json(200, {{"Email", "ana@exemplo.com"}});
    });
  };
  {
    SsoCommandWorld c;
    c.idp.set_token_answer(c.token_answer());
    lock_on_profile(c);
    EXPECT_EQ(rejected_with(c.sso_sign_in()).code, "SSO");
    // One redeemed code proves that the lock came after the exchange, not during the wait for the
    // callback.
    EXPECT_EQ(c.idp.codes_redeemed(), 1);
    auto lock = c.w.state.sign_ins().sso_login();
    EXPECT_FALSE(*lock);
  }
  {
    SsoCommandWorld c;
    c.idp.set_token_answer(c.token_answer());
    auto session = c.unlock_account();
    lock_on_profile(c);
    EXPECT_EQ(rejected_with(c.call(commands::account_relogin_sso, "account_relogin_sso", json::object())),
              AppError::make("LOCKED", "O cofre está bloqueado"));
    EXPECT_EQ(c.idp.codes_redeemed(), 1);
    EXPECT_EQ(c.stored_refresh_token(), "rt-velho");
    EXPECT_FALSE(c.w.state.sessions().valid_cached_token("perfil"));
  }
}

TEST(ReloginSso, ALocalVaultOrAnUnsafeStoredAddressOpensNoBrowser) {
  {
    SsoCommandWorld c;
    // Synchronisation is off, so the command has to refuse before it looks at the address,
    // although the profile holds a valid one.
    c.unlock_account(false);
    EXPECT_EQ(rejected_with(c.call(commands::account_relogin_sso, "account_relogin_sso", json::object())),
              AppError::make("SYNC_DISABLED", "Este cofre não sincroniza"));
    EXPECT_TRUE(c.browser.opened().empty());
  }
  {
    SsoCommandWorld c;
    auto session = c.unlock_account();
    store::Profile p = session->profile();
    // The host merely begins with "localhost" and belongs to another domain, so a prefix test
    // would wrongly allow plain http for it.
    p.server_url = "http://localhost.example.org";
    // Only the session's profile changes; the stored row keeps the good address. The refusal thus
    // shows that the command takes the address from the session.
    session->set_profile(p);
    EXPECT_EQ(rejected_with(c.call(commands::account_relogin_sso, "account_relogin_sso", json::object())),
              AppError::make("SSO", "Endereço de SSO inválido"));
    EXPECT_TRUE(c.browser.opened().empty());
  }
}

}  // namespace
}  // namespace tessary::app::sso_commands_test
