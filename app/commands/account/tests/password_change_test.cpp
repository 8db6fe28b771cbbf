/*
 * Tests changing the master password, from the input rules to the stored row. A change wraps the
 * same user key under a key derived from the new password. A local vault is only rewritten on this
 * computer; an account vault first tells the server, then signs in again with the new password and
 * syncs. Once the server has accepted, later failures no longer undo the change but are reported
 * in the answer's message. ChangeWorld supplies the server, the store and a user key that all its
 * profiles share.
 */
#include "app/commands/account/password_change.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/args.h"
#include "app/commands/tests/support/vault_test_world.h"
#include "app/state/app_state.h"
#include "crypto/kdf_config.h"
#include "crypto/master_key.h"
#include "crypto/symmetric.h"
#include "store/clock.h"
#include "store/store.h"
#include "vault/account.h"
#include "vault/session.h"

namespace tessary::app::password_change_test {
namespace {

using commands::CommandAnswer;
using commands::CommandArgs;
using commands::testing::rejected_with;
using nlohmann::json;
using tessary::test::Reply;

constexpr std::string_view kOld = "cavalo correto bateria grampo";
constexpr std::string_view kNew = "nova senha mestra longa";
constexpr const char* kEmail = "ana@exemplo.com";
constexpr const char* kProfile = "perfil";
constexpr const char* kTokenPath = "/identity/connect/token";

// Has to agree with the numbers in ChangeWorld::profile and in the prelogin and sign-in answers,
// since the expected keys and hashes are derived from it.
crypto::KdfConfig test_kdf() { return crypto::KdfConfig::from_params(0, 100000, std::nullopt, std::nullopt).value(); }

// The e-mail is the salt, so these keys fit only profiles that carry kEmail.
crypto::MasterKey key_of(std::string_view password) {
  return crypto::derive_master_key(password, kEmail, test_kdf()).value();
}
// Derived once and kept for the whole run, because each derivation costs 100000 iterations and
// many tests need the key.
const crypto::MasterKey& old_key() {
  static const crypto::MasterKey key = key_of(kOld);
  return key;
}
const crypto::MasterKey& new_key() {
  static const crypto::MasterKey key = key_of(kNew);
  return key;
}
std::string hash_of(const crypto::MasterKey& key, std::string_view password) {
  return std::string(crypto::hash_master_password(key, password)->view());
}

// The account vault world whose profiles open with kOld.
struct ChangeWorld : commands::testing::AccountVaultWorld {
  ChangeWorld() : AccountVaultWorld(Storage::Sqlite) {
    // Names the same KDF as test_kdf, so that a sign-in with kNew arrives at new_key(). The sync
    // answer below is empty but complete, enough for a sync to succeed.
    server.on("POST", "/api/accounts/prelogin", Reply::json(200, {{"Kdf", 0}, {"KdfIterations", 100000}}));
    server.on("GET", "/api/sync",
              Reply::json(200, {{"Profile", {{"Organizations", json::array()}}},
                                {"Folders", json::array()},
                                {"Collections", json::array()},
                                {"Ciphers", json::array()},
                                {"Policies", json::array()}}));
  }
  // The runtime stops before the store is closed, so work still running on it does not meet a
  // closed store.
  ~ChangeWorld() {
    w.runtime.shutdown();
    store->close();
  }

