#pragma once
// An AppState over a real SQLite store, a plain-http account-server double
// on the loopback and the recording desktop of app_state_fixture.h; its
// monotonic clock moves only when told to. `unlock_account` installs an unlocked account session
// whose stored refresh token is "rt-0".

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/runtime.h"
#include "app/state/app_state.h"
#include "app/tests/app_state_fixture.h"
#include "crypto/symmetric_key.h"
#include "tests/support/account_server.h"
#include "tests/support/manual_clock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_db.h"

namespace tessary::app::testing {

inline constexpr const char* kProfileId = "11111111-1111-4111-8111-111111111111";
inline constexpr const char* kTokenPath = "/identity/connect/token";

using app::test::FakeHost;
using app::test::ManualMonotonicClock;

// The "state" of every "sync-status" event, in order.
std::vector<std::string> sync_states(FakeHost& host);

// A token answer of the double.
nlohmann::json token_answer(const std::string& access, std::int64_t expires_in, const std::string& refresh);

class StateTest : public ::testing::Test {
 protected:
  StateTest();
  ~StateTest() override;

  // A profile that syncs with the double, its refresh token sealed under
  // `user_key`, saved in the store.
  store::Profile account_profile(bool sync_enabled = true);
  // Installs an unlocked session of `profile` (saved first).
  vault::SessionPtr unlock(const store::Profile& profile);
  vault::SessionPtr unlock_account() { return unlock(account_profile()); }
  // The refresh token stored in the profile row, opened with the user key.
  [[nodiscard]] std::optional<std::string> stored_refresh_token();
  [[nodiscard]] std::optional<std::string> refresh_token_in(const store::Profile& profile);
  // A sync answer with nothing in it.
  void answer_empty_sync();
  // Replaces the SQLite store with a fresh schema of the PostgreSQL test
  // cluster; false when the cluster is not there.
  bool use_postgres();
  // A second, independent handle on the same PostgreSQL schema.
  [[nodiscard]] store::Store second_postgres_store() const;

  tessary::test::AccountServer server{tessary::test::AccountServerOptions{.tls = false}};
  tessary::test::TempDir dir;
  std::shared_ptr<tessary::test::ManualClock> wall = std::make_shared<tessary::test::ManualClock>();
  std::shared_ptr<ManualMonotonicClock> clock = std::make_shared<ManualMonotonicClock>();
  Runtime runtime{2, 2};
  FakeHost host;
  std::optional<store::Store> store;
  crypto::SymmetricKey user_key;
  std::unique_ptr<AppState> state;
  std::optional<store::testing::PgEnv> pg_env;
  std::optional<store::testing::PgSchema> pg_schema;
  std::string pg_url;
};

}  // namespace tessary::app::testing
