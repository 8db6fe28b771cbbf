/*
 * Drives both sync commands against one state, first with no session and then with a local one.
 * The order matters: the LOCKED refusal can only be seen before install_session has run.
 */
#include "app/commands/sync/sync_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/tests/support/state_call.h"
#include "app/tests/app_state_fixture.h"

namespace tessary::app::commands {
namespace {

using test::AppWorld;
using test::unlocked_session;
using testing::call_command;

TEST(SyncCommands, StatusAndSyncNowOnLockedAndLocalVaults) {
  AppWorld w;
  EXPECT_EQ(
      call_command(sync_status, w.state, "sync_status"),
      CommandAnswer(R"({"state":"idle","lastSyncAt":null,"message":null,"pending":0,"conflicts":0,"report":null})"));
  auto locked = call_command(sync_now, w.state, "sync_now");
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error()["code"], "LOCKED");

  // With this session in place the same call moves on from LOCKED to SYNC_DISABLED, so the lock is
  // checked first.
  w.state.install_session(unlocked_session("p1", false));
  auto local = call_command(sync_now, w.state, "sync_now");
  ASSERT_FALSE(local);
  EXPECT_EQ(local.error(),
            AppError::make("SYNC_DISABLED", "Este cofre não sincroniza com a Conta Tessary").serialize());
}

}  // namespace
}  // namespace tessary::app::commands