  // Builds a row that kOld opens: the user key wrapped under old_key() and a matching verifier. A
  // syncing profile also gets the server, tenant, device and refresh token that a sign-in and sync
  // rely on. A second id gives another profile with the same password and user key.
  store::Profile profile(bool sync_enabled, std::string id = kProfile) const {
    store::Profile p;
    p.id = std::move(id);
    p.email = kEmail;
    p.kdf_type = 0;
    p.kdf_iterations = 100000;
    p.encrypted_user_key = crypto::wrap_user_key(user_key, old_key()).value();
    p.local_verifier = crypto::local_unlock_verifier(old_key()).value();
    p.sync_enabled = sync_enabled;
    p.created_at = "2025-01-01T00:00:00.000Z";
    p.updated_at = p.created_at;
    if (sync_enabled) {
      p.server_url = server.base_url();
      p.tenant_slug = "acme";
      p.device_identifier = "0f0e0d0c-0b0a-4908-8706-050403020100";
      // Encrypted under the user key, not the master key, so it does not depend on the password.
      p.encrypted_refresh_token = crypto::encrypt_text("rt-0", user_key).value();
    }
    return p;
  }
  // The token carries the profile's id, "token-perfil" or "token-outro", so a test can tell whose
  // token is cached. The session gets a clone and the world keeps its key for comparisons.
  vault::SessionPtr unlock(const store::Profile& p) {
    return AccountVaultWorld::unlock(p, user_key.clone(), "token-" + p.id);
  }
  // The new sign-in's answer: the user key under the new master key.
  void answer_sign_in() {
    server.on("POST", kTokenPath,
              Reply::json(200, {{"access_token", "at-novo"},
                                {"expires_in", 3600},
                                {"refresh_token", "rt-novo"},
                                {"Key", crypto::wrap_user_key(user_key, new_key()).value()},
                                {"Kdf", 0},
                                {"KdfIterations", 100000}}));
  }
  // Calls the command function directly on the world's state. Without a hint the argument is sent
  // as JSON null.
  CommandAnswer change(std::string_view current, std::string_view next, json hint = nullptr) {
    CommandArgs a("account_password_change", {{"current", current}, {"newPassword", next}, {"hint", hint}});
    return commands::account_password_change(&w.state, a);
  }
  // Reads the store again on each call, so it shows what was saved and not what the session holds.
  // The row must exist.
  store::Profile row(const std::string& id = kProfile) const { return store->get_profile(id).value().value(); }
  // Which password the stored row opens with now.
  bool row_opens_with(std::string_view password) const {
    // Checks the password against the stored verifier, as the next unlock would have to.
    return vault::verify_master_password(row(), password).has_value();
  }
  std::vector<json> sync_events() {
    // The host's mutex guards its event list, which other threads may add to while a test reads
    // it.
    std::scoped_lock lock(w.host.mutex);
    std::vector<json> out;
    for (const auto& [name, payload] : w.host.events) {
      if (name == "sync-status") out.push_back(json::parse(payload));
    }
    return out;
  }

