/*
 * Runs the administration request command against a scripted test server, and calls the matching,
 * body and message functions directly where no server is needed. A test builds a world, usually
 * unlocks its vault, sets the replies it needs, sends a request and then looks at both the answer
 * and the requests the server recorded. An empty record is the proof that a refusal came before
 * anything was sent. Most cases sit in tables whose loops add the row to the failure text, so a
 * new rule is mostly a new row.
 */
#include "app/commands/admin/admin_proxy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/admin/admin_guard.h"
#include "app/commands/args.h"
#include "app/commands/tests/support/vault_test_world.h"
#include "app/state/app_state.h"
#include "crypto/symmetric_key.h"
#include "vault/session.h"

namespace tessary::app::admin_proxy_test {
namespace {

using commands::CommandAnswer;
using commands::CommandArgs;
using nlohmann::json;
using tessary::test::Reply;

// Compared in full in the allow-list table, which tells the app's own refusal from a FORBIDDEN
// sent by the server, whose message differs.
constexpr const char* kForbidden = "Operação de administração não permitida pelo app";
// 36 characters of hex digits and hyphens, so it fits a "{}" segment.
constexpr const char* kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

// A new world is locked until unlock is called; the guard test relies on that.
struct AdminProxyWorld : commands::testing::AccountVaultWorld {
  // With sync_enabled false the profile stands for a vault without a synchronized account; with
  // own_server false it has no address of its own, and the request must find the server through
  // the configuration.
  void unlock(bool sync_enabled = true, bool own_server = true) {
    store::Profile p = account_profile("ana@exemplo.com", sync_enabled);
    if (!own_server) p.server_url.reset();
    // The base is named because this unlock hides the inherited one; an unqualified call would not
    // find it. The token given here is the one expected later in the Authorization header.
    AccountVaultWorld::unlock(std::move(p), crypto::SymmetricKey::generate().value(), "token-admin");
  }
  CommandAnswer request(std::string method, std::string path, std::optional<json> body = std::nullopt) {
    // Each inner list is a pair that starts with a string, so the JSON library builds an object
    // and not an array of arrays.
    json args{{"method", std::move(method)}, {"path", std::move(path)}};
    // Without a body the key is left out altogether, which is not the same as a body of JSON null.
    if (body) args["body"] = std::move(*body);
    CommandArgs a("admin_request", std::move(args));
    return commands::admin_request(&w.state, a);
  }
};

// Reduces a rejection to its code and message. If the request was accepted, it records a failure
// and returns two empty strings, because there is no error to read; a comparison with the expected
// pair then fails as well instead of crashing.
std::pair<std::string, std::string> refusal(const CommandAnswer& answer) {
  EXPECT_FALSE(answer);
  if (answer) return {};
  return {answer.error().value("code", ""), answer.error().value("message", "")};
}

TEST(AdminRequestAllowList, OnlyListedMethodsAndWholePathsReachTheServer) {
  struct Case {
    const char* method;
    std::string path;
    const char* sent_method;  // null: refused with FORBIDDEN, nothing sent
  };
  // The longest segment "{}" takes. A row below adds one more letter, 65 in all, and is refused.
  const std::string id64(64, 'a');
  // The first nine rows pass and the others are refused. Method case is ignored, but a trailing
  // space is not; paths are compared with case and as a whole. Percent escapes are not decoded:
  // "%2F" fails because "%" is outside the letters, digits and "-" of a segment, and the UTF-8
  // bytes of "ção" fail for the same reason. The one query accepted is exactly "purge=true" on the
  // removal of a member, so the same query on an invite, an empty "?" or a repeated pair is
  // refused.
  const std::vector<Case> cases = {
      {"get", "/api/tenant/members", "GET"},
      {"gEt", "/api/tenant", "GET"},
      {"PUT", std::string("/api/tenant/members/") + kUuid + "/role", "PUT"},
      {"PUT", "/api/tenant/members/" + id64 + "/role", "PUT"},
      {"DELETE", "/api/tenant/members/user-42?purge=true", "DELETE"},
      {"DELETE", "/api/tenant/members/user-42", "DELETE"},
      {"GET", "/api/organizations/o1/collections/C-2/access", "GET"},
      {"delete", "/api/organizations/o1/scim", "DELETE"},
      {"POST", "/api/organizations/o1/scim/token", "POST"},
      {"PATCH", "/api/tenant", nullptr},
      {"GET ", "/api/tenant", nullptr},
      {"GET", "/api/tenant/members/", nullptr},
      {"GET", "/api/tenant/Members", nullptr},
      {"GET", "/api/tenant/members/user-42", nullptr},
      {"GET", "//api/tenant", nullptr},
      {"GET", "api/tenant", nullptr},
      {"GET", " /api/tenant", nullptr},
      {"GET", "/api/tenant/stats/extra", nullptr},
      {"PUT", "/api/tenant/members/" + id64 + "a/role", nullptr},
      {"PUT", "/api/tenant/members//role", nullptr},
      {"PUT", "/api/tenant/members/%2e%2e/role", nullptr},
      {"PUT", "/api/tenant/members/..%2F..%2Ftenant/role", nullptr},
      {"PUT", "/api/tenant/members/%2F/role", nullptr},
      {"PUT", "/api/tenant/members/../role", nullptr},
      {"PUT", "/api/tenant/members/a.b/role", nullptr},
      {"PUT", "/api/tenant/members/a_b/role", nullptr},
      {"PUT", "/api/tenant/members/a b/role", nullptr},
      {"PUT", "/api/tenant/roles/fun\xC3\xA7\xC3\xA3o", nullptr},
      {"PUT", "/api/tenant/members/x/role/../../../tenant", nullptr},
      {"DELETE", "/api/tenant/invites/x?purge=true", nullptr},
      {"GET", "/api/tenant/members?purge=true", nullptr},
      {"GET", "/api/tenant?", nullptr},
      {"DELETE", "/api/tenant/members/x?", nullptr},
      {"DELETE", "/api/tenant/members/x?purge=false", nullptr},
      {"DELETE", "/api/tenant/members/x?purge=true&", nullptr},
      {"DELETE", "/api/tenant/members/x?purge=true&purge=true", nullptr},
      {"DELETE", "/api/tenant/members/x?PURGE=true", nullptr},
      {"DELETE", "/api/tenant/members/x?purge", nullptr},
      {"DELETE", "/api/tenant/members/x?purge=true#frag", nullptr},
      {"DELETE", "/api/tenant/members/x#frag", nullptr},
  };
  AdminProxyWorld world;
  world.unlock();
  for (const Case& c : cases) {
    // One world serves the whole table, so the record is emptied for each row; otherwise the
    // counts below would add up over the rows.
    world.server.clear_requests();
    // No replies are set for these paths, so accepted rows are judged by what was sent and not by
    // the answer.
    auto answer = world.request(c.method, c.path);
    if (c.sent_method == nullptr) {
      EXPECT_EQ(refusal(answer), std::make_pair(std::string("FORBIDDEN"), std::string(kForbidden)))
          << c.method << " " << c.path;
      EXPECT_EQ(world.server.request_count(), 0u) << c.path;
      continue;
    }
    const auto sent = world.server.requests();
    // This has to be an ASSERT: with an empty record the next lines would index past the end of
    // the vector.
    ASSERT_EQ(sent.size(), 1u) << c.method << " " << c.path;
    // The method goes out in upper case, "gEt" as GET, while the path keeps its spelling.
    EXPECT_EQ(sent[0].method, c.sent_method) << c.path;
    EXPECT_EQ(sent[0].target, c.path) << "the path goes as given, query included";
  }
}

// A trailing slash counts as one more segment, an empty one, so "/api/tenant" and "/api/tenant/"
// don't match in either direction. Two empty texts are equal, but "{}" needs at least one
// character, which is why "/api//x" does not fit "/api/{}/x".
TEST(AdminRequestAllowList, PatternMatchingCountsEverySegment) {
  struct Case {
    const char* pattern;
    const char* route;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"/api/tenant", "/api/tenant", true},
      {"/api/tenant", "/api/tenant/", false},
      {"/api/tenant/", "/api/tenant", false},
      {"/api/tenant/{}", "/api/tenant/", false},
      {"/api/tenant/{}", "/api/tenant/7", true},
      {"/api/tenant/{}", "/api/tenant/7/", false},
      {"/api/{}/x", "/api//x", false},
      {"/api/tenant", "", false},
      {"", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commands::path_matches_pattern(c.pattern, c.route), c.matches) << c.pattern << " vs " << c.route;
  }
}

TEST(AdminRequestAuditLog, OnlyTheListedKeysWithValuesInBounds) {
  struct Case {
    // Held as optional text to keep a missing body apart from the text "null", which parses to
    // JSON null. Both are refused.
    std::optional<std::string> body;  // JSON text; none: no body
    bool allowed;
  };
  // Exactly at the limit for "q"; the row that appends one more letter has 101 and is refused.
  const std::string q100(100, 'q');
  const std::vector<Case> cases = {
      {"{}", true},
      {R"({"limit":1,"offset":0})", true},
      {R"({"limit":200,"offset":9999999})", true},
      {R"({"q":")" + q100 + R"(","category":"login"})", true},
      {R"({"q":"ação  com blanks"})", true},
      {R"({"from":"2024-01-02T03:04:05Z","to":"2024-01-02T03:04:05.123456Z"})", true},
      {R"({"from":"2024-13-99T03:04:05.1Z"})", true},
      {std::nullopt, false},
      {"null", false},
      {"[]", false},
      {R"("q")", false},
      {R"({"limit":0})", false},
      {R"({"limit":201})", false},
      {R"({"limit":-1})", false},
      {R"({"limit":10.0})", false},
      {R"({"limit":1e2})", false},
      {R"({"limit":"10"})", false},
      {R"({"offset":10000000})", false},
      {R"({"offset":-1})", false},
      {R"({"q":")" + q100 + R"(q"})", false},
      {R"({"q":"   "})", false},
      {R"({"q":""})", false},
      {R"({"q":"a\tb"})", false},
      {R"({"q":"a\u0085b"})", false},
      {R"({"q":5})", false},
      {R"({"category":")" + std::string(51, 'c') + R"("})", false},
      {R"({"from":"2024-01-02T03:04:05.1234567Z"})", false},
      {R"({"from":"2024-01-02t03:04:05Z"})", false},
      {R"({"from":"2024-01-02T03:04:05z"})", false},
      {R"({"from":"2024-01-02T03:04:05+00:00"})", false},
      {R"({"from":"2024-01-02T03:04:05.Z"})", false},
      {R"({"from":"2024-01-02"})", false},
      {R"({"from":" 2024-01-02T03:04:05Z"})", false},
      {R"({"from":"2024-0a-02T03:04:05Z"})", false},
      {R"({"to":null})", false},
      {R"({"Q":"x"})", false},
      {R"({"userId":"x"})", false},
  };
  for (const Case& c : cases) {
    std::optional<json> body;
    // Broken JSON in a row throws here and fails the test, so a typing mistake can't pass for a
    // refused body.
    if (c.body) body = json::parse(*c.body);
    // Calls the check alone, so these rows need neither an unlocked vault nor a server.
    auto checked = commands::check_admin_request("POST", "/api/tenant/audit-log/search", body);
    EXPECT_EQ(checked.has_value(), c.allowed) << c.body.value_or("(no body)");
    if (!checked) {
      EXPECT_EQ(checked.error().code, "FORBIDDEN");
    }
  }

  // The same rule once more through the whole command, to show that the check is really applied
  // before sending.
  AdminProxyWorld world;
  world.unlock();
  EXPECT_EQ(refusal(world.request("POST", "/api/tenant/audit-log/search", json::parse(R"({"limit":0})"))).first,
            "FORBIDDEN");
  EXPECT_EQ(world.server.request_count(), 0u);
  world.server.on("POST", "/api/tenant/audit-log/search", Reply::json(200, {{"data", json::array()}}));
  ASSERT_TRUE(world.request("POST", "/api/tenant/audit-log/search", json::parse(R"({"q":"x","limit":5})")));
  // Index 0 is the accepted request, since the refused one left no record. Both sides are parsed,
  // so key order and spacing don't matter.
  EXPECT_EQ(json::parse(world.server.requests().at(0).body), json::parse(R"({"q":"x","limit":5})"));
}

// The order of the checks shows in the codes: on a locked vault an unlisted request gets
// FORBIDDEN, and only a listed one gets as far as LOCKED.
TEST(AdminRequestGuard, TheListComesBeforeTheVaultAndNothingIsSentWithoutAnAccount) {
  AdminProxyWorld locked;
  EXPECT_EQ(refusal(locked.request("PATCH", "/api/tenant")).first, "FORBIDDEN");
  EXPECT_EQ(refusal(locked.request("GET", "/api/tenant")),
            std::make_pair(std::string("LOCKED"), std::string("O cofre está bloqueado")));

  AdminProxyWorld local;
  // Unlocked but without synchronization, so the refusal comes from the kind of account and not
  // from the lock.
  local.unlock(false);
  EXPECT_EQ(refusal(local.request("GET", "/api/tenant")),
            std::make_pair(std::string("SYNC_DISABLED"),
                           std::string("A administração do workspace fica na Conta Tessary (cofre sincronizado)")));
  // The counts are unsigned, so a sum of zero means that neither server was reached.
  EXPECT_EQ(locked.server.request_count() + local.server.request_count(), 0u);
}

TEST(AdminRequestSend, CredentialsBodyAndTheServersAnswerUnchanged) {
  AdminProxyWorld world;
  world.unlock();
  const json roles = json::parse(R"({"data":[{"id":"r1","name":"Suporte","permissions":["members.read"]}]})");
  world.server.on("GET", "/api/tenant/roles", Reply::json(200, roles));
  // A success without a body, to check that the command still answers valid JSON, the text "null".
  world.server.on("PUT", "/api/tenant/roles/r1", Reply::empty(204));

  auto listed = world.request("GET", "/api/tenant/roles");
  // The streamed text is evaluated only when the assertion fails, so error() is not read on a
  // successful answer.
  ASSERT_TRUE(listed) << listed.error().dump();
  EXPECT_EQ(json::parse(*listed), roles);
  auto changed = world.request("put", "/api/tenant/roles/r1", json{{"name", "Suporte 2"}});
  ASSERT_TRUE(changed) << changed.error().dump();
  EXPECT_EQ(*changed, "null") << "an empty answer is null";

  const auto sent = world.server.requests();
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& r : sent) {
    EXPECT_EQ(r.header("Authorization"), "Bearer token-admin");
    EXPECT_EQ(r.header("X-Tenant-Slug"), "acme");
  }
  // A request made without a body sends no bytes at all, not "null" or "{}".
  EXPECT_TRUE(sent[0].body.empty());
  EXPECT_EQ(json::parse(sent[1].body), json({{"name", "Suporte 2"}}));
}

