/*
 * Tests reading and renaming the account profile. Reading turns the server's answer into a view
 * that tolerates missing or mistyped members. Renaming checks the name, then the guard, sends the
 * trimmed name to the server and copies it to the stored row and the session, but only if the
 * session that started the request is still the open one. ProfileWorld supplies an SQLite store
 * and a test server for these steps.
 */
#include "app/commands/account/profile_commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/args.h"
#include "app/commands/tests/support/vault_test_world.h"
#include "app/state/app_state.h"
#include "crypto/symmetric.h"
#include "store/store.h"
#include "vault/session.h"

namespace tessary::app::profile_commands_test {
namespace {

using commands::CommandAnswer;
using commands::CommandArgs;
using commands::ProfileView;
using nlohmann::json;
using tessary::test::RecordedRequest;
using tessary::test::Reply;

struct ProfileWorld : commands::testing::AccountVaultWorld {
  ProfileWorld() : AccountVaultWorld(Storage::Sqlite) {}

  // The old name and the fixed date are markers: tests see an untouched row by the first and a
  // rewritten one by a changed updated_at.
  store::Profile profile(const std::string& id, bool sync = true) const {
    store::Profile p = account_profile(id + "@exemplo.com", sync);
    p.id = id;
    p.tenant_slug.reset();
    p.name = "Nome antigo";
    p.created_at = "2025-01-01T00:00:00.000Z";
    p.updated_at = "2025-01-01T00:00:00.000Z";
    return p;
  }
  vault::SessionPtr unlock(const std::string& id, bool sync = true) {
    return AccountVaultWorld::unlock(profile(id, sync));
  }
  CommandAnswer update(std::string name) {
    CommandArgs a("account_profile_update", json{{"name", std::move(name)}});
    return commands::account_profile_update(&w.state, a);
  }
  // Reads the row from the store, not from the session. The profile must have been saved before.
  std::optional<std::string> stored_name(const std::string& id) const { return store->get_profile(id).value()->name; }
};

// An unexpected success is recorded as a failure and returned as an empty code, so the error is
// not read where there is none.
std::string code_of(const CommandAnswer& answer) {
  EXPECT_FALSE(answer);
  return answer ? std::string() : answer.error().value("code", "");
}

TEST(ProfileView, ReadsTheServersAnswerLeniently) {
  struct Case {
    const char* name;
    json answer;
    ProfileView view;
  };
  // A member of the wrong type counts as missing and does not fail the whole answer. Roles are
  // filtered one by one, so {"admin", 3, "user"} keeps the two strings, while a bare string in
  // place of the list gives no roles. An empty name becomes no name, and keys must match in letter
  // case.
  const std::vector<Case> cases = {
      {"full",
       json{{"Name", "Ana"},
            {"Email", "a@b.c"},
            {"EmailVerified", true},
            {"Roles", {"admin", 3, "user"}},
            {"IsSuperAdmin", true}},
       ProfileView{"Ana", "a@b.c", true, {"admin", "user"}, true}},
      {"empty name, mistyped members",
       json{{"Name", ""}, {"Email", 5}, {"EmailVerified", "true"}, {"Roles", "admin"}, {"IsSuperAdmin", "sim"}},
       ProfileView{}},
      {"keys in other letter case", json{{"name", "Ana"}, {"email", "a@b.c"}}, ProfileView{}},
      {"empty body", json(nullptr), ProfileView{}},
  };
  for (const Case& c : cases) EXPECT_EQ(commands::read_profile_view(c.answer), c.view) << c.name;
  EXPECT_EQ(commands::profile_view_json(ProfileView{}),
            R"({"name":null,"email":"","emailVerified":false,"roles":[],"isSuperAdmin":false})");
}

// On a locked vault INVALID_INPUT means the name was refused, and LOCKED means it passed and the
// guard answered. That makes the order of the checks visible without a server.
TEST(ProfileUpdate, NameIsCheckedBeforeTheGuard) {
  ProfileWorld a;  // locked
  // 100 characters but 200 bytes, so the limit must count characters. One more "é" is refused,
  // while blanks around the 100 are trimmed before counting.
  const std::string e100 = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "é";
    return s;
  }();
  struct Case {
    std::string name;
    const char* code;
  };
  const std::vector<Case> cases = {
      {"", "INVALID_INPUT"},
      {" \t\u00a0\u2003", "INVALID_INPUT"},
      {e100 + "é", "INVALID_INPUT"},
      {" " + e100 + "\t", "LOCKED"},
      {"Ana", "LOCKED"},
  };
  for (const Case& c : cases) EXPECT_EQ(code_of(a.update(c.name)), c.code) << c.name;
  a.unlock("local", false);
  EXPECT_EQ(code_of(a.update("Ana")), "SYNC_DISABLED");
  EXPECT_TRUE(a.server.requests().empty());
}

// The new name is sent with PUT, and the view in the answer is read with GET afterwards. The row
// and the open session must then agree, or the old name would come back at the next unlock.
TEST(ProfileUpdate, TrimmedNameGoesToTheServerTheRowAndTheSession) {
  ProfileWorld a;
  auto session = a.unlock("perfil");
  a.server.on("PUT", "/api/accounts/profile", Reply::empty(200));
  a.server.on("GET", "/api/accounts/profile", Reply::json(200, {{"Name", "Ana Souza"}, {"Email", "x@y.z"}}));
  auto answer = a.update(" \tAna Souza\u2003");
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ(json::parse(*answer)["name"], "Ana Souza");
  const auto sent = a.server.requests_to("PUT", "/api/accounts/profile");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0].body), (json{{"name", "Ana Souza"}}));
  EXPECT_EQ(a.stored_name("perfil"), "Ana Souza");
  EXPECT_EQ(session->profile().name, "Ana Souza");
  EXPECT_NE(a.store->get_profile("perfil").value()->updated_at, "2025-01-01T00:00:00.000Z");
}