  // Tests compare unwrapped keys with this one to prove that a change wraps the user key anew and
  // does not replace it, which would leave existing items unreadable.
  crypto::SymmetricKey user_key = crypto::SymmetricKey::generate().value();
};

// The session here is built directly and not installed, as the rules need only its profile and
// key. A table row with no refusal must be accepted, and its hint must come out as sent_hint says.
TEST(PreparePasswordChange, ChecksTheCurrentPasswordFirstThenTheRules) {
  ChangeWorld c;
  auto session = vault::VaultSession::create(c.profile(false), c.user_key.clone());
  std::string accented_hint;
  // Each "é" takes two bytes in UTF-8, so this hint is 50 characters but 100 bytes. It is accepted
  // only if the limit counts characters.
  for (int i = 0; i < 50; ++i) accented_hint += "é";
  struct Case {
    const char* name;
    std::string_view current;
    std::string next;
    std::optional<std::string> hint;
    std::optional<std::string> refusal;  // none: accepted
    std::optional<std::string> sent_hint = std::nullopt;
  };
  // Lengths are tried on both sides of the limits: 11 characters refused and 12 taken, a hint of
  // 51 refused and 50 taken. A hint is compared with the password after trimming and without
  // regard to case, in both directions: it may neither contain the password nor be a piece of it.
  // "senha nova" passes because the words stand in another order. A hint of blanks, the no-break
  // space included, counts as none.
  const std::vector<Case> cases = {
      {"wrong current beats a short new one", "cavalo correto bateria", "curta", std::nullopt,
       "senha mestra incorreta"},
      {"11 characters", kOld, "onze carac.", std::nullopt, "A senha mestra precisa de pelo menos 12 caracteres"},
      {"equal to the current one", kOld, std::string(kOld), std::nullopt,
       "A nova senha precisa ser diferente da atual"},
      {"twelve accented characters", kOld, "áéíóúâêôãõçà", std::nullopt, std::nullopt},
      {"hint of 51 characters", kOld, std::string(kNew), std::string(51, 'd'),
       "A dica pode ter no máximo 50 caracteres"},
      {"hint of 50 accented characters", kOld, std::string(kNew), accented_hint, std::nullopt, accented_hint},
      {"hint holding the password in other case", kOld, std::string(kNew), "lembra: NOVA Senha Mestra LONGA!",
       "A dica não pode conter a senha mestra"},
      {"hint that is a piece of the password", kOld, std::string(kNew), "  Nova Senha ",
       "A dica não pode conter a senha mestra"},
      {"hint sharing words but no piece", kOld, std::string(kNew), "senha nova", std::nullopt, "senha nova"},
      {"blank hint", kOld, std::string(kNew), " \t\u00a0 ", std::nullopt, std::nullopt},
      {"hint trimmed", kOld, std::string(kNew), "  minha dica \n", std::nullopt, "minha dica"},
  };
  for (const Case& k : cases) {
    auto prepared = commands::prepare_password_change(*session, k.current, k.next, k.hint, *store::system_wall_clock());
    if (k.refusal) {
      ASSERT_FALSE(prepared) << k.name;
      EXPECT_EQ(prepared.error().message(), *k.refusal) << k.name;
      continue;
    }
    ASSERT_TRUE(prepared) << k.name << ": " << prepared.error().message();
    EXPECT_EQ(prepared->hint, k.sent_hint) << k.name;
  }
  // An 11-character password equal to the current one is refused for its length.
  store::Profile short_one = c.profile(false);
  // Replacing the verifier makes the short password the current one, so the check of the current
  // password passes and two rules are broken at once. The length rule has to answer first.
  short_one.local_verifier = crypto::local_unlock_verifier(key_of("onze carac.")).value();
  auto short_session = vault::VaultSession::create(short_one, c.user_key.clone());
  auto same = commands::prepare_password_change(*short_session, "onze carac.", "onze carac.", std::nullopt,
                                                *store::system_wall_clock());
  ASSERT_FALSE(same);
  EXPECT_EQ(same.error().message(), "A senha mestra precisa de pelo menos 12 caracteres");
}

// With sync off the change stays on this computer: the row and the session are updated, no request
// is made and signedIn is false although nothing went wrong.
TEST(AccountPasswordChange, LocalVaultIsReKeyedWithoutNetwork) {
  ChangeWorld c;
  auto session = c.unlock(c.profile(false));
  store::Profile with_token = session->profile();
  // A refresh token left on a vault that does not sync. The change must drop it from the row, and
  // from the session as well, since both are compared further down.
  with_token.encrypted_refresh_token = "2.velho";
  session->set_profile(with_token);

  auto answer = c.change(kOld, kNew, "  dica ");
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ(*answer, R"({"signedIn":false,"message":null})");
  EXPECT_EQ(c.server.request_count(), 0u);

  // The next unlock takes only the new password, and the user key is the same one.
  EXPECT_TRUE(c.row_opens_with(kNew));
  EXPECT_FALSE(c.row_opens_with(kOld));
  const store::Profile row = c.row();
  EXPECT_TRUE(crypto::unwrap_user_key(row.encrypted_user_key, new_key()).value() == c.user_key);
  EXPECT_FALSE(row.encrypted_refresh_token);
  EXPECT_EQ(session->profile(), row);
  // A local change keeps the same session object and only gives it a new profile; an account vault
  // gets a new session instead.
  EXPECT_EQ(c.w.state.sessions().current(), session);

  // kNew is the current password by now, so this attempt fails on the current password although
  // the new one is acceptable.
  EXPECT_EQ(rejected_with(c.change("errada de novo sim", "outra senha bem longa")),
            AppError::make("WRONG_PASSWORD", "senha mestra incorreta"));
  c.w.state.lock();
  // Even the right password is answered with LOCKED once the session is gone.
  EXPECT_EQ(rejected_with(c.change(kNew, "outra senha bem longa")).code, "LOCKED");
}

TEST(AccountPasswordChange, AccountVaultTellsTheServerThenSignsInAgain) {
  ChangeWorld c;
  auto old = c.unlock(c.profile(true));
  // Taken after the unlock, so it can be compared once the session has been replaced by the new
  // sign-in.
  const auto epoch = c.w.state.sessions().epoch();
  c.server.on("POST", "/api/accounts/password", Reply::empty(200));
  c.answer_sign_in();

  auto answer = c.change(kOld, kNew, " lembrete ");
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ(*answer, R"({"signedIn":true,"message":null})");

  const auto sent = c.server.requests_to("POST", "/api/accounts/password");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer token-perfil");
  EXPECT_EQ(sent[0].header("X-Tenant-Slug"), "acme");
  const json body = json::parse(sent[0].body);
  std::vector<std::string> keys;
  // nlohmann::json sorts object keys, which would hide the order on the wire; ordered_json keeps
  // it.
  const auto in_order = nlohmann::ordered_json::parse(sent[0].body);
  for (const auto& [k, v] : in_order.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"key", "masterPasswordHash", "masterPasswordHint", "newMasterPasswordHash"}));
  EXPECT_EQ(sent[0].body.find(R"({"key":)"), 0u);
  // The server receives the unchanged user key, wrapped under the new master key.
  EXPECT_TRUE(crypto::unwrap_user_key(body.at("key").get<std::string>(), new_key()).value() == c.user_key);
  // The old hash proves who is asking and the new one takes its place. Swapping them would still
  // send four well-formed members, so each is compared on its own.
  EXPECT_EQ(body.at("masterPasswordHash"), hash_of(old_key(), kOld));
  EXPECT_EQ(body.at("newMasterPasswordHash"), hash_of(new_key(), kNew));
  EXPECT_EQ(body.at("masterPasswordHint"), "lembrete");

