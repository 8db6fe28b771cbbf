// The first sync of an account vault just signed in or unlocked, run as the
// background loop runs it: what app_status then tells the page about it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/background/background_loop.h"
#include "app/commands/setup/vault_creation.h"
#include "app/commands/status/app_status_answer.h"
#include "app/commands/tests/support/unlock_world.h"
#include "app/commands/unlock/unlock_commands.h"
#include "store/clock.h"

namespace tessary::app::unlock_test {
namespace first_sync {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using tessary::test::Reply;

constexpr std::string_view kPassword = "cavalo correto bateria";

json app_status(UnlockWorld& u) {
  auto answer = u.call(&commands::app_status, "app_status", json::object());
  EXPECT_TRUE(answer) << answer.error().dump();
  return answer ? json::parse(*answer) : json::object();
}

// The unlocked profile's entry of an app_status answer.
json unlocked_profile(const json& status) {
  for (const json& p : status.at("profiles")) {
    if (p.at("id") == status.at("unlockedProfileId")) return p;
  }
  ADD_FAILURE() << "no unlocked profile in " << status.dump();
  return json::object();
}

// The account step's sign-in turned into the vault, as the setup page does.
commands::CommandAnswer sign_in(UnlockWorld& u) {
  u.sign_in_pending("ana@exemplo.com", kPassword);
  return u.call(&commands::setup_create_account_vault, "setup_create_account_vault", json::object());
}

TEST(FirstSync, AppStatusCarriesTheTimeOfTheFirstSyncAfterTheVaultOpens) {
  struct Case {
    const char* name;
    std::function<commands::CommandAnswer(UnlockWorld&)> open;  // the command that opens the vault
  };
  const Case cases[] = {
      {"signed in", sign_in},
      {"unlocked",
       [](UnlockWorld& u) {
         u.save_profile("conta", kPassword, true);
         u.server.on("POST", kTokenPath,
                     Reply::json(200, {{"access_token", "at-1"}, {"expires_in", 3600}, {"refresh_token", "rt-1"}}));
         return u.call(&commands::vault_unlock, "vault_unlock", json{{"profileId", "conta"}, {"password", kPassword}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnlockWorld u;
    u.answer_empty_sync();
    app::test::FakeIdle idle;
    const auto loop = background::BackgroundLoop::start(u.w.state, idle, {}, background::LoopTimings{1h, 1h});
    auto opened = c.open(u);
    ASSERT_TRUE(opened) << opened.error().dump();
    const json before = app_status(u);
    EXPECT_TRUE(before.at("sync").at("lastSyncAt").is_null());
    EXPECT_TRUE(unlocked_profile(before).at("lastSyncAt").is_null());

    const std::string started = store::now_rfc3339(u.store->clock());
    loop->run_cycle();
    const std::string ended = store::now_rfc3339(u.store->clock());
    loop->stop();
    // The upkeep the first good sync starts has ended too.
    u.w.runtime.shutdown();
    EXPECT_EQ(u.server.requests_to("GET", "/api/sync").size(), 1u);

    const json after = app_status(u);
    EXPECT_EQ(after.at("sync").at("state"), "ok");
    for (const json& at : {after.at("sync").at("lastSyncAt"), unlocked_profile(after).at("lastSyncAt")}) {
      ASSERT_TRUE(at.is_string()) << after.dump();
      EXPECT_GE(at.get<std::string>(), started);
      EXPECT_LE(at.get<std::string>(), ended);
    }
  }
}

// A later sync renews the access token first and saves the renewed sign-in;
// when that sync fails, the profile still tells when the first one ran.
TEST(FirstSync, RenewingTheSignInKeepsTheRecordedSync) {
  UnlockWorld u;
  u.answer_empty_sync();
  app::test::FakeIdle idle;
  const auto loop = background::BackgroundLoop::start(u.w.state, idle, {}, background::LoopTimings{1h, 1h});
  auto opened = sign_in(u);
  ASSERT_TRUE(opened) << opened.error().dump();
  loop->run_cycle();
  ASSERT_TRUE(u.server.wait_for_requests_to("GET", "/api/organizations/admin-recovery/auto-enroll-pending", 1));
  const json first = app_status(u);
  const json first_at = unlocked_profile(first).at("lastSyncAt");
  ASSERT_TRUE(first_at.is_string()) << first.dump();

  u.server.on("POST", kTokenPath,
              Reply::json(200, {{"access_token", "at-2"}, {"expires_in", 3600}, {"refresh_token", "rt-2"}}));
  u.server.once("GET", "/api/sync", Reply::json(500, {{"message", "falha interna"}}));
  u.w.clock->advance(2h);  // past the token's hour and the sync interval
  loop->run_cycle();
  loop->stop();
  u.w.runtime.shutdown();
  ASSERT_EQ(u.server.requests_to("POST", kTokenPath).size(), 1u);
  ASSERT_EQ(u.server.requests_to("GET", "/api/sync").size(), 2u);

  const json after = app_status(u);
  EXPECT_EQ(after.at("sync").at("state"), "error");
  EXPECT_EQ(after.at("sync").at("lastSyncAt"), first.at("sync").at("lastSyncAt"));
  EXPECT_EQ(unlocked_profile(after).at("lastSyncAt"), first_at);
}

}  // namespace
}  // namespace first_sync
}  // namespace tessary::app::unlock_test