TEST(ProfileUpdate, LockOrOtherProfileDuringTheRequestKeepsTheNameOffThisComputer) {
  struct Case {
    const char* name;
    bool unlock_other;  // else a plain lock
  };
  for (const Case& c : {Case{"lock", false}, Case{"other profile unlocked", true}}) {
    ProfileWorld a;
    a.unlock("perfil");
    // Saved up front so that its stored name can be read in the plain lock round as well, where it
    // is not unlocked.
    a.store->save_profile(a.profile("outro")).value();
    a.server.on("PUT", "/api/accounts/profile", [&a, &c](const RecordedRequest&) {
      if (c.unlock_other) {
        a.unlock("outro");
      } else {
        a.w.state.lock();
      }
      return Reply::empty(200);
    });
    // The read after the rename would succeed, so the LOCKED answer comes from the changed session
    // and not from a failing request.
    a.server.on("GET", "/api/accounts/profile", Reply::json(200, {{"Name", "Novo"}}));
    EXPECT_EQ(code_of(a.update("Novo")), "LOCKED") << c.name;
    EXPECT_EQ(a.stored_name("perfil"), "Nome antigo") << c.name;
    EXPECT_EQ(a.stored_name("outro"), "Nome antigo") << c.name;
    // There is a session only in the round that unlocks the other profile; it must not receive the
    // name meant for "perfil".
    if (auto now = a.w.state.sessions().current()) {
      EXPECT_EQ(now->profile().name, "Nome antigo") << c.name;
    }
  }
}

TEST(ProfileRead, AnswersTheViewAndPassesServerErrorsOn) {
  ProfileWorld a;
  a.unlock("perfil");
  // The two answers are used up in this order: the first call gets the profile, the second a 401,
  // which reaches the caller as SESSION_EXPIRED.
  a.server.once("GET", "/api/accounts/profile", Reply::json(200, {{"Name", "Ana"}, {"Roles", {"owner"}}}));
  a.server.once("GET", "/api/accounts/profile", Reply::json(401, {{"message", "expirado"}}));
  CommandArgs args("account_profile", json::object());
  auto answer = commands::account_profile(&a.w.state, args);
  ASSERT_TRUE(answer) << answer.error().dump();
  EXPECT_EQ(*answer, R"({"name":"Ana","email":"","emailVerified":false,"roles":["owner"],"isSuperAdmin":false})");
  CommandArgs again("account_profile", json::object());
  EXPECT_EQ(code_of(commands::account_profile(&a.w.state, again)), "SESSION_EXPIRED");
}

}  // namespace
}  // namespace tessary::app::profile_commands_test