  // Signed in again with the new password, in place, and synced.
  const auto grants = c.server.requests_to("POST", kTokenPath);
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_NE(grants[0].body.find("grant_type=password"), std::string::npos);
  auto now = c.w.state.sessions().current();
  ASSERT_TRUE(now);
  // The sign-in installs a new session object for the same profile, yet the epoch must not move:
  // work that watches the epoch should not take the replacement for a lock.
  EXPECT_NE(now, old);
  EXPECT_EQ(now->profile_id(), kProfile);
  EXPECT_EQ(c.w.state.sessions().epoch(), epoch);
  EXPECT_EQ(c.w.state.sessions().valid_cached_token(kProfile), "at-novo");
  EXPECT_FALSE(c.w.state.sessions().session_expired());
  EXPECT_EQ(c.server.requests_to("GET", "/api/sync").size(), 1u);
  EXPECT_TRUE(c.row_opens_with(kNew));
}

// When the server refuses, nothing may have been written yet. The row, the session's profile and
// the cached token must be exactly as before, and no new sign-in may be tried, or the vault would
// open with a password the account does not have.
TEST(AccountPasswordChange, ServerRefusalKeepsTheOldPassword) {
  ChangeWorld c;
  auto session = c.unlock(c.profile(true));
  const store::Profile before = session->profile();
  c.server.on("POST", "/api/accounts/password", Reply::json(400, {{"message", "Invalid current password"}}));
  EXPECT_EQ(rejected_with(c.change(kOld, kNew)), AppError::make("API", "Senha mestra atual incorreta"));
  EXPECT_TRUE(c.row_opens_with(kOld));
  EXPECT_EQ(c.row(), before);
  EXPECT_EQ(session->profile(), before);
  EXPECT_EQ(c.w.state.sessions().valid_cached_token(kProfile), "token-perfil");
  EXPECT_TRUE(c.server.requests_to("POST", kTokenPath).empty());

  // A wrong current password never reaches the server.
  c.server.clear_requests();
  EXPECT_EQ(rejected_with(c.change("cavalo correto bateria", kNew)).code, "WRONG_PASSWORD");
  EXPECT_EQ(c.server.request_count(), 0u);
}