TEST(AdminRequestSend, AProfileWithoutAddressUsesTheConfiguredServer) {
  AdminProxyWorld world;
  // The test server's address is put into the configuration, since the profile unlocked next has
  // none; without this line the request would not be directed to the test server.
  ASSERT_TRUE(world.w.state.config().update([&](AppConfig& c) { c.account_server_url = world.server.base_url(); }));
  world.unlock(true, false);
  world.server.on("GET", "/api/tenant/stats", Reply::json(200, {{"members", 3}}));
  auto answer = world.request("GET", "/api/tenant/stats");
  ASSERT_TRUE(answer) << answer.error().dump();
  // Compared as text, which works because the object has a single key and the answer has no extra
  // spaces.
  EXPECT_EQ(*answer, R"({"members":3})");
  EXPECT_EQ(commands::account_server_url(world.w.state), world.server.base_url());
}

TEST(AdminRequestErrors, ServerRefusalsInPortuguese) {
  struct Case {
    const char* method;
    const char* path;
    Reply reply;
    const char* code;
    // Null where only the code is checked, as for a page of HTML sent with status 200.
    const char* message;
  };
  // Builds the server's error body, with the code under "error" and the text under "message".
  const auto refused = [](unsigned status, const char* code, const char* message) {
    return Reply::json(status, {{"error", code}, {"message", message}});
  };
  // The organization codes decide the message by themselves: the server's text is ignored, and
  // LAST_ORG_OWNER reads the same with status 409 or 400. A plain FORBIDDEN depends on the path:
  // below one organization it keeps its code and speaks of the organization role, while the bare
  // "/api/organizations" and the tenant paths become API with the workspace text. Other texts are
  // translated only when they match exactly, so "Role not found" changes, but the same words in
  // lower case or with a full stop pass through as they came.
  const std::vector<Case> cases = {
      {"PUT", "/api/tenant/org-access/u1", refused(409, "LAST_ORG_OWNER", "whatever the server says"), "LAST_ORG_OWNER",
       "Não dá para tirar o único Owner da organização: defina outro Owner antes de remover o acesso dele"},
      {"PUT", "/api/tenant/org-access/u1", refused(403, "ORG_SELF_ELEVATION", "x"), "ORG_SELF_ELEVATION",
       "Você não pode aumentar o seu próprio acesso a uma organização: peça a outro Owner ou Admin"},
      {"PUT", "/api/organizations/o1/collections/c1/access", refused(403, "ORG_ROLE_NOT_ASSIGNABLE", "x"),
       "ORG_ROLE_NOT_ASSIGNABLE",
       "Seu acesso não permite conceder este papel na organização: peça ao Owner do workspace ou a um Owner/Admin "
       "da organização"},
      {"PUT", "/api/tenant/org-access/u1", refused(403, "ORG_MEMBER_NOT_MANAGEABLE", "x"), "ORG_MEMBER_NOT_MANAGEABLE",
       "Este membro tem um papel acima do seu na organização: só quem está no mesmo nível ou acima pode alterar ou "
       "remover o acesso dele"},
      {"GET", "/api/organizations/o1/scim", refused(403, "FORBIDDEN", "Insufficient permissions"), "FORBIDDEN",
       "Seu papel não permite esta ação (é preciso ser Owner ou Admin da organização e ter a permissão no "
       "workspace)"},
      {"GET", "/api/tenant/members", refused(403, "FORBIDDEN", "Insufficient permissions"), "API",
       "Seu papel no workspace não permite esta ação"},
      {"GET", "/api/organizations", refused(403, "FORBIDDEN", "Insufficient permissions"), "API",
       "Seu papel no workspace não permite esta ação"},
      {"PUT", "/api/tenant/roles/r1", refused(400, "BAD", "Role not found"), "API", "Papel não encontrado"},
      {"PUT", "/api/tenant/roles/r1", refused(400, "BAD", "role not found"), "API", "role not found"},
      {"PUT", "/api/tenant/roles/r1", refused(400, "BAD", "Role not found."), "API", "Role not found."},
      {"PUT", "/api/tenant/roles/r2", refused(400, "BAD", "Role not found or cannot be edited"), "API",
       "Papéis do sistema não podem ser alterados"},
      {"DELETE", "/api/tenant/members/m1", refused(400, "LAST_ORG_OWNER", "x"), "LAST_ORG_OWNER",
       "Não dá para tirar o único Owner da organização: defina outro Owner antes de remover o acesso dele"},
      {"GET", "/api/tenant", Reply::empty(401), "SESSION_EXPIRED", "sessão expirada — entre novamente"},
      {"GET", "/api/tenant/sso", Reply::text(200, "<html>"), "API", nullptr},
  };
  AdminProxyWorld world;
  // Unlocked once for the whole table. The row after the 401 still expects API and not LOCKED, so
  // an expired session must leave the vault open.
  world.unlock();
  for (const Case& c : cases) {
    // Set anew for each row because several share a method and path, such as the three for PUT on
    // roles/r1.
    world.server.once(c.method, c.path, c.reply);
    const auto [code, message] = refusal(world.request(c.method, c.path));
    EXPECT_EQ(code, c.code) << c.path;
    if (c.message != nullptr) {
      EXPECT_EQ(message, c.message) << c.path;
    }
  }
}

// Calls the translation directly. Only the message is replaced and the code "X" is kept; a leading
// space is enough to leave a text untranslated, as nothing is trimmed before the lookup.
TEST(AdminMessages, WholeTextsOnlyAndTheCodeStays) {
  auto mapped = commands::map_admin_error(AppError::make("X", "Insufficient permissions"));
  EXPECT_EQ(mapped, AppError::make("X", "Seu papel no workspace não permite esta ação"));
  EXPECT_EQ(commands::map_admin_error(AppError::make("X", " Tenant not found")).message, " Tenant not found");
  EXPECT_EQ(commands::map_admin_error(AppError::make("X", "Cannot deactivate the tenant owner")).message,
            "O Owner do workspace não pode ser desativado");
}

}  // namespace
}  // namespace tessary::app::admin_proxy_test
