/*
 * Calls the admin commands directly with hand-built JSON arguments and checks both their answers
 * and what they leave behind. The provider check talks to a plain HTTP server on loopback, the CSV
 * export writes into a temporary folder, and the page opening goes through a host that records
 * addresses. The first two run with a null state, and the last test ties that to the command
 * table. Refusals are compared as a code and message pair, so the Portuguese texts are part of
 * what is pinned.
 */
#include "app/commands/admin/admin_utilities.h"

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/args.h"
#include "app/commands/dispatcher.h"
#include "app/config/app_config.h"
#include "app/runtime.h"
#include "app/state/app_state.h"
#include "app/tests/app_state_fixture.h"
#include "crypto/symmetric_key.h"
#include "tests/support/account_server.h"
#include "tests/support/temp_dir.h"
#include "vault/session.h"

namespace tessary::app::admin_utilities_test {
namespace {

namespace fs = std::filesystem;
using commands::CommandAnswer;
using commands::CommandArgs;
using nlohmann::json;
using tessary::test::Reply;

constexpr const char* kDiscovery = "/.well-known/openid-configuration";
// Expected whenever a required member of the discovery document is absent, blank or not a string.
constexpr const char* kIncomplete =
    "a configuração do provedor está incompleta (issuer, authorization_endpoint, token_endpoint)";

// A success fails the test here and returns two empty strings, because reading error() of an
// answer that holds a value is undefined. A caller that compares with a real code then fails too,
// instead of crashing.
std::pair<std::string, std::string> refusal(const CommandAnswer& answer) {
  EXPECT_FALSE(answer);
  if (answer) return {};
  return {answer.error().value("code", ""), answer.error().value("message", "")};
}

// The state is null on purpose: this command is listed as taking none, so it must work without
// one.
CommandAnswer sso_test(std::string authority) {
  CommandArgs a("admin_sso_test", json{{"authority", std::move(authority)}});
  return commands::admin_sso_test(nullptr, a);
}

CommandAnswer export_csv(const std::string& path, std::string content) {
  CommandArgs a("admin_export_csv", json{{"path", path}, {"content", std::move(content)}});
  return commands::admin_export_csv(nullptr, a);
}

// Binary mode keeps the byte order mark and the CRLF pairs as they are on disk, so a comparison
// covers the exact bytes.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The members are json values rather than strings so that a case can put a number where an address
// belongs.
json discovery(const json& issuer, const json& authorize, const json& token) {
  return json{{"issuer", issuer}, {"authorization_endpoint", authorize}, {"token_endpoint", token}};
}

TEST(AdminSsoTest, ReadsTheIssuerOfTheDiscoveryDocument) {
  tessary::test::AccountServer provider{tessary::test::AccountServerOptions{.tls = false}};
  provider.on("GET", kDiscovery,
              Reply::json(200, discovery("  https://idp.exemplo.com  ", "https://idp/auth", "https://idp/token")));
  provider.on("GET", std::string("/realms/acme") + kDiscovery,
              Reply::json(200, discovery("https://idp/realms/acme", "a", "t")));

  // The second form has blanks around it and two slashes at the end. Both must be trimmed before
  // the discovery path is added, or the request would miss the registered path.
  for (const std::string& authority : {provider.base_url(), "  " + provider.base_url() + "//  "}) {
    auto answer = sso_test(authority);
    ASSERT_TRUE(answer) << answer.error().dump();
    // The answer is JSON text, so the quotes belong to it. The blanks around the issuer in the
    // provider's document are gone.
    EXPECT_EQ(*answer, R"("https://idp.exemplo.com")");
  }
  // A path in the authority is kept: "/realms/acme/" loses its last slash and the request goes to
  // "/realms/acme/.well-known/openid-configuration".
  auto realm = sso_test(provider.base_url() + "/realms/acme/");
  ASSERT_TRUE(realm) << realm.error().dump();
  EXPECT_EQ(*realm, R"("https://idp/realms/acme")");
  // localhost with a port is loopback too.
  std::string by_name = provider.base_url();
  by_name.replace(by_name.find("127.0.0.1"), 9, "localhost");
  EXPECT_TRUE(sso_test(by_name));

  const auto sent = provider.requests_to("GET", kDiscovery);
  // Two requests come from the loop and one from the localhost call. The realm request went to
  // another path and isn't counted.
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& r : sent) {
    EXPECT_FALSE(r.has_header("Authorization")) << "the test carries no credentials";
    EXPECT_EQ(r.header("User-Agent"), "TessaryDesktop/1.0.4");
  }
}

TEST(AdminSsoTest, RefusalsAndWhatTheProviderGotWrong) {
  tessary::test::AccountServer provider{tessary::test::AccountServerOptions{.tls = false}};
  // The status messages name the full address that was requested, not just the authority that was
  // typed.
  const std::string address = provider.base_url() + kDiscovery;
  struct Case {
    const char* name;
    Reply reply;
    std::string message;
  };
  // Three groups: a status other than 200 is reported with its number, a body that isn't a JSON
  // object is no OIDC configuration, and an object lacking a usable member is incomplete. The
  // array is valid JSON yet falls in the second group, and a token endpoint of three blanks counts
  // as missing.
  const std::vector<Case> cases = {
      {"404", Reply::json(404, {{"error", "x"}}), "o provedor respondeu 404 em " + address},
      {"redirect", Reply::empty(302), "o provedor respondeu 302 em " + address},
      {"HTML", Reply::text(200, "<html><body>login</body></html>", "text/html"),
       "a resposta do provedor não é uma configuração OIDC"},
      {"empty", Reply::empty(200), "a resposta do provedor não é uma configuração OIDC"},
      {"array", Reply::json(200, json::array()), "a resposta do provedor não é uma configuração OIDC"},
      {"blank token endpoint", Reply::json(200, discovery("i", "a", "   ")), kIncomplete},
      {"numeric token endpoint", Reply::json(200, discovery("i", "a", 5)), kIncomplete},
      {"no issuer", Reply::json(200, json{{"authorization_endpoint", "a"}, {"token_endpoint", "t"}}), kIncomplete},
  };
  for (const Case& c : cases) {
    provider.once("GET", kDiscovery, c.reply);
    EXPECT_EQ(refusal(sso_test(provider.base_url())), std::make_pair(std::string("SSO_TEST"), c.message)) << c.name;
  }

  const auto invalid = std::make_pair(std::string("INVALID_INPUT"), std::string("Use https:// na URL do provedor"));
  // Drops the requests of the cases above, so the zero count further down speaks for the refused
  // addresses alone.
  provider.clear_requests();
  // Plain http is refused for a private network address as well as a public name. The last two
  // have the right scheme but no host.
  for (const char* authority : {"http://idp.exemplo.com", "http://10.0.0.1:8080", "ftp://idp.exemplo.com",
                                "idp.exemplo.com", "", "   ", "https://", "https:///caminho"}) {
    EXPECT_EQ(refusal(sso_test(authority)), invalid) << authority;
  }
  EXPECT_EQ(provider.request_count(), 0u);

  // Nothing listens on port 1 of loopback.
  const auto [code, message] = refusal(sso_test("http://127.0.0.1:1"));
  EXPECT_EQ(code, "SSO_TEST");
  // Only the start is compared, since the rest is the cause of the failed connection.
  EXPECT_TRUE(message.starts_with("não foi possível acessar o provedor: ")) << message;
}

// The upper-case extension in the target name also shows that the ".csv" check ignores case.
TEST(AdminExportCsv, WritesTheMarkAndTheTextExactly) {
  tessary::test::TempDir dir;
  const fs::path target = dir.path() / "Membros.CSV";
  {
    std::ofstream old(target, std::ios::binary);
    // Far longer than the new content, so writing over it without truncating would leave a tail of
    // x's.
    old << std::string(5000, 'x');
  }
  const std::string content = "nome;e-mail\r\nAna;ana@exemplo.com\nJoão;\"x\"";
  auto answer = export_csv(target.string(), content);
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ(*answer, "null");
  // The three bytes are the UTF-8 byte order mark. The mixed line endings, the quotes and the
  // missing final newline must come through unchanged.
  EXPECT_EQ(read_file(target), "\xEF\xBB\xBF" + content) << "a longer old file is replaced whole";
  // Masking with perms::all drops the set-id and sticky bits, leaving the nine permission bits to
  // equal owner read and write (0600).
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "no temporary file is left beside it";
}

TEST(AdminExportCsv, PathAndSizeLimits) {
  tessary::test::TempDir dir;
  // Near misses: another extension, ".csv" in the middle of the name, a bare "csv" that has no
  // extension, a relative path with the right extension, and an empty path.
  for (const std::string& path : {(dir.path() / "a.txt").string(), (dir.path() / "a.csv.bak").string(),
                                  (dir.path() / "csv").string(), std::string("relativo.csv"), std::string()}) {
    const auto [code, message] = refusal(export_csv(path, "a"));
    EXPECT_EQ(code, "INVALID_INPUT") << path;
  }
  EXPECT_EQ(refusal(export_csv((dir.path() / "a.json").string(), "a")).second, "Salve como arquivo .csv");

  const fs::path at_limit = dir.path() / "limite.csv";
  ASSERT_TRUE(export_csv(at_limit.string(), std::string(commands::kMaxCsvExportBytes, 'a')));
  // The limit counts the bytes of the content. The 3-byte mark comes on top, so a file at the
  // limit is 3 bytes larger than it.
  EXPECT_EQ(fs::file_size(at_limit), commands::kMaxCsvExportBytes + 3);

  // Puts a short known text in place, so that the refused export below has something to leave
  // untouched.
  ASSERT_TRUE(export_csv(at_limit.string(), "antigo"));
  EXPECT_EQ(refusal(export_csv(at_limit.string(), std::string(commands::kMaxCsvExportBytes + 1, 'a'))),
            std::make_pair(std::string("INVALID_INPUT"), std::string("Lista grande demais para exportar")));
  // The literal is split because a hex escape takes as many hex digits as follow: "\xBFantigo"
  // would read the "a" as part of the escape.
  EXPECT_EQ(read_file(at_limit),
            "\xEF\xBB\xBF"
            "antigo")
      << "a refused export leaves the old file as it was";
}

TEST(AdminExportCsv, AFailedWriteLeavesNoPartialFile) {
  tessary::test::TempDir dir;
  // A folder where the file should go: the final rename fails.
  const fs::path occupied = dir.path() / "ocupado.csv";
  fs::create_directory(occupied);
  EXPECT_EQ(refusal(export_csv(occupied.string(), "a;b")).first, "IO");
  EXPECT_TRUE(fs::is_directory(occupied));
  // The single entry is the folder itself, so whatever was written before the failure has been
  // removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // A missing parent folder is an IO failure too, and the command doesn't create it.
  EXPECT_EQ(refusal(export_csv((dir.path() / "falta" / "x.csv").string(), "a")).first, "IO");
  EXPECT_FALSE(fs::exists(dir.path() / "falta"));
}

// Keeps one state and one recording host across several calls, so a test can check that a refusal
// adds nothing to the opened addresses.
struct OpenUrlWorld {
  app::test::AppWorld w;
  CommandAnswer open(std::string url) {
    CommandArgs a("admin_open_url", json{{"url", std::move(url)}});
    return commands::admin_open_url(&w.state, a);
  }
  std::vector<std::string> opened() {
    // The list is copied while the host's mutex is held, so the caller can read the result without
    // the lock.
    std::scoped_lock lock(w.host.mutex);
    return w.host.opened;
  }
};

TEST(AdminOpenUrl, OnlyTheWorkspaceSettingsPageOfTheAccountServer) {
  OpenUrlWorld world;
  // The configured address has blanks around it and a slash at the end. The opened address must
  // still have exactly one slash before "admin".
  ASSERT_TRUE(
      world.w.state.config().update([](AppConfig& c) { c.account_server_url = " https://conta.exemplo.com/ "; }));
  ASSERT_TRUE(world.open("/admin/tenant-settings"));
  EXPECT_EQ(world.opened(), std::vector<std::string>{"https://conta.exemplo.com/admin/tenant-settings"});

  struct Case {
    const char* url;
    const char* message;
  };
  // The page must match exactly: a trailing slash, another case or a query makes it an unknown
  // page. Text that doesn't start with "/" is refused earlier as a link, even when it ends in the
  // right path.
  const std::vector<Case> cases = {
      {"/admin/tenant-settings/", "Página desconhecida"},
      {"/Admin/tenant-settings", "Página desconhecida"},
      {"/admin/tenant-settings?x=1", "Página desconhecida"},
      {"/", "Página desconhecida"},
      {"https://evil.exemplo.com/admin/tenant-settings", "Link não permitido pelo app"},
      {"admin/tenant-settings", "Link não permitido pelo app"},
      {"", "Link não permitido pelo app"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(world.open(c.url)), std::make_pair(std::string("INVALID_INPUT"), std::string(c.message)))
        << c.url;
  }
  // Still the one address opened before the table, so no refused case reached the host.
  EXPECT_EQ(world.opened().size(), 1u);

  // An unlocked profile's own server comes first.
  store::Profile p;
  p.id = "perfil";
  p.sync_enabled = true;
  p.server_url = "https://outro.exemplo.com/base/";
  world.w.state.install_session(vault::VaultSession::create(std::move(p), crypto::SymmetricKey::generate().value()));
  ASSERT_TRUE(world.open("/admin/tenant-settings"));
  EXPECT_EQ(world.opened().back(), "https://outro.exemplo.com/base/admin/tenant-settings");

  // Locking removes the session and its server, so the configured address counts again. It is now
  // plain http on a host that isn't loopback, which is refused.
  world.w.state.lock();
  ASSERT_TRUE(world.w.state.config().update([](AppConfig& c) { c.account_server_url = "http://conta.exemplo.com"; }));
  EXPECT_EQ(refusal(world.open("/admin/tenant-settings")),
            std::make_pair(std::string("INVALID_INPUT"), std::string("Endereço do servidor inválido")));
  EXPECT_EQ(world.opened().size(), 2u);
}

// A desktop without a browser to hand the address to.
class NoBrowserHost final : public AppHost {
 public:
  void emit(std::string_view, std::string_view) override {}
  platform::Clipboard& clipboard() override { return board; }
  // The text returned here must reach the caller unchanged as the message of the OPEN_URL refusal.
  std::expected<void, std::string> open_url(const std::string&) override {
    return std::unexpected(std::string("nenhum navegador configurado"));
  }
  bool starts_with_session() override { return false; }
  app::test::FakeClipboard board;
};

TEST(AdminOpenUrl, ABrowserThatCannotStartIsReported) {
  tessary::test::TempDir dir;
  Runtime runtime{1, 1};
  NoBrowserHost host;
  {
    AppConfig config;
    config.account_server_url = "https://conta.exemplo.com";
    AppState state(dir.path(), config, runtime, host);
    CommandArgs a("admin_open_url", json{{"url", "/admin/tenant-settings"}});
    EXPECT_EQ(refusal(commands::admin_open_url(&state, a)),
              std::make_pair(std::string("OPEN_URL"), std::string("nenhum navegador configurado")));
    // Runs before the block ends, so the runtime is shut down while the state that was given it
    // still exists.
    runtime.shutdown();
  }
}

// Pins how the dispatcher sees these commands. The two rows without a state are those the tests
// above call with null, and none may be marked synchronous.
TEST(AdminCommandRows, EveryAdministrationCommandIsInTheTable) {
  const struct {
    const char* name;
    bool takes_state;
  } rows[] = {{"admin_request", true},   {"admin_member_fingerprint", true}, {"admin_confirm_member", true},
              {"admin_sso_test", false}, {"admin_export_csv", false},        {"admin_open_url", true}};
  for (const auto& row : rows) {
    const auto* entry = commands::find_command(commands::command_table(), row.name);
    // An assertion rather than an expectation, because the entry is dereferenced next.
    ASSERT_NE(entry, nullptr) << row.name;
    EXPECT_EQ(entry->takes_state, row.takes_state) << row.name;
    EXPECT_FALSE(entry->synchronous) << row.name;
  }
}

}  // namespace
}  // namespace tessary::app::admin_utilities_test