// The server already has the new password when the sign-in asks for a second factor, so the
// command cannot answer with an error. It answers signedIn false with a message, flags the session
// as expired and emits one needs_login event with the same text.
TEST(AccountPasswordChange, FailedSignInAfterTheChangeAsksToSignInAgain) {
  ChangeWorld c;
  c.unlock(c.profile(true));
  c.server.on("POST", "/api/accounts/password", Reply::empty(200));
  c.server.on(
      "POST", kTokenPath,
      Reply::json(
          400, {{"error", "invalid_grant"}, {"TwoFactorProviders", {0}}, {"TwoFactorProviders2", {{"0", nullptr}}}}));
  const std::string text = "Senha trocada. Digite o código de verificação em duas etapas para voltar a sincronizar";
  auto answer = c.change(kOld, kNew);
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ(json::parse(*answer), (json{{"signedIn", false}, {"message", text}}));
  EXPECT_TRUE(c.w.state.sessions().session_expired());
  EXPECT_FALSE(c.w.state.sessions().valid_cached_token(kProfile));
  const auto events = c.sync_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("state"), "needs_login");
  EXPECT_EQ(events[0].at("message"), text);
  EXPECT_TRUE(c.row_opens_with(kNew));
  // The old refresh token is removed as well, so no later refresh is tried with it.
  EXPECT_FALSE(c.row().encrypted_refresh_token);
}

// A failed sync is a connection matter, not a login one. The sign-in has succeeded and its token
// is cached, so the answer stays signedIn true and only the sync status turns offline.
TEST(AccountPasswordChange, ASyncThatFailsAfterTheNewSignInIsNoCallToSignInAgain) {
  ChangeWorld c;
  c.unlock(c.profile(true));
  c.server.on("POST", "/api/accounts/password", Reply::empty(200));
  c.answer_sign_in();
  // Takes the place of the empty sync answer from ChangeWorld and drops the connection without a
  // reply.
  c.server.on("GET", "/api/sync", Reply::dropped());
  auto answer = c.change(kOld, kNew);
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ(*answer, R"({"signedIn":true,"message":null})");
  EXPECT_FALSE(c.w.state.sessions().session_expired());
  EXPECT_EQ(c.w.state.sessions().valid_cached_token(kProfile), "at-novo");
  EXPECT_EQ(c.w.state.sync_coordinator().sync_status().state, "offline");
}

// The vault is locked while the command waits for the server, and may be unlocked again before the
// answer arrives. The command must not sign in or install anything over the state the user chose.
// Still, it has to save the new password in the row of "perfil", even when "outro" is now the open
// profile.
TEST(AccountPasswordChange, ALockDuringTheServerWorkIsNotUndone) {
  struct Case {
    const char* name;
    bool unlock_other;
    bool unlock_same_again;
  };
  for (const Case k : {Case{"locked", false, false}, Case{"another profile unlocked", true, false},
                       Case{"locked and unlocked again", false, true}}) {
    SCOPED_TRACE(k.name);
    ChangeWorld c;
    c.unlock(c.profile(true));
    c.answer_sign_in();
    // The session the handler leaves open, null after a plain lock. It is declared outside the
    // handler so it can be compared afterwards.
    vault::SessionPtr left;
    c.server.on("POST", "/api/accounts/password", [&](const tessary::test::RecordedRequest&) {
      c.w.state.lock();
      if (k.unlock_other) left = c.unlock(c.profile(true, "outro"));
      // Same profile id but a new session, so comparing ids alone would miss that a lock came in
      // between.
      if (k.unlock_same_again) left = c.unlock(c.profile(true));
      return Reply::empty(200);
    });
    auto answer = c.change(kOld, kNew);
    ASSERT_TRUE(answer) << answer.error().dump();
    EXPECT_EQ(json::parse(*answer),
              (json{{"signedIn", false},
                    {"message", "Senha trocada. Entre de novo para voltar a sincronizar: O cofre está bloqueado"}}));
    // Whatever the lock left in place stays: nothing signed in, installed or flagged.
    EXPECT_EQ(c.w.state.sessions().current(), left);
    EXPECT_TRUE(c.server.requests_to("POST", kTokenPath).empty());
    EXPECT_FALSE(c.w.state.sessions().session_expired());
    EXPECT_TRUE(c.sync_events().empty());
    if (left) {
      // The token cached by the unlock inside the handler must survive, for instance "token-outro"
      // for the other profile.
      EXPECT_EQ(c.w.state.sessions().valid_cached_token(left->profile_id()), "token-" + left->profile_id());
    }
    // The server has the new password, so the stored row follows it.
    EXPECT_TRUE(c.row_opens_with(kNew));
  }
}

}  // namespace
}  // namespace tessary::app::password_change_test
