/*
 * Checks how open_web turns a page name and a server address into the one address handed to the
 * browser, or refuses with INVALID_INPUT and opens nothing. Each table row sets the configured
 * server, may unlock a profile that has its own server, calls the command and compares what the
 * test host recorded as opened.
 */
#include "app/commands/account/account_pages.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/tests/support/state_call.h"
#include "app/commands/tests/support/vault_test_world.h"
#include "app/tests/app_state_fixture.h"

namespace tessary::app::commands {
namespace {

using nlohmann::json;
using test::AppWorld;
using testing::call_command;
using testing::vault_profile;

struct OpenWebCase {
  const char* page;
  const char* configured;
  const char* profile_server;  // null: locked vault
  const char* opened;          // null: refused
  // Compared only when opened is null; rows that open a page leave it empty.
  const char* message;
};

class OpenWebCommand : public ::testing::TestWithParam<OpenWebCase> {};

TEST_P(OpenWebCommand, OpensThePageOfTheRightServerOrRefuses) {
  const auto& c = GetParam();
  AppWorld w;
  ASSERT_TRUE(w.state.config().update([&](AppConfig& cfg) { cfg.account_server_url = c.configured; }));
  if (c.profile_server != nullptr) {
    auto p = vault_profile("p1", true, "2025-01-01T00:00:00.000Z");
    // An unlocked profile's own server wins over the configured one, which is used while the vault
    // is locked.
    p.server_url = c.profile_server;
    w.state.install_session(vault::VaultSession::create(p, *crypto::SymmetricKey::generate()));
  }
  const auto answer = call_command(open_web, w.state, "open_web", json{{"page", c.page}});
  if (c.opened != nullptr) {
    EXPECT_EQ(answer, CommandAnswer("null"));
    EXPECT_EQ(w.host.opened, std::vector<std::string>{c.opened});
  } else {
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), AppError::make("INVALID_INPUT", c.message).serialize());
    EXPECT_TRUE(w.host.opened.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenWebCommand,
    ::testing::Values(
        OpenWebCase{"account", "https://conta.exemplo", "https://self.exemplo/", "https://self.exemplo/settings", ""},
        OpenWebCase{"account", "https://conta.exemplo//", nullptr, "https://conta.exemplo/settings", ""},
        OpenWebCase{"passkeys", "https://conta.exemplo", nullptr, "https://conta.exemplo/settings?tab=passkeys", ""},
        OpenWebCase{"help", "http://localhost:8080", nullptr, "http://localhost:8080/help", ""},
        OpenWebCase{"Account", "https://conta.exemplo", nullptr, nullptr, "Página desconhecida"},
        OpenWebCase{"", "https://conta.exemplo", nullptr, nullptr, "Página desconhecida"},
        OpenWebCase{"vault", "http://192.168.0.10", nullptr, nullptr, "Endereço do servidor inválido"},
        OpenWebCase{"vault", "https://user:pw@conta.exemplo", nullptr, nullptr, "Endereço do servidor inválido"}));

}  // namespace
}  // namespace tessary::app::commands
