#include "app/commands/updates/update_commands.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/status/app_status_answer.h"
#include "app/commands/updates/tests/update_world.h"
#include "app/platform/package_installer.h"
#include "app/tests/app_state_fixture.h"
#include "crypto/base64.h"
#include "tests/support/account_server.h"
#include "tests/support/minisign_signer.h"
#include "tests/support/temp_dir.h"

namespace tessary::app::update_test {
namespace {

void expect_error(const commands::CommandAnswer& answer, std::string_view code, std::string_view message_start) {
  ASSERT_FALSE(answer) << *answer;
  EXPECT_EQ(answer.error()["code"], code) << answer.error().dump();
  EXPECT_TRUE(answer.error()["message"].get<std::string>().starts_with(message_start)) << answer.error().dump();
}

TEST(ReleaseFeedAddress, ChannelAndSlashesFollowTheConfiguration) {
  struct Case {
    std::string base;
    std::string channel;
    std::string expected_start;
  };
  const std::vector<Case> cases = {
      {"https://r.example", "beta", "https://r.example/api/v1/desktop/releases/latest?channel=beta&"},
      {"https://r.example///", "Beta", "https://r.example/api/v1/desktop/releases/latest?channel=stable&"},
      {"https://r.example/", "beta ", "https://r.example/api/v1/desktop/releases/latest?channel=stable&"},
      {"https://r.example/base", "", "https://r.example/base/api/v1/desktop/releases/latest?channel=stable&"},
  };
  for (const auto& c : cases) {
    AppConfig config;
    config.release_server_url = c.base;
    config.update_channel = c.channel;
    EXPECT_EQ(commands::release_feed_address(config),
              c.expected_start + "target={{target}}-{{arch}}&current={{current_version}}")
        << c.base << " " << c.channel;
  }
  // Its own setting: a changed account server does not move the feed.
  AppConfig config;
  config.account_server_url = "https://other.example";
  EXPECT_TRUE(commands::release_feed_address(config).starts_with("https://conta.tessary.app/api/"));
}

TEST(UpdatesCheck, NothingNewerGivesTheIdleStatusAndNoEvent) {
  UpdateWorld u;
  const std::string idle =
      R"({"enabled":true,"current":"1.0.4","available":false,"version":null,"notes":null,"mandatory":false,)"
      R"("downloadUrl":null})";
  // Nothing newer: an empty answer, or a release that is not newer than this one.
  const std::vector<Reply> replies = {Reply::empty(204), Reply::json(200, u.release("1.0.4", "x")),
                                      Reply::json(200, u.release("1.0.3", "x")),
                                      Reply::json(200, u.release("1.0.4-rc.1", "x"))};
  for (const auto& reply : replies) {
    u.server.once("GET", kFeedPath, reply);
    const auto answer = u.run(commands::updates_check, "updates_check");
    ASSERT_TRUE(answer) << answer.error().dump();
    EXPECT_EQ(*answer, idle) << reply.body;
  }
  EXPECT_TRUE(u.w.host.event_names().empty());
  const auto asked = u.server.requests_to("GET", kFeedPath);
  ASSERT_EQ(asked.size(), replies.size());
  EXPECT_TRUE(asked[0].query.starts_with("channel=stable&target=linux-")) << asked[0].query;
  EXPECT_TRUE(asked[0].query.ends_with("&current=1.0.4")) << asked[0].query;
}

TEST(UpdatesCheck, AFoundReleaseIsAnsweredAndAnnouncedAlike) {
  struct Case {
    json mandatory;  // null: absent
    std::string notes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {true, "Correções",
       R"({"enabled":true,"current":"1.0.4","available":true,"version":"1.0.5",)"
       R"("notes":"Correções","mandatory":true,"downloadUrl":"URL"})"},
      {"true", "",
       R"({"enabled":true,"current":"1.0.4","available":true,"version":"1.0.5",)"
       R"("notes":null,"mandatory":false,"downloadUrl":"URL"})"},
      {1, "x",
       R"({"enabled":true,"current":"1.0.4","available":true,"version":"1.0.5","notes":"x","mandatory":false,)"
       R"("downloadUrl":"URL"})"},
      {nullptr, "x",
       R"({"enabled":true,"current":"1.0.4","available":true,"version":"1.0.5","notes":"x","mandatory":false,)"
       R"("downloadUrl":"URL"})"},
  };
  for (const auto& c : cases) {
    UpdateWorld u;
    auto answer_json = u.release("1.0.5", "unused");
    answer_json["notes"] = c.notes;
    if (!c.mandatory.is_null()) answer_json["mandatory"] = c.mandatory;
    u.offer(answer_json);
    const auto answer = u.run(commands::updates_check, "updates_check");
    ASSERT_TRUE(answer) << answer.error().dump();
    // The package's address, to install by hand when the updater cannot.
    std::string expected = c.expected;
    expected.replace(expected.find("URL"), 3, u.server.base_url() + kPackagePath);
    EXPECT_EQ(*answer, expected);
    ASSERT_EQ(u.w.host.events.size(), 1u);
    EXPECT_EQ(u.w.host.events[0].first, "update-available");
    EXPECT_EQ(u.w.host.events[0].second, *answer);
  }
}

TEST(UpdatesCheck, FailuresAreUpdateFailedAndChangeNothing) {
  UpdateWorld u;
  u.offer(u.release("1.0.5", "x"));
  struct Case {
    std::string base;
    std::string message_start;
    bool reaches_feed;
  };
  const std::vector<Case> cases = {
      {"não é um endereço", "Endereço de atualização inválido", false},
      {"http://127.0.0.1:1", "Não foi possível procurar atualizações: ", false},
      {"https://127.0.0.1:1",
       "Não foi possível procurar atualizações: sem conexão com o servidor: o servidor recusou a conexão ou está fora "
       "do ar",
       false},
      {u.server.base_url() + "/fora", "Não foi possível procurar atualizações: ", true},  // unscripted: 418
  };
  for (const auto& c : cases) {
    u.server.clear_requests();
    ASSERT_TRUE(u.w.state.config().update([&](AppConfig& config) { config.release_server_url = c.base; }));
    const auto answer = u.run(commands::updates_check, "updates_check");
    expect_error(answer, "UPDATE_FAILED", c.message_start);
    EXPECT_EQ(u.server.request_count(), c.reaches_feed ? 1u : 0u) << c.base;
  }
  // An answer that is not a release.
  ASSERT_TRUE(u.w.state.config().update([&](AppConfig& c) { c.release_server_url = u.server.base_url(); }));
  u.offer(json::array({1, 2}));
  expect_error(u.run(commands::updates_check, "updates_check"), "UPDATE_FAILED",
               "Não foi possível procurar atualizações: resposta do serviço de atualização ilegível");
  EXPECT_TRUE(u.w.host.event_names().empty());
}

TEST(UpdatesInstall, AFeedThatCannotBeReadIsAFailedUpdateNotAFailedCheck) {
  UpdateWorld u;
  u.offer(json::array({1, 2}));
  u.w.state.install_session(app::test::unlocked_session("p1"));
  expect_error(u.run(commands::updates_install, "updates_install"), "UPDATE_FAILED",
               "Não foi possível atualizar: resposta do serviço de atualização ilegível");
  EXPECT_NE(u.w.state.sessions().current(), nullptr);
}

TEST(UpdatesInstall, NothingNewerLeavesTheVaultUnlocked) {
  UpdateWorld u;
  u.server.on("GET", kFeedPath, Reply::empty(204));
  u.w.state.install_session(app::test::unlocked_session("p1"));
  expect_error(u.run(commands::updates_install, "updates_install"), "NO_UPDATE", "Você já está na versão mais recente");
  EXPECT_NE(u.w.state.sessions().current(), nullptr);
  EXPECT_TRUE(u.w.host.event_names().empty());
  EXPECT_TRUE(u.installer->installed.empty());
  EXPECT_TRUE(u.server.requests_to("GET", kPackagePath).empty());
}

TEST(UpdatesInstall, AVerifiedPackageIsInstalledAfterTheLockAndTheProgramRestarts) {
  for (const bool prehashed : {false, true}) {
    UpdateWorld u;
    u.offer_signed({.prehashed = prehashed});
    ASSERT_TRUE(u.w.state.config().update([](AppConfig& c) { c.update_channel = "beta"; }));
    u.w.state.install_session(app::test::unlocked_session("p1"));
    const auto answer = u.run(commands::updates_install, "updates_install");
    ASSERT_TRUE(answer) << answer.error().dump();
    ASSERT_EQ(u.installer->installed.size(), 1u);
    EXPECT_EQ(u.installer->installed[0], kPackage);
    EXPECT_FALSE(u.installer->unlocked_during_install);
    EXPECT_EQ(u.w.host.event_names(), std::vector<std::string>{"vault-locked"});
    EXPECT_EQ(u.w.host.restarts, 1);
    // The channel of the moment is the one asked; the package file is gone.
    EXPECT_TRUE(u.server.requests_to("GET", kFeedPath).at(0).query.starts_with("channel=beta&"));
    EXPECT_FALSE(std::filesystem::exists(u.w.state.data_dir() / "updates" / "tessary-update.deb"));
  }
}

TEST(UpdatesInstall, WithoutAnUnlockedVaultItInstallsAndSendsNoLockEvent) {
  UpdateWorld u;
  u.offer_signed();
  ASSERT_TRUE(u.run(commands::updates_install, "updates_install"));
  EXPECT_EQ(u.installer->installed, std::vector<std::string>{kPackage});
  EXPECT_TRUE(u.w.host.event_names().empty());
}

TEST(UpdatesInstall, APackageThatDoesNotVerifyIsNeverInstalledAndTheVaultStaysLocked) {
  const MinisignSigner stranger;
  struct Case {
    const char* name;
    std::function<void(UpdateWorld&)> arrange;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"signed by another key", [&](UpdateWorld& u) { u.offer(u.release("1.0.5", stranger.sign(kPackage))); },
       "o pacote foi assinado com outra chave"},
      {"another key under our key id",
       [&](UpdateWorld& u) {
         u.offer(u.release("1.0.5",
                           stranger.sign(kPackage, {.key_id_override = u.signer.key_id(), .override_key_id = true})));
       },
       "assinatura do pacote não confere"},
      {"tampered package",
       [](UpdateWorld& u) {
         u.offer_signed();
         u.server.on("GET", kPackagePath, Reply::text(200, kPackage + "x", "application/octet-stream"));
       },
       "assinatura do pacote não confere"},
      {"tampered trusted comment",
       [](UpdateWorld& u) {
         auto signature = u.signer.sign(kPackage);
         const auto at = signature.find("timestamp:");
         signature[at + 10] = signature[at + 10] == '9' ? '8' : '9';
         u.offer(u.release("1.0.5", signature));
       },
       "comentário confiável da assinatura não confere"},
      {"unreadable signature", [](UpdateWorld& u) { u.offer(u.release("1.0.5", "assinatura")); },
       "assinatura do pacote ilegível"},
      {"download refused",
       [](UpdateWorld& u) {
         u.offer_signed();
         u.server.on("GET", kPackagePath, Reply::empty(404));
       },
       "o download do pacote respondeu com o status 404"},
      {"installer fails",
       [](UpdateWorld& u) {
         u.offer_signed();
         u.installer->failure = "dpkg: erro";
       },
       "dpkg: erro"},
  };
  for (const auto& c : cases) {
    UpdateWorld u;
    c.arrange(u);
    u.w.state.install_session(app::test::unlocked_session("p1"));
    const auto answer = u.run(commands::updates_install, "updates_install");
    expect_error(answer, "UPDATE_FAILED", std::string("Não foi possível atualizar: ") + c.reason);
    // Only a verified package reaches the installer.
    const bool verified = std::string_view(c.name) == "installer fails";
    EXPECT_EQ(u.installer->installed.size(), verified ? 1u : 0u) << c.name;
    EXPECT_EQ(u.w.state.sessions().current(), nullptr) << c.name;
    EXPECT_EQ(u.w.host.event_names(), (std::vector<std::string>{"vault-locked", "notice-kept"})) << c.name;
    EXPECT_EQ(u.w.host.restarts, 0) << c.name;
    // The lock reloaded the page: the refusal and the release wait for the
    // new page, which reads them once.
    const auto notices = u.run(commands::page_notices, "page_notices");
    ASSERT_TRUE(notices) << c.name;
    const auto kept = nlohmann::json::parse(*notices);
    ASSERT_EQ(kept.size(), 1u) << c.name << " " << *notices;
    EXPECT_EQ(kept[0]["kind"], "update-failed") << c.name;
    EXPECT_EQ(kept[0]["error"], answer.error()) << c.name;
    EXPECT_EQ(kept[0]["update"]["version"], "1.0.5") << c.name;
    EXPECT_TRUE(kept[0]["update"]["downloadUrl"].get<std::string>().ends_with(kPackagePath)) << c.name;
    EXPECT_EQ(u.run(commands::page_notices, "page_notices").value_or(""), "[]") << c.name;
  }
}

// Without a vault to lock the page stays, and the answer reaches it: nothing
// is kept, and a release the feed marks mandatory is kept as such.
TEST(UpdatesInstall, AFailureKeepsItsNoticeOnlyWhenTheLockEndedThePage) {
  for (const bool unlocked : {false, true}) {
    UpdateWorld u;
    auto release = u.release("1.0.5", u.signer.sign(kPackage));
    release["mandatory"] = true;
    u.offer(release);
    u.server.on("GET", kPackagePath, Reply::empty(503));
    if (unlocked) u.w.state.install_session(app::test::unlocked_session("p1"));
    expect_error(u.run(commands::updates_install, "updates_install"), "UPDATE_FAILED",
                 "Não foi possível atualizar: o download do pacote respondeu com o status 503");
    const auto kept = nlohmann::json::parse(u.run(commands::page_notices, "page_notices").value_or("null"));
    ASSERT_TRUE(kept.is_array()) << unlocked;
    ASSERT_EQ(kept.size(), unlocked ? 1u : 0u) << kept.dump();
    if (unlocked) {
      EXPECT_EQ(kept[0]["update"]["mandatory"], true);
    }
  }
}

TEST(CommandPackageInstaller, HandsTheHelperTheFileSignatureAndVersionAsThreeArguments) {
  tessary::test::TempDir dir;
  const auto package = dir.path() / "pacote com espaço; rm -rf.deb";
  std::ofstream(package) << "x";
  const platform::OfferedPackage offered{.file = package, .signature = "linha 1\nlinha 2", .version = "1.0.5"};
  // A path with blanks and ";" reaches the command whole: no shell splits it;
  // the signature travels in Base64 and comes back as it was.
  const std::string expected_signature = base64_text(offered.signature);
  platform::CommandPackageInstaller tester(
      {"sh", "-c",
       "test -f \"$1\" && test \"$2\" = \"" + expected_signature + "\" && test \"$3\" = 1.0.5 && test $# = 3", "sh"});
  EXPECT_TRUE(tester.install(offered));
  auto arguments = platform::update_helper_arguments(offered);
  std::vector<char*> raw;
  for (auto& argument : arguments) raw.push_back(argument.data());
  const auto read = platform::read_update_helper_arguments(raw);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->file, package);
  EXPECT_EQ(read->signature, offered.signature);
  EXPECT_EQ(read->version, "1.0.5");
  EXPECT_FALSE(platform::CommandPackageInstaller({"/nao/existe"}).install(offered));
}

TEST(CommandPackageInstaller, TheHelpersAndPkexecsExitStatusesAreReadAsTheirReasons) {
  const std::pair<int, const char*> cases[] = {
      {13, "a assinatura do pacote não confere na cópia do instalador"},
      {18, "o pacote não é mais novo que a versão instalada"},
      {21, "o pacote não ficou instalado"},
      {126, "a autorização do administrador foi recusada"},
      {1, "o instalador terminou com o código 1"},
  };
  const platform::OfferedPackage offered{.file = "/nao/importa.deb", .signature = "s", .version = "1.0.5"};
  for (const auto& [code, reason] : cases) {
    platform::CommandPackageInstaller exiting({"sh", "-c", "exit " + std::to_string(code), "sh"});
    auto failed = exiting.install(offered);
    ASSERT_FALSE(failed) << code;
    EXPECT_EQ(failed.error(), reason) << code;
  }
}

}  // namespace
}  // namespace tessary::app::update_test
