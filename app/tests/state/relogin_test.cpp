/*
 * Follows signing in again with the master password while a vault is already open. The sign-in
 * asks for the key derivation settings, sends a password grant, installs a renewed session under
 * the same lock epoch and may then sync; a background task first tries an ordinary refresh and
 * signs in only if that fails. Refresh and password grants share one path on the double, so the
 * tests separate them by order of answer or by request body. The vault may be locked or switched
 * while the server answers, and the tests check that such a late result leaves no session or token
 * behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/background/relogin.h"
#include "app/tests/state/state_fixture.h"
#include "crypto/master_key.h"
#include "crypto/symmetric.h"

namespace tessary::app::testing {
namespace {

using tessary::test::Reply;

constexpr std::string_view kPassword = "correct horse battery staple";

class ReloginTest : public StateTest {
 protected:
  void SetUp() override {
    // These settings have to agree with the ones login_answer uses to wrap the user key; with
    // others the sign-in would derive a different master key and could not unwrap it.
    server.on("POST", "/api/accounts/prelogin", Reply::json(200, {{"Kdf", 0}, {"KdfIterations", 100000}}));
    answer_empty_sync();
  }
  // The password grant's answer: the account's user key wrapped under the
  // master key of kPassword.
  nlohmann::json login_answer(const std::string& access = "at-novo") {
    auto kdf = crypto::KdfConfig::from_params(0, 100000, std::nullopt, std::nullopt).value();
    // The address is the one account_profile gives the profile, because the e-mail is an input to
    // the derivation along with the password.
    auto master = crypto::derive_master_key(kPassword, "ana@example.com", kdf).value();
    auto answer = token_answer(access, 3600, "rt-novo");
    // Wraps the fixture's own user_key, so that a refresh token sealed after the sign-in can still
    // be opened by stored_refresh_token.
    answer["Key"] = crypto::wrap_user_key(user_key, master).value();
    answer["Kdf"] = 0;
    answer["KdfIterations"] = 100000;
    return answer;
  }
  AppResult<SyncStatus> relogin(std::optional<vault::TwoFactor> two_factor = std::nullopt) {
    return background::relogin_and_sync(*state, crypto::SecureBuffer::copy_of(kPassword), std::move(two_factor));
  }
  // Leaves out refresh grants, which go to the same path, so the tests can count real sign-ins.
  [[nodiscard]] std::vector<tessary::test::RecordedRequest> grants() const {
    std::vector<tessary::test::RecordedRequest> out;
    for (auto& r : server.requests_to("POST", kTokenPath)) {
      if (r.body.find("grant_type=password") != std::string::npos) out.push_back(r);
    }
    return out;
  }
};

TEST_F(ReloginTest, RenewsTheSessionInPlaceAndSyncs) {
  auto old = unlock_account();
  state->sessions().set_session_expired(true);
  // A renewal replaces the session object but must not move the epoch, since it is not a lock. The
  // checks below therefore expect a different pointer and the same number.
  const auto epoch = state->sessions().epoch();
  server.on("POST", kTokenPath, Reply::json(200, login_answer()));

  auto status = relogin();
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(status->state, "ok");
  auto now = state->sessions().current();
  ASSERT_TRUE(now);
  EXPECT_NE(now, old);
  EXPECT_EQ(now->profile_id(), kProfileId);
  EXPECT_FALSE(state->sessions().session_expired());
  EXPECT_EQ(state->sessions().valid_cached_token(kProfileId), "at-novo");
  EXPECT_EQ(state->sessions().epoch(), epoch);
  EXPECT_EQ(stored_refresh_token(), "rt-novo");
  EXPECT_EQ(grants().at(0).header("X-Tenant-Slug"), "acme");
  EXPECT_EQ(server.requests_to("GET", "/api/sync").at(0).header("Authorization"), "Bearer at-novo");
}

// The challenge uses the same invalid_grant error as a plain refusal; the provider fields are what
// set it apart. It must leave the open session and its row as they were and report no sync status,
// because the user has yet to answer.
TEST_F(ReloginTest, TwoStepChallengeChangesNothing) {
  auto old = unlock_account();
  auto row_before = store->get_profile(kProfileId);
  server.on("POST", kTokenPath,
            Reply::json(400, {{"error", "invalid_grant"},
                              {"TwoFactorProviders", {1}},
                              {"TwoFactorProviders2", {{"1", {{"Email", "a***@example.com"}}}}}}));
  auto status = relogin();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, "TWO_FACTOR_REQUIRED");
  EXPECT_EQ(state->sessions().current(), old);
  EXPECT_EQ(store->get_profile(kProfileId), row_before);
  EXPECT_TRUE(sync_states(host).empty());

  // Answered with the code, the same call goes through.
  server.on("POST", kTokenPath, Reply::json(200, login_answer()));
  auto second = relogin(vault::TwoFactor{1, "123456", false});
  ASSERT_TRUE(second) << second.error().message;
  // The last grant is the one that carries the code; the first was sent without it and got the
  // challenge.
  EXPECT_NE(grants().back().body.find("twoFactorToken=123456"), std::string::npos);
}

// The lock or switch happens inside the server's handler, after the password was sent and before
// the answer arrives. The sign-in itself succeeds, yet its result has to be thrown away with a
// LOCKED error and no sync may follow.
TEST_F(ReloginTest, LockDuringTheSignInDropsTheNewSession) {
  struct Case {
    const char* name;
    bool unlock_again;
    bool other_profile;
  };
  for (const Case c : {Case{"locked", false, false}, Case{"locked and unlocked again", true, false},
                       Case{"another profile unlocked", false, true}}) {
    unlock_account();
    vault::SessionPtr reopened;
    // c is copied into the handler while reopened is captured by reference, since the handler has
    // to pass the session it opened back to the checks.
    server.on("POST", kTokenPath, [&, c](const tessary::test::RecordedRequest&) {
      if (c.other_profile) {
        // Installing another profile's session ends this one as a lock does.
        store::Profile other = account_profile();
        other.id = "22222222-2222-4222-8222-222222222222";
        reopened = unlock(other);
        return Reply::json(200, login_answer());
      }
      state->lock();
      if (c.unlock_again) reopened = unlock_account();
      return Reply::json(200, login_answer());
    });
    auto status = relogin();
    ASSERT_FALSE(status) << c.name;
    EXPECT_EQ(status.error(), AppError::make("LOCKED", "O cofre está bloqueado")) << c.name;
    // In the plain lock case reopened stays null, so this demands that no session is installed; in
    // the others it must be the very session the handler opened.
    EXPECT_EQ(state->sessions().current(), reopened) << c.name;
    EXPECT_FALSE(state->sessions().valid_cached_token(kProfileId)) << c.name;
    EXPECT_TRUE(server.requests_to("GET", "/api/sync").empty()) << c.name;
    state->lock();
  }
}

// The caller passes the mark it began with, and a mark that no longer fits the open session is
// refused before anything is sent. Even the prelogin request must be absent, hence the total count
// of zero.
TEST_F(ReloginTest, StampedSignInKeepsToTheSessionItsCallerBeganWith) {
  auto old = unlock_account();
  const auto epoch = state->sessions().epoch();
  server.on("POST", kTokenPath, Reply::json(200, login_answer()));
  struct Case {
    const char* name;
    SessionMark since;
  };
  for (const Case& c : {Case{"lock epoch moved on", {epoch + 1, kProfileId}},
                        Case{"another profile", {epoch, "22222222-2222-4222-8222-222222222222"}}}) {
    auto renewed = background::relogin_since(*state, crypto::SecureBuffer::copy_of(kPassword), std::nullopt, c.since);
    ASSERT_FALSE(renewed) << c.name;
    EXPECT_EQ(renewed.error(), AppError::make("LOCKED", "O cofre está bloqueado")) << c.name;
    EXPECT_EQ(state->sessions().current(), old) << c.name;
    EXPECT_EQ(server.request_count(), 0u) << c.name;
  }
  // The matching stamp signs in and installs, without a sync of its own.
  auto renewed =
      background::relogin_since(*state, crypto::SecureBuffer::copy_of(kPassword), std::nullopt, {epoch, kProfileId});
  ASSERT_TRUE(renewed) << renewed.error().message;
  EXPECT_NE(state->sessions().current(), old);
  EXPECT_EQ(state->sessions().valid_cached_token(kProfileId), "at-novo");
  EXPECT_TRUE(server.requests_to("GET", "/api/sync").empty());
}

TEST_F(ReloginTest, VaultThatDoesNotSyncIsRefusedWithoutTraffic) {
  // Passing false creates a profile with no server address, tenant or refresh token, and the
  // refusal comes before the password is used for any request.
  unlock(account_profile(false));
  auto status = relogin();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), AppError::make("SYNC_DISABLED", "Este cofre não sincroniza"));
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(ReloginTest, RefusedTenantSlugIsRetriedOnceWithoutTenant) {
  unlock_account();
  // The answer given with once serves a single request; the retry then meets the standing answer
  // registered on the next line. The retry must drop both tenant headers, as the slug was the
  // reason for the refusal.
  server.once("POST", kTokenPath, Reply::json(403, {{"error", "tenant_access_denied"}}));
  server.on("POST", kTokenPath, Reply::json(200, login_answer()));
  ASSERT_TRUE(relogin());
  const auto sent = grants();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].header("X-Tenant-Slug"), "acme");
  EXPECT_FALSE(sent[1].has_header("X-Tenant-Slug"));
  EXPECT_FALSE(sent[1].has_header("X-Tenant-ID"));
}

// The task tries the refresh token first. Since that works here, the password goes unused: no
// password grant is sent and no sync status is shown.
TEST_F(ReloginTest, TaskLeavesAGoodSessionAlone) {
  unlock_account();
  server.on("POST", kTokenPath, Reply::json(200, token_answer("at-1", 3600, "rt-1")));
  background::relogin_task(*state, crypto::SecureBuffer::copy_of(kPassword));
  EXPECT_TRUE(grants().empty());
  EXPECT_TRUE(sync_states(host).empty());
}

TEST_F(ReloginTest, TaskShowsWhyTheSignInFailed) {
  unlock_account();
  // The single refusal meets the task's refresh attempt, which sends it on to the password grant.
  // That grant gets the standing answer, a two-step challenge, and the task turns it into the
  // needs_login state with a message.
  server.once("POST", kTokenPath, Reply::json(400, {{"error", "invalid_grant"}}));
  server.on("POST", kTokenPath, Reply::json(400, {{"error", "invalid_grant"}, {"TwoFactorProviders", {0}}}));
  background::relogin_task(*state, crypto::SecureBuffer::copy_of(kPassword));
  EXPECT_EQ(sync_states(host), std::vector<std::string>{"needs_login"});
  EXPECT_EQ(state->sync_coordinator().sync_status().message,
            "Digite o código de verificação em duas etapas para voltar a sincronizar");
}

TEST_F(ReloginTest, LockWhileTheTaskRefreshesLeavesNoTokenForTheNextUnlock) {
  unlock_account();
  // Taken before the lock, so the task can tell that the session it was started for has ended.
  const SessionMark mark = state->sessions().mark();
  server.on("POST", kTokenPath, Reply::json(200, token_answer("at-antigo", 3600, "rt-1")));
  // The vault is locked while the check waits for its turn to refresh.
  state->set_refresh_turn_hook([this] { state->lock(); });
  background::relogin_task(*state, crypto::SecureBuffer::copy_of(kPassword), mark);
  state->set_refresh_turn_hook({});
  EXPECT_FALSE(state->sessions().valid_cached_token(kProfileId));

  // Opened again offline while the server refuses every token request: the
  // sync cannot borrow the token of the session that was locked.
  server.on("POST", kTokenPath, Reply::json(400, {{"error", "invalid_grant"}}));
  unlock_account();
  auto status = state->run_sync();
  // Had at-antigo remained in the cache, this sync would have used it and reached the server,
  // despite the refused token request.
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, "SESSION_EXPIRED");
  EXPECT_TRUE(server.requests_to("GET", "/api/sync").empty());
}

TEST_F(ReloginTest, TaskRenewsAnExpiredSessionAndKeepsTheSyncsOwnOutcome) {
  unlock_account();
  // Three answers are met in order: the refresh is refused, the password grant succeeds, and the
  // sync request is dropped. The last handler replaces the empty sync answer from SetUp.
  server.once("POST", kTokenPath, Reply::json(400, {{"error", "invalid_grant"}}));
  server.on("POST", kTokenPath, Reply::json(200, login_answer()));
  server.on("GET", "/api/sync", Reply::dropped());
  background::relogin_task(*state, crypto::SecureBuffer::copy_of(kPassword));
  // Signed in: an unreachable server afterwards is "offline", not a call to sign in again.
  EXPECT_EQ(sync_states(host), (std::vector<std::string>{"syncing", "offline"}));
  EXPECT_EQ(state->sessions().valid_cached_token(kProfileId), "at-novo");
}

}  // namespace
}  // namespace tessary::app::testing
