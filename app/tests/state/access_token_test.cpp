/*
 * Exercises how the app state hands out access tokens and builds API clients, against a local
 * account-server double and a real store. A token call first looks in the memory cache, then
 * trades the stored refresh token for a new pair, keeps the rotated refresh token in both the
 * session and its row, and caches the access token for the session it was asked for. The tests
 * steer this by moving the monotonic clock, scripting the server's answers, blocking database
 * writes and locking the vault midway, then count token requests to tell a cached answer from a
 * fresh one.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "api/request.h"
#include "app/tests/state/state_fixture.h"
#include "tests/support/test_db.h"

namespace tessary::app::testing {
namespace {

using namespace std::chrono_literals;
using tessary::test::Reply;

class AccessTokenTest : public StateTest {
 protected:
  std::size_t token_requests() const { return server.requests_to("POST", kTokenPath).size(); }
  // Reads session at the time of the call, so a test that locks and unlocks has to assign the new
  // session before calling this again.
  AppResult<crypto::SecretText> ensure() { return state->ensure_access_token(*session); }

  // Initialised after the StateTest constructor has built the store and the state that
  // unlock_account needs, so each test begins with an unlocked account.
  vault::SessionPtr session = unlock_account();
};

TEST_F(AccessTokenTest, ServesTheCacheOnlyWithMoreThanSixtySecondsLeft) {
  struct Case {
    std::chrono::seconds left;
    bool from_memory;
  };
  // The limit itself is excluded: 61 seconds left is served from memory, while exactly 60 already
  // causes a refresh.
  const Case cases[] = {{61s, true}, {60s, false}, {59s, false}};
  server.on("POST", kTokenPath, Reply::json(200, token_answer("novo", 3600, "rt-1")));
  for (const auto& c : cases) {
    server.clear_requests();
    state->sessions().cache_access_token(kProfileId, crypto::SecretText("em-cache"), 120);
    // The cached token lives 120 seconds, so advancing by 120 minus left leaves exactly left: for
    // 61 the clock moves 59 seconds. Each round caches a new token, so earlier advances do not add
    // up.
    clock->advance(120s - c.left);
    auto token = ensure();
    ASSERT_TRUE(token) << token.error().message;
    EXPECT_EQ(*token, c.from_memory ? "em-cache" : "novo") << c.left.count();
    EXPECT_EQ(token_requests(), c.from_memory ? 0u : 1u) << c.left.count();
  }
}

// A lifetime of 30 seconds is below the 60-second margin from the start. The token is still
// returned to the call that fetched it, but the next call cannot reuse it and asks the server
// again.
TEST_F(AccessTokenTest, ShortLivedTokenIsRefreshedOnTheNextCall) {
  server.on("POST", kTokenPath, Reply::json(200, token_answer("curto", 30, "rt-1")));
  ASSERT_TRUE(ensure());
  ASSERT_TRUE(ensure());
  EXPECT_EQ(token_requests(), 2u);
}

TEST_F(AccessTokenTest, TokenOfAnotherProfileIsNeverHandedOut) {
  // An hour of lifetime rules out expiry as the reason for the refresh; only the profile id
  // differs.
  state->sessions().cache_access_token("22222222-2222-4222-8222-222222222222", crypto::SecretText("de-outro"), 3600);
  server.on("POST", kTokenPath, Reply::json(200, token_answer("meu", 3600, "rt-1")));
  auto token = ensure();
  ASSERT_TRUE(token);
  EXPECT_EQ(*token, "meu");
}

TEST_F(AccessTokenTest, RefreshRotatesTheStoredTokenAndSendsTheTenant) {
  server.on("POST", kTokenPath, Reply::json(200, token_answer("at-1", 3600, "rt-1")));
  // The profile row was saved before this move, so an updated_at equal to the new time shows that
  // the refresh wrote the row.
  wall->advance(5min);
  auto token = ensure();
  ASSERT_TRUE(token) << token.error().message;
  EXPECT_EQ(*token, "at-1");

  const auto request = server.requests_to("POST", kTokenPath).at(0);
  // The server must see the opened token, rt-0, and not the sealed text kept in the profile.
  EXPECT_NE(request.body.find("refresh_token=rt-0"), std::string::npos);
  EXPECT_EQ(request.header("X-Tenant-Slug"), "acme");
  // The rotated token has to land in the row and in the live session alike: the row serves the
  // next unlock, the session serves the next refresh.
  EXPECT_EQ(stored_refresh_token(), "rt-1");
  EXPECT_EQ(refresh_token_in(session->profile()), "rt-1");
  auto row = store->get_profile(kProfileId);
  ASSERT_TRUE(row && *row);
  EXPECT_EQ((*row)->updated_at, store::now_rfc3339(*wall));
  EXPECT_EQ((*row)->tenant_slug, "acme");  // the answer named none
  EXPECT_FALSE((*row)->tenant_id);

  // From memory now.
  ASSERT_TRUE(ensure());
  EXPECT_EQ(token_requests(), 1u);
}

// Tenant values named in the answer win over the profile's own "acme"; when the answer names none,
// as in the test before, the old ones stay.
TEST_F(AccessTokenTest, AnswerTenantReplacesTheProfiles) {
  auto answer = token_answer("at-1", 3600, "rt-1");
  answer["tenant_id"] = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
  answer["tenant_slug"] = "nova";
  server.on("POST", kTokenPath, Reply::json(200, answer));
  ASSERT_TRUE(ensure());
  EXPECT_EQ(session->profile().tenant_id, "3f2504e0-4f89-41d3-9a0c-0305e82c3301");
  EXPECT_EQ(session->profile().tenant_slug, "nova");
}

TEST_F(AccessTokenTest, TenConcurrentCallsMakeOneRefresh) {
  Reply slow = Reply::json(200, token_answer("compartilhado", 3600, "rt-1"));
  // The delay keeps the first refresh in flight while the other threads arrive, so they have to
  // wait for its result rather than find it already cached.
  slow.delay = 200ms;
  server.on("POST", kTokenPath, slow);
  std::vector<AppResult<crypto::SecretText>> results;
  // All ten slots exist before a thread starts, since growing the vector later would move the
  // elements the threads write to. The placeholder error also makes a slot that was never written
  // fail the check below.
  for (int i = 0; i < 10; ++i) results.emplace_back(std::unexpected(AppError::make("X", "")));
  std::vector<std::thread> threads;
  // r is a reference, so the by-reference capture reaches the vector element and does not depend
  // on the loop iteration that started the thread.
  for (auto& r : results) threads.emplace_back([&] { r = ensure(); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) {
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, "compartilhado");
  }
  EXPECT_EQ(token_requests(), 1u);
}

// A refusal by the server sets the expired mark, and while it stands calls fail locally. The
// request count therefore remains at one after the second call.
TEST_F(AccessTokenTest, RefusedRefreshTokenFailsAtOnceAfterwards) {
  server.on("POST", kTokenPath, Reply::json(400, {{"error", "invalid_grant"}}));
  auto first = ensure();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().code, "SESSION_EXPIRED");
  EXPECT_TRUE(state->sessions().session_expired());

  auto second = ensure();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(),
            AppError::make("SESSION_EXPIRED", "A sessão da Conta Tessary expirou — entre de novo para sincronizar"));
  EXPECT_EQ(token_requests(), 1u);

  // Locking clears the mark; a new unlock may try again.
  state->lock();
  // The fixture saves the profile again on unlock, so the row and the new session both start from
  // rt-0.
  session = unlock_account();
  server.on("POST", kTokenPath, Reply::json(200, token_answer("at-2", 3600, "rt-2")));
  EXPECT_TRUE(ensure());
}

// Both cases fail before any request is sent. Unlike a refusal by the server they leave the
// expired mark unset and carry a different message, so the two causes stay distinguishable under
// the same error code.
TEST_F(AccessTokenTest, MissingOrUnreadableRefreshTokenAsksToSignInAgain) {
  const std::optional<std::string> stored[] = {std::nullopt, "2.bm9wZQ==|bm9wZQ==|bm9wZQ=="};
  for (const auto& text : stored) {
    store::Profile p = account_profile();
    p.encrypted_refresh_token = text;
    session->set_profile(p);
    auto token = ensure();
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error(), AppError::make("SESSION_EXPIRED", "Entre novamente na Conta Tessary"));
    EXPECT_FALSE(state->sessions().session_expired());
  }
  EXPECT_EQ(token_requests(), 0u);
}

// With no address in the profile the call falls back to account_server_url, which the fixture
// points at the same double. The counted request proves that the fallback was used.
TEST_F(AccessTokenTest, ProfileWithoutServerUsesTheConfiguredOne) {
  store::Profile p = account_profile();
  p.server_url.reset();
  session->set_profile(p);
  server.on("POST", kTokenPath, Reply::json(200, token_answer("at-1", 3600, "rt-1")));
  ASSERT_TRUE(ensure());
  EXPECT_EQ(token_requests(), 1u);
}

TEST_F(AccessTokenTest, RotatedTokenSurvivesAFailedSaveAndIsSavedLater) {
  // The trigger aborts every UPDATE on profiles, so the refresh succeeds at the server while
  // saving its result fails. Reads keep working, which lets the test compare the row with the
  // session.
  store::testing::exec(*store,
                       "CREATE TRIGGER no_profile_update BEFORE UPDATE ON profiles "
                       "BEGIN SELECT RAISE(ABORT, 'disco cheio'); END");
  server.on("POST", kTokenPath, Reply::json(200, token_answer("at-1", 3600, "rt-1")));
  auto token = ensure();
  ASSERT_TRUE(token) << token.error().message;
  EXPECT_EQ(*token, "at-1");
  // The session now holds rt-1 while the row still has rt-0. The call succeeds anyway, because the
  // new token is usable from memory even though it could not be saved.
  EXPECT_EQ(refresh_token_in(session->profile()), "rt-1");
  EXPECT_EQ(stored_refresh_token(), "rt-0");

  // Still failing: the mark stays, the token is served from memory.
  ASSERT_TRUE(ensure());
  EXPECT_EQ(stored_refresh_token(), "rt-0");

  store::testing::exec(*store, "DROP TRIGGER no_profile_update");
  // A call answered from the cache also retries the pending save, so the row catches up without a
  // second token request.
  ASSERT_TRUE(ensure());
  EXPECT_EQ(stored_refresh_token(), "rt-1");
  EXPECT_EQ(token_requests(), 1u);
}

TEST_F(AccessTokenTest, RetryKeepsWhatOthersWroteToTheRow) {
  store::testing::exec(*store,
                       "CREATE TRIGGER no_profile_update BEFORE UPDATE ON profiles "
                       "BEGIN SELECT RAISE(ABORT, 'disco cheio'); END");
  server.on("POST", kTokenPath, Reply::json(200, token_answer("at-1", 3600, "rt-1")));
  ASSERT_TRUE(ensure());
  store::testing::exec(*store, "DROP TRIGGER no_profile_update");
  // Changes the row behind the session's back. A retry that wrote the session's whole profile
  // would put back its old last_sync_at, so the save must carry over the token and leave other
  // columns as they are in the row.
  store::testing::exec(*store, "UPDATE profiles SET last_sync_at = '2025-03-07T09:00:00.000Z'");
  ASSERT_TRUE(ensure());
  auto row = store->get_profile(kProfileId);
  ASSERT_TRUE(row && *row);
  EXPECT_EQ((*row)->last_sync_at, "2025-03-07T09:00:00.000Z");
  EXPECT_EQ(refresh_token_in(**row), "rt-1");
}

TEST_F(AccessTokenTest, TokenAnsweredAfterALockIsNeverCached) {
  struct Case {
    const char* name;
    bool lock_in_turn;    // while the call waited for its turn to refresh
    bool lock_at_server;  // while the server answered
    bool unlock_again;    // and the same profile opened again before the answer
  };
  const Case cases[] = {{"lock while waiting for the turn", true, false, false},
                        {"lock while the server answers", false, true, false},
                        {"lock and unlock while the server answers", false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from a new session with rt-0 in its row, whatever the previous case left
    // locked, unlocked or rotated.
    state->lock();
    session = unlock_account();
    state->set_refresh_turn_hook([&] {
      if (c.lock_in_turn) state->lock();
    });
    server.on("POST", kTokenPath, [&](const tessary::test::RecordedRequest&) {
      if (c.lock_at_server) state->lock();
      // With the same profile open again, comparing profile ids alone would accept the late token;
      // the lock in between is what must keep it out of the cache.
      if (c.unlock_again) unlock_account();
      return Reply::json(200, token_answer("depois-do-bloqueio", 3600, "rt-1"));
    });
    // The caller still gets its answer; the cache stays as the lock left it.
    EXPECT_EQ(ensure(), "depois-do-bloqueio");
    EXPECT_FALSE(state->sessions().valid_cached_token(kProfileId));
    // The hook refers to the loop's c, so it is cleared before the next case begins.
    state->set_refresh_turn_hook({});
  }
  // Replaces the handler that captured the loop's c by reference, which ends with the loop.
  server.on("POST", kTokenPath, Reply::json(400, {{"error", "invalid_grant"}}));
}

// A mark pairs the lock epoch with a profile id. The write goes through only if both match the
// current session, and its return value says whether the token was stored.
TEST_F(AccessTokenTest, MarkedCacheWriteHoldsOnlyForTheSessionItWasTakenFor) {
  const SessionMark now = {state->sessions().epoch(), kProfileId};
  struct Case {
    const char* name;
    SessionMark mark;
    bool lock_first;
    bool cached;
  };
  const Case cases[] = {{"current", now, false, true},
                        {"epoch moved on", {now.epoch + 1, kProfileId}, false, false},
                        {"another profile", {now.epoch, "22222222-2222-4222-8222-222222222222"}, false, false},
                        {"no profile", {now.epoch, std::nullopt}, false, false},
                        {"locked", now, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the cache left by the "current" case; otherwise its token would still be found in
    // the refused cases.
    state->sessions().clear_cached_token();
    SessionMark mark = c.mark;
    if (c.lock_first) {
      state->lock();
      // Takes the epoch again after the lock, so the refusal cannot be put down to an outdated
      // epoch: it has to come from there being no open session.
      mark.epoch = state->sessions().epoch();
    }
    EXPECT_EQ(state->sessions().cache_access_token_for(mark, crypto::SecretText("marcado"), 3600), c.cached);
    EXPECT_EQ(state->sessions().valid_cached_token(kProfileId).has_value(), c.cached);
  }
}

class ApiClientTest : public StateTest {};

TEST_F(ApiClientTest, BaseAddressLosesEveryTrailingSlash) {
  auto client = state->api_client("https://conta.example.com///");
  ASSERT_TRUE(client);
  EXPECT_EQ(client->base_address(), "https://conta.example.com");
  const auto& options = client->http().options();
  EXPECT_EQ(options.user_agent, "TessaryDesktop/1.0.4");
  EXPECT_EQ(options.request_timeout, 30s);
  EXPECT_EQ(options.connect_timeout, 5s);
}

// Creating a client succeeds for any of these addresses, even one that is not a URL; the refusal
// shows up only when a request is built. A private network address does not count as loopback, nor
// does a host name that merely begins with localhost.
TEST_F(ApiClientTest, PlainHttpOnlyToTheLoopback) {
  struct Case {
    const char* address;
    bool sendable;
  };
  const Case cases[] = {
      {"https://conta.example.com", true},
      {"http://localhost:8080", true},
      {"http://127.0.0.1:9", true},
      {"http://[::1]:4000", true},
      {"http://192.168.0.10:8080", false},
      {"http://conta.example.com", false},
      {"http://localhost.example.com", false},
      {"não é endereço", false},
  };
  for (const auto& c : cases) {
    auto client = state->api_client(c.address);
    ASSERT_TRUE(client) << c.address;
    auto request = api::new_api_request(*client, api::Method::Get, "/api/sync");
    EXPECT_EQ(!request.failed(), c.sendable) << c.address;
  }
}

TEST_F(ApiClientTest, LoopbackHttpClientReachesTheDouble) {
  server.on("GET", "/alive", Reply::text(200, "ok"));
  // The added slash must be trimmed before the path is appended, or the double would be asked for
  // //alive and the lookup below would not match.
  auto client = state->api_client(server.base_url() + "/");
  ASSERT_TRUE(client);
  auto answer = api::send_request(api::new_api_request(*client, api::Method::Get, "/alive"));
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(server.requests_to("GET", "/alive").at(0).header("User-Agent"), "TessaryDesktop/1.0.4");
}

}  // namespace
}  // namespace tessary::app::testing
