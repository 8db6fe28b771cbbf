/*
 * Builds and tears down the surroundings shared by the state tests: a store in a temporary
 * directory, the server double, and an AppState that uses both. One generated user key ties the
 * helpers together, sealing the refresh token in a profile, unlocking sessions and opening stored
 * tokens for comparison. A test normally unlocks a profile, which saves its row and then installs
 * the session, and afterwards reads the row back. The store can be exchanged for a PostgreSQL one,
 * which has to happen before unlocking because existing rows are not carried over.
 */
#include "app/tests/state/state_fixture.h"

#include "crypto/symmetric.h"
#include "tests/support/test_db.h"

namespace tessary::app::testing {

std::vector<std::string> sync_states(FakeHost& host) {
  // Events can be recorded from the runtime's threads, so the list is read under the host's mutex.
  std::scoped_lock lock(host.mutex);
  std::vector<std::string> out;
  for (const auto& [name, payload] : host.events) {
    if (name == "sync-status") out.push_back(nlohmann::json::parse(payload).at("state").get<std::string>());
  }
  return out;
}

nlohmann::json token_answer(const std::string& access, std::int64_t expires_in, const std::string& refresh) {
  return {{"access_token", access}, {"expires_in", expires_in}, {"refresh_token", refresh}};
}

StateTest::StateTest() : user_key(crypto::SymmetricKey::generate().value()) {
  auto opened = store::Store::open(store::SqliteLocation{dir.path() / "vault.db"}, wall);
  EXPECT_TRUE(opened) << opened.error().message();
  store = std::move(*opened);
  AppConfig config;
  // Makes the double the configured server as well, which is what a profile without its own
  // address falls back to.
  config.account_server_url = server.base_url();
  state = std::make_unique<AppState>(dir.path(), config, runtime, host, clock, wall);
  state->store_slot().install(*store);
}

StateTest::~StateTest() {
  // Stops the runtime first, so that no background work is still using the state when it is
  // destroyed. The store goes after the state that was given it.
  runtime.shutdown();
  state.reset();
  // Every connection closes before the schema goes.
  if (store) store->close();
  store.reset();
}

bool StateTest::use_postgres() {
  pg_env = store::testing::pg_env();
  // Returns before anything is changed, so the SQLite store stays in use and the caller can skip
  // the test.
  if (!pg_env) return false;
  pg_schema.emplace(*pg_env);
  pg_url = pg_schema->url_for(pg_env->admin_url);
  auto opened = store::Store::open(store::PostgresLocation{pg_url}, wall);
  EXPECT_TRUE(opened) << opened.error().message();
  if (!opened) return false;
  store = std::move(*opened);
  // Points the state at the new store; without this it would go on using the one installed by the
  // constructor.
  state->store_slot().install(*store);
  return true;
}

store::Store StateTest::second_postgres_store() const {
  auto opened = store::Store::open(store::PostgresLocation{pg_url}, wall);
  EXPECT_TRUE(opened) << opened.error().message();
  return std::move(*opened);
}

store::Profile StateTest::account_profile(bool sync_enabled) {
  store::Profile p = store::testing::make_profile(kProfileId);
  p.email = "ana@example.com";
  p.sync_enabled = sync_enabled;
  // A profile that does not sync gets none of the account fields, so tests can tell a vault
  // without an account from one whose session has expired.
  if (sync_enabled) {
    p.server_url = server.base_url();
    p.tenant_slug = "acme";
    p.device_identifier = "0f0e0d0c-0b0a-4908-8706-050403020100";
    p.encrypted_refresh_token = crypto::encrypt_text("rt-0", user_key).value();
  }
  return p;
}

vault::SessionPtr StateTest::unlock(const store::Profile& profile) {
  // The row is written first because a later refresh updates it, and the tests read it back by
  // profile id.
  auto saved = store->save_profile(profile);
  EXPECT_TRUE(saved) << saved.error().message();
  // The session gets a clone of the key, leaving the fixture's own for sealing and opening tokens
  // and for further unlocks.
  auto session = vault::VaultSession::create(profile, user_key.clone());
  state->install_session(session);
  return session;
}

// An absent token and one that does not open under user_key both give nullopt.
std::optional<std::string> StateTest::refresh_token_in(const store::Profile& profile) {
  if (!profile.encrypted_refresh_token) return std::nullopt;
  auto opened = crypto::decrypt_to_text(*profile.encrypted_refresh_token, user_key);
  if (!opened) return std::nullopt;
  return std::string(opened->view());
}

// A failed read or a missing row also gives nullopt, so an expected value such as "rt-1" proves
// that the row exists and its token opens.
std::optional<std::string> StateTest::stored_refresh_token() {
  auto row = store->get_profile(kProfileId);
  if (!row || !*row) return std::nullopt;
  return refresh_token_in(**row);
}

void StateTest::answer_empty_sync() {
  server.on("GET", "/api/sync",
            tessary::test::Reply::json(200, {{"Profile", {{"Organizations", nlohmann::json::array()}}},
                                             {"Folders", nlohmann::json::array()},
                                             {"Collections", nlohmann::json::array()},
                                             {"Ciphers", nlohmann::json::array()},
                                             {"Policies", nlohmann::json::array()}}));
}

}  // namespace tessary::app::testing
