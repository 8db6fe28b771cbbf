/*
 * Runs the organization and collection commands against an SQLite store, an unlocked session and a
 * scripted HTTP server, then compares the command's answer, the requests the server recorded and
 * the rows left behind. A typical case builds an OrgWorld, unlocks it, seeds rows with keep() or
 * one_org(), scripts the server's reply and calls the command. Unlocking comes before seeding
 * because organization keys are wrapped with the session's user key. Sync requests are counted
 * apart from the commands' own, since create and delete start a sync while rename must not. The
 * last-sync stamp starts empty, so it also shows which commands write through the pull's apply
 * step.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/args.h"
#include "app/commands/orgs/collection_commands.h"
#include "app/commands/orgs/org_commands.h"
#include "app/commands/orgs/org_guard.h"
#include "app/commands/tests/support/vault_test_world.h"
#include "app/state/app_state.h"
#include "crypto/base64.h"
#include "crypto/org_keys.h"
#include "crypto/rsa_keys.h"
#include "crypto/symmetric.h"
#include "crypto/symmetric_key.h"
#include "store/store.h"
#include "store/sync_writes.h"
#include "vault/org_keys.h"
#include "vault/session.h"

namespace tessary::app::org_commands_test {
namespace {

using commands::CommandAnswer;
using commands::CommandArgs;
using commands::CommandFunction;
using nlohmann::json;
using tessary::test::RecordedRequest;
using tessary::test::Reply;

// kCol and kCol2 are used under kOrg, kOtherCol under kOther. one_org() does not store kCol2, so
// it can stand for an unknown collection or for the id the server gives a new one.
constexpr const char* kOrg = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kOther = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr const char* kCol = "16fd2706-8baf-433b-82eb-8c7fada847da";
constexpr const char* kCol2 = "a8098c1a-f86e-11da-bd1a-00112444be1e";
constexpr const char* kOtherCol = "886313e1-3b8a-5372-9b90-0c9aee199e5d";
// These texts are compared whole with the command's message, so a change of wording in the
// commands must be repeated here. kGone is what a 404 from the server turns into.
constexpr const char* kGone = "Não encontrada (talvez já tenha sido excluída em outro dispositivo)";
constexpr const char* kManagers = "Só Owner ou Admin da organização gerenciam coleções";
constexpr const char* kOwners = "Só o Owner da organização pode fazer isso";

// A success where a refusal was expected is recorded as a failure and gives an empty error, so the
// caller's comparison still runs without reading an error that does not exist.
AppError error_of(const CommandAnswer& answer) {
  EXPECT_FALSE(answer);
  if (answer) return {};
  return AppError::make(answer.error().value("code", ""), answer.error().value("message", ""));
}

// Counts pieces, not bytes: repeat("é", 100) is 100 code points but 200 bytes in UTF-8, which the
// name limit test relies on.
std::string repeat(std::string_view piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// An unlocked account vault over an SQLite file whose server is the double.
struct OrgWorld : commands::testing::AccountVaultWorld {
  OrgWorld() : AccountVaultWorld(Storage::Sqlite) {}

  // The defaults give a syncing profile with its own server address. With sync off the commands
  // answer SYNC_DISABLED; without the address they have to take it from the app configuration.
  vault::SessionPtr unlock(bool sync = true, bool with_server_url = true) {
    store::Profile p = account_profile();
    p.sync_enabled = sync;
    if (!with_server_url) p.server_url.reset();
    p.created_at = "2025-01-01T00:00:00.000Z";
    p.updated_at = p.created_at;
    return AccountVaultWorld::unlock(std::move(p));
  }

  // Wraps under the session's user key, the form in which organization rows and key pins hold a
  // key, so it can only be used after unlock().
  std::string wrapped(const crypto::SymmetricKey& key) const {
    return crypto::wrap_key_b64(key, session->user_key()).value();
  }
  // Each call generates a new key. Two records made for the same id therefore carry different
  // keys, and the second looks like a changed key to a session that has the first one pinned.
  store::OrganizationRecord org(std::string id, std::int64_t type, std::string name = "Acme") const {
    return {"perfil", std::move(id), std::move(name), wrapped(crypto::SymmetricKey::generate().value()), type, 2};
  }
  // Rows as a sync left them, without stamping the last sync.
  void keep(std::vector<store::OrganizationRecord> orgs, std::vector<store::CollectionRecord> cols) {
    // The given organizations replace the stored ones, so keep({}, {}) removes them. A failed
    // ASSERT here leaves only keep(), not the calling test.
    store::PullPlan plan;
    plan.plan.organizations = std::move(orgs);
    plan.plan.collections = std::move(cols);
    ASSERT_TRUE(store::apply_pull(*store, "perfil", std::move(plan)));
    // The rows alone do not give the session any keys; this step loads them and compares them with
    // the stored pins, which decides has_org_key() and org_key_changed().
    ASSERT_TRUE(vault::refresh_org_keys(*store, *session));
  }
  // The second collection belongs to kOther, which gets no organization row. A command on
  // kOtherCol thus finds the collection but not its organization.
  void one_org(std::int64_t type) {
    keep({org(kOrg, type)}, {{"perfil", kCol, kOrg, "Financeiro"}, {"perfil", kOtherCol, kOther, "Outra"}});
  }

  std::vector<store::CollectionRecord> collections() const { return store->list_collections("perfil").value(); }
  std::vector<store::OrganizationRecord> organizations() const { return store->list_organizations("perfil").value(); }
  // Read from the stored profile, so it shows what a command really wrote to the database.
  std::optional<std::string> last_sync_at() const { return store->get_profile("perfil").value()->last_sync_at; }
  // Counts sync requests that reached the server, whether or not the sync succeeded afterwards.
  std::size_t syncs() const { return server.requests_to("GET", "/api/sync").size(); }
  // The requests other than the sync's.
  std::vector<RecordedRequest> sent() const {
    std::vector<RecordedRequest> out;
    for (auto& r : server.requests()) {
      if (r.path != "/api/sync") out.push_back(r);
    }
    return out;
  }
};

// Returns a copy, so the result outlives the temporary list that collections() hands in. Ids are
// compared exactly.
std::optional<store::CollectionRecord> find(const std::vector<store::CollectionRecord>& rows, std::string_view id) {
  for (const auto& r : rows) {
    if (r.id == id) return r;
  }
  return std::nullopt;
}

// --- guards ------------------------------------------------------------------

TEST(OrgGuard, RolesAgainstTheTwoChecks) {
  struct Case {
    std::int64_t role;
    bool owner_only;
    // Empty when the role must be let through.
    std::optional<std::string> refusal;
  };
  // Role 0 passes both checks, role 1 only the manager check, and 2 and 3 neither. The -1 row
  // rules out a comparison such as role <= 1, which would let a negative role through.
  const std::vector<Case> cases = {
      {0, false, std::nullopt}, {1, false, std::nullopt}, {2, false, kManagers}, {3, false, kManagers},
      {0, true, std::nullopt},  {1, true, kOwners},       {2, true, kOwners},    {-1, false, kManagers},
  };
  for (const Case& c : cases) {
    OrgWorld a;
    a.unlock();
    a.keep({a.org(kOrg, c.role)}, {});
    // The organization check works on the context this call returns, so the account check has to
    // pass first.
    auto ctx = commands::require_account_for_orgs(a.w.state);
    ASSERT_TRUE(ctx);
    auto checked = commands::require_org_manager(*ctx, kOrg, c.owner_only);
    if (!c.refusal) {
      ASSERT_TRUE(checked) << c.role << c.owner_only;
      // On success the guard hands back the stored row, and its role must be the one seeded above.
      EXPECT_EQ(checked->org_type, c.role);
    } else {
      ASSERT_FALSE(checked) << c.role << c.owner_only;
      EXPECT_EQ(checked.error(), AppError::make("FORBIDDEN", *c.refusal)) << c.role << c.owner_only;
    }
    // The same id in capitals is not found for any of the roles, so the lookup compares text
    // exactly and does not normalize UUIDs.
    auto unknown = commands::require_org_manager(*ctx, "0F8FAD5B-D9CB-469F-A165-70867728950E", false);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), AppError::make("NOT_FOUND", "Organização não encontrada"));
  }
}

TEST(OrgGuard, CommandsRefuseBeforeAnythingIsSent) {
  OrgWorld a;
  // Locked: the name is checked first, then the vault.
  EXPECT_EQ(error_of(a.call(commands::collection_create, "collection_create",
                            json{{"organizationId", kOrg}, {"name", "  \t"}})),
            AppError::make("INVALID_INPUT", "Dê um nome à coleção (até 100 caracteres)"));
  EXPECT_EQ(error_of(a.call(commands::organization_create, "organization_create", json{{"name", ""}})),
            AppError::make("INVALID_INPUT", "Dê um nome à organização (até 100 caracteres)"));
  // A delete has no name to validate, so the locked vault is the first thing it can be refused
  // for.
  EXPECT_EQ(error_of(a.call(commands::collection_delete, "collection_delete", json{{"id", kCol}})).code, "LOCKED");

  a.unlock(false);
  // No organization is stored in this world, yet the answer is not NOT_FOUND: the profile's sync
  // setting is checked before the row is looked up.
  EXPECT_EQ(error_of(a.call(commands::organization_delete, "organization_delete", json{{"id", kOrg}})),
            AppError::make("SYNC_DISABLED",
                           "Organizações e coleções ficam na Conta Tessary: este cofre fica só "
                           "neste computador ou na rede"));

  OrgWorld b;
  b.unlock();
  // Role 2 fails both the manager and the owner check, while kOrg itself can still be found.
  b.one_org(2);
  struct Case {
    CommandFunction f;
    const char* name;
    json args;
    AppError error;
  };
  // The first five are refused for the role. The last three fail on a lookup: kCol2 has no row,
  // kOtherCol has a row whose organization is not stored, and kOther is not stored at all.
  const std::vector<Case> cases = {
      {commands::collection_create, "collection_create", json{{"organizationId", kOrg}, {"name", "X"}},
       AppError::make("FORBIDDEN", kManagers)},
      {commands::collection_rename, "collection_rename", json{{"id", kCol}, {"name", "X"}},
       AppError::make("FORBIDDEN", kManagers)},
      {commands::collection_delete, "collection_delete", json{{"id", kCol}}, AppError::make("FORBIDDEN", kManagers)},
      {commands::organization_rename, "organization_rename", json{{"id", kOrg}, {"name", "X"}},
       AppError::make("FORBIDDEN", kManagers)},
      {commands::organization_delete, "organization_delete", json{{"id", kOrg}}, AppError::make("FORBIDDEN", kOwners)},
      {commands::collection_rename, "collection_rename", json{{"id", kCol2}, {"name", "X"}},
       AppError::make("NOT_FOUND", "Coleção não encontrada")},
      {commands::collection_delete, "collection_delete", json{{"id", kOtherCol}},
       AppError::make("NOT_FOUND", "Organização não encontrada")},
      {commands::collection_create, "collection_create", json{{"organizationId", kOther}, {"name", "X"}},
       AppError::make("NOT_FOUND", "Organização não encontrada")},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(b.call(c.f, c.name, c.args)), c.error) << c.name;
  // Covers all the calls on this world at once: none of the refusals sent a request or started a
  // sync.
  EXPECT_TRUE(b.server.requests().empty());
}

TEST(OrgGuard, MalformedStoredIdIsRefusedBeforeTheRequest) {
  OrgWorld a;
  a.unlock();
  // Role 0 gets past the manager and owner checks and both rows exist, so the refusal can only
  // come from the form of the ids.
  a.keep({a.org("org-legado", 0)}, {{"perfil", "col-legada", "org-legado", "X"}});
  EXPECT_EQ(error_of(a.call(commands::collection_delete, "collection_delete", json{{"id", "col-legada"}})),
            AppError::make("API", "Identificador inválido"));
  EXPECT_EQ(
      error_of(a.call(commands::organization_rename, "organization_rename", json{{"id", "org-legado"}, {"name", "Y"}})),
      AppError::make("API", "Identificador inválido"));
  EXPECT_TRUE(a.server.requests().empty());
}

TEST(OrgGuard, ProfileWithoutAddressTalksToTheConfiguredServer) {
  OrgWorld a;
  a.unlock(true, false);
  // The port of the test server is known only at run time, so the configured address is set here,
  // before the first command needs it.
  ASSERT_TRUE(a.w.state.config().update([&](AppConfig& c) { c.account_server_url = a.server.base_url(); }));
  a.one_org(1);
  // Rename only needs a success status; the empty body shows that nothing is read from the answer.
  a.server.on("PUT", std::string("/api/organizations/") + kOrg, Reply::empty(200));
  ASSERT_TRUE(a.call(commands::organization_rename, "organization_rename", json{{"id", kOrg}, {"name", "Novo"}}));
  const auto puts = a.server.requests_to("PUT", std::string("/api/organizations/") + kOrg);
  ASSERT_EQ(puts.size(), 1u);
  // The session's token and tenant must go along even when the address comes from the
  // configuration and not from the profile.
  EXPECT_EQ(puts[0].header("Authorization"), "Bearer token-valido");
  EXPECT_EQ(puts[0].header("X-Tenant-Slug"), "acme");
}

TEST(OrgName, TrimsAndCountsCodePoints) {
  struct Case {
    std::string name;
    std::optional<std::string> kept;
  };
  // 101 letters are refused, while 100 "é" pass although they take 200 bytes, so the limit counts
  // code points. Blanks are trimmed at the ends, Unicode spaces included, but the double space
  // inside stays. The last name has 102 code points before trimming and 100 after, so trimming
  // comes before counting.
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {" \t\u00a0\u2003", std::nullopt},
      {repeat("a", 101), std::nullopt},
      {repeat("é", 100), repeat("é", 100)},
      {" \tDois  nomes\t ", "Dois  nomes"},
      {"\u3000" + repeat("x", 100) + "\n", repeat("x", 100)},
  };
  for (const Case& c : cases) {
    // The second argument is the noun put into the refusal, here giving "à coleção".
    auto checked = commands::validate_name(c.name, "coleção");
    if (c.kept) {
      ASSERT_TRUE(checked) << c.name;
      EXPECT_EQ(*checked, *c.kept);
    } else {
      ASSERT_FALSE(checked) << c.name;
      EXPECT_EQ(checked.error(), AppError::make("INVALID_INPUT", "Dê um nome à coleção (até 100 caracteres)"));
    }
  }
}

// --- collections -------------------------------------------------------------

TEST(Collections, CreateSendsTheTrimmedNameAndKeepsTheServersId) {
  OrgWorld a;
  a.unlock();
  a.one_org(1);
  const std::string path = std::string("/api/organizations/") + kOrg + "/collections";
  // Runs while the command waits for its answer, so it sees the store as it is before the server
  // has agreed.
  a.server.on("POST", path, [&](const RecordedRequest&) {
    // The row is written before the sync starts.
    EXPECT_FALSE(find(a.collections(), kCol2));
    // The name in the answer differs from the one sent. The checks below expect the sent name, so
    // only the Id may be taken from the server.
    return Reply::json(200, json{{"Id", kCol2}, {"Name", "ignorado"}});
  });
  // The quotes inside the name test the escaping in both the request body and the answer; the
  // blanks around it must be gone from both.
  auto answer = a.call(commands::collection_create, "collection_create",
                       json{{"organizationId", kOrg}, {"name", "  Jurídico \"RH\"\t"}});
  ASSERT_TRUE(answer) << answer.error().dump();
  // Compared as text, which fixes the order of the members and the compact form, not just the
  // values.
  EXPECT_EQ(*answer,
            std::string(R"({"id":")") + kCol2 + R"(","organizationId":")" + kOrg + R"(","name":"Jurídico \"RH\""})");
  const auto posts = a.server.requests_to("POST", path);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(json::parse(posts[0].body), json({{"name", "Jurídico \"RH\""}}));
  EXPECT_EQ(find(a.collections(), kCol2), (store::CollectionRecord{"perfil", kCol2, kOrg, "Jurídico \"RH\""}));
  // Two rows from one_org() plus the new one: creating must not replace the list.
  EXPECT_EQ(a.collections().size(), 3u);
  EXPECT_EQ(a.syncs(), 1u);
  // A local write is no sync.
  EXPECT_EQ(a.last_sync_at(), std::nullopt);
}

TEST(Collections, CreateAnswerWithoutIdChangesNothing) {
  OrgWorld a;
  a.unlock();
  a.one_org(0);
  // Snapshot for the comparison at the end, after three failed attempts.
  const auto before = a.collections();
  const std::string path = std::string("/api/organizations/") + kOrg + "/collections";
  // One answer is valid JSON with the member spelled "id", the other is no JSON at all. Only the
  // start of the message is compared here, since the detail after it depends on what went wrong.
  for (const Reply& reply : {Reply::json(200, json{{"id", kCol2}}), Reply::text(200, "ok")}) {
    // once() serves a single request, so every attempt gets exactly the reply meant for it.
    a.server.once("POST", path, reply);
    const AppError e = error_of(
        a.call(commands::collection_create, "collection_create", json{{"organizationId", kOrg}, {"name", "X"}}));
    EXPECT_EQ(e.code, "API");
    EXPECT_TRUE(e.message.starts_with("resposta inesperada do servidor: ")) << e.message;
  }
  // Member names are case-sensitive: "id" does not count as "Id", and this time the full message
  // is checked.
  a.server.once("POST", path, Reply::json(200, json{{"id", kCol2}}));
  EXPECT_EQ(
      error_of(a.call(commands::collection_create, "collection_create", json{{"organizationId", kOrg}, {"name", "X"}})),
      AppError::make("API", "resposta inesperada do servidor: resposta sem Id"));
  EXPECT_EQ(a.collections(), before);
  // A create that failed after the request must not start a sync either.
  EXPECT_EQ(a.syncs(), 0u);
}

TEST(Collections, RenameChangesOnlyThatRowAndStartsNoSync) {
  OrgWorld a;
  a.unlock();
  a.one_org(1);
  const std::string path = std::string("/api/organizations/") + kOrg + "/collections/" + kCol;
  // on() answers every matching request until it is called again for the same path, as happens
  // below for the 404.
  a.server.on("PUT", path, Reply::empty(204));
  ASSERT_TRUE(a.call(commands::collection_rename, "collection_rename", json{{"id", kCol}, {"name", " Novo nome "}}));
  ASSERT_EQ(a.server.requests_to("PUT", path).size(), 1u);
  EXPECT_EQ(json::parse(a.server.requests_to("PUT", path)[0].body), json({{"name", "Novo nome"}}));
  EXPECT_EQ(find(a.collections(), kCol)->name, "Novo nome");
  EXPECT_EQ(find(a.collections(), kOtherCol)->name, "Outra");
  // The new name is written straight to the local row, so it is visible without a round trip
  // through a sync.
  EXPECT_EQ(a.syncs(), 0u);
  EXPECT_EQ(a.last_sync_at(), std::nullopt);

  // Deleted elsewhere: the server's refusal, the local row kept for the next sync.
  a.server.on("PUT", path, Reply::json(404, json{{"error", "NOT_FOUND"}}));
  EXPECT_EQ(error_of(a.call(commands::collection_rename, "collection_rename", json{{"id", kCol}, {"name", "Z"}})),
            AppError::make("API", kGone));
  // Still the name from the first rename: the row is changed only after the server has accepted.
  EXPECT_EQ(find(a.collections(), kCol)->name, "Novo nome");
}

TEST(Collections, DeleteDropsOnlyThatRowThenSyncs) {
  OrgWorld a;
  a.unlock();
  // Role 0 in both organizations, so the local guard lets the delete through and any refusal below
  // comes from the server.
  a.keep({a.org(kOrg, 0), a.org(kOther, 0)},
         {{"perfil", kCol, kOrg, "A"}, {"perfil", kCol2, kOrg, "B"}, {"perfil", kOtherCol, kOther, "C"}});
  const std::string path = std::string("/api/organizations/") + kOrg + "/collections/" + kCol;
  // The server's English message must not reach the user; a 403 is answered with the command's own
  // text.
  a.server.once("DELETE", path, Reply::json(403, json{{"error", "X"}, {"message", "Insufficient permissions"}}));
  EXPECT_EQ(error_of(a.call(commands::collection_delete, "collection_delete", json{{"id", kCol}})),
            AppError::make("API",
                           "Seu papel não permite esta ação (é preciso ser Owner ou Admin da organização e "
                           "do workspace)"));
  // A refused delete keeps the row and starts no sync, so the local deletion has to follow the
  // server's answer.
  EXPECT_EQ(a.collections().size(), 3u);
  EXPECT_EQ(a.syncs(), 0u);

  a.server.on("DELETE", path, Reply::empty(200));
  ASSERT_TRUE(a.call(commands::collection_delete, "collection_delete", json{{"id", kCol}}));
  EXPECT_FALSE(find(a.collections(), kCol));
  EXPECT_TRUE(find(a.collections(), kCol2));
  EXPECT_TRUE(find(a.collections(), kOtherCol));
  // One sync for the two attempts, started by the accepted delete alone.
  EXPECT_EQ(a.syncs(), 1u);
  EXPECT_EQ(a.last_sync_at(), std::nullopt);  // the sync itself failed
}

// --- organization key acceptance ---------------------------------------------

TEST(OrgKeyAcceptance, TrustsAChangedKeyAndStoresItsPin) {
  OrgWorld a;
  a.unlock();
  const auto old_key = crypto::SymmetricKey::generate().value();
  const auto new_key = crypto::SymmetricKey::generate().value();
  // The vault pinned the old key; the server now delivers another one.
  ASSERT_TRUE(a.store->save_org_key_pin("perfil", {kOrg, a.wrapped(old_key), false}));
  a.keep({{"perfil", kOrg, "Acme", a.wrapped(new_key), 2, 2}, a.org(kOther, 0)}, {});
  ASSERT_TRUE(a.session->org_key_changed(kOrg));
  // A changed key is held back: until it is accepted the session has no usable key for the
  // organization.
  ASSERT_FALSE(a.session->has_org_key(kOrg));

  struct Refusal {
    std::string id;
    AppError error;
  };
  // kOther has a key but no conflicting pin, so it reaches the "has not changed" refusal, while
  // the malformed id is stopped earlier with another message.
  const std::vector<Refusal> refusals = {
      {"nao-e-uuid", AppError::make("INVALID_INPUT", "Identificador inválido")},
      {kOther, AppError::make("INVALID_INPUT", "A chave desta organização não mudou")},
      // Other forms of the same id pass the check but are compared as given.
      {std::string("{") + kOrg + "}", AppError::make("INVALID_INPUT", "A chave desta organização não mudou")},
      {"0f8fad5bd9cb469fa16570867728950e", AppError::make("INVALID_INPUT", "A chave desta organização não mudou")},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(error_of(a.call(commands::organization_accept_key, "organization_accept_key", json{{"id", r.id}})),
              r.error)
        << r.id;
  }
  EXPECT_TRUE(a.server.requests().empty());
  // A refusal for one id must not clear the mark of another.
  EXPECT_TRUE(a.session->org_key_changed(kOrg));

  ASSERT_TRUE(a.call(commands::organization_accept_key, "organization_accept_key", json{{"id", kOrg}}));
  EXPECT_FALSE(a.session->org_key_changed(kOrg));
  EXPECT_TRUE(a.session->has_org_key(kOrg));
  // The session itself switches to the new key, without a new unlock.
  EXPECT_EQ(a.session->org_key(kOrg).value(), new_key);
  std::optional<store::OrgKeyPin> pin;
  const auto pins = a.store->list_org_key_pins("perfil").value();
  for (const auto& p : pins) {
    if (p.organization_id == kOrg) pin = p;
  }
  ASSERT_TRUE(pin);
  // The pin must be replaced as well as the session's key; otherwise the next refresh would
  // compare with the old key and mark the organization again.
  EXPECT_FALSE(pin->changed);
  // The pin is stored wrapped, so it is decrypted with the user key and the keys themselves are
  // compared.
  EXPECT_EQ(crypto::decrypt_org_key(pin->pinned_key, a.session->user_key(), std::nullopt).value(), new_key);
  EXPECT_EQ(a.syncs(), 1u);
  // Accepting is a local decision with no request of its own; only the sync after it goes out.
  EXPECT_EQ(a.sent().size(), 0u);

  // Accepted once, it is no longer a changed key.
  EXPECT_EQ(error_of(a.call(commands::organization_accept_key, "organization_accept_key", json{{"id", kOrg}})),
            AppError::make("INVALID_INPUT", "A chave desta organização não mudou"));
}

TEST(OrgKeyAcceptance, UnlockedWithoutStoreOrRowIsRefused) {
  OrgWorld a;
  EXPECT_EQ(error_of(a.call(commands::organization_accept_key, "organization_accept_key", json{{"id", kOrg}})).code,
            "LOCKED");
  a.unlock();
  const auto old_key = crypto::SymmetricKey::generate().value();
  // org() makes a fresh key in the next step, which cannot match this pinned one, so the
  // organization starts out as changed.
  ASSERT_TRUE(a.store->save_org_key_pin("perfil", {kOrg, a.wrapped(old_key), false}));
  a.keep({a.org(kOrg, 0)}, {});
  ASSERT_TRUE(a.session->org_key_changed(kOrg));
  // The row went away (a sync meanwhile) while the session still marks it.
  a.keep({}, {});
  (void)a.session->install_org_keys({a.org(kOrg, 0)}, {{kOrg, a.wrapped(old_key), false}});
  // Installing a record by hand, with another fresh key against the old pin, marks the session
  // without adding a row to the store, so the two now disagree.
  ASSERT_TRUE(a.session->org_key_changed(kOrg));
  EXPECT_EQ(error_of(a.call(commands::organization_accept_key, "organization_accept_key", json{{"id", kOrg}})),
            AppError::make("NOT_FOUND", "item não encontrado"));
  // Takes the store out of the application state while the vault stays unlocked. The result is
  // kept in a variable so the store lives until the test ends.
  auto taken = a.w.state.store_slot().take();
  EXPECT_EQ(error_of(a.call(commands::organization_accept_key, "organization_accept_key", json{{"id", kOrg}})),
            AppError::make("NO_STORAGE", "Banco de dados não configurado"));
}

// --- organizations -------------------------------------------------------------

TEST(Organizations, CreateMakesTheKeysHereAndIsUsableAtOnce) {
  OrgWorld a;
  a.unlock();
  // An organization and a collection that are already there, to show that creating adds to the
  // lists and does not replace them.
  a.keep({a.org(kOther, 2, "Antiga")}, {{"perfil", kOtherCol, kOther, "C"}});
  // The server returns only an id; the name, role and keys in the result have to come from this
  // side.
  a.server.on("POST", "/api/organizations", Reply::json(200, json{{"Id", kOrg}}));
  auto answer = a.call(commands::organization_create, "organization_create", json{{"name", "  Nova Org "}});
  ASSERT_TRUE(answer) << answer.error().dump();
  // The creator gets role 0, and "usable" is already true because the session holds the key before
  // the sync has brought anything.
  EXPECT_EQ(*answer, std::string(R"({"id":")") + kOrg + R"(","name":"Nova Org","orgType":0,"usable":true,)" +
                         R"("keyChanged":false})");

  const auto posts = a.server.requests_to("POST", "/api/organizations");
  ASSERT_EQ(posts.size(), 1u);
  const json body = json::parse(posts[0].body);
  EXPECT_EQ(body["name"], "Nova Org");
  const std::string key = body["key"].get<std::string>();
  // The organization key travels wrapped under the user key, so it can be opened here with the
  // session alone.
  const auto org_key = crypto::decrypt_org_key(key, a.session->user_key(), std::nullopt);
  ASSERT_TRUE(org_key);
  // The private key is encrypted with the organization key and not with the user key.
  auto private_der = crypto::decrypt_to_bytes(body["keys"]["encryptedPrivateKey"].get<std::string>(), *org_key);
  ASSERT_TRUE(private_der);
  // Deriving the public key from the decrypted private key proves that the two halves sent belong
  // together.
  EXPECT_EQ(crypto::public_key_der_from_private_der(private_der->span()).value(),
            crypto::public_key_der_from_b64(body["keys"]["publicKey"].get<std::string>()).value());

  const auto orgs = a.organizations();
  ASSERT_EQ(orgs.size(), 2u);
  // Stays empty if no row matches, so the comparison below fails instead of reading a missing row.
  store::OrganizationRecord created;
  for (const auto& o : orgs) {
    if (o.id == kOrg) created = o;
  }
  // The row holds the very text that was sent as "key"; wrapping it a second time is not expected.
  EXPECT_EQ(created, (store::OrganizationRecord{"perfil", kOrg, "Nova Org", key, 0, 2}));
  EXPECT_EQ(a.session->org_key(kOrg).value(), *org_key);
  EXPECT_TRUE(a.session->encrypt_text(std::string(kOrg), "segredo"));
  // The existing collection survives although the organization list is applied as a whole.
  EXPECT_EQ(a.collections().size(), 1u);
  EXPECT_EQ(a.syncs(), 1u);
  // The organization list goes in through the pull's own apply step.
  EXPECT_TRUE(a.last_sync_at());
}

TEST(Organizations, RenameKeepsKeyRoleStatusAndCollections) {
  OrgWorld a;
  a.unlock();
  a.one_org(1);
  // one_org() stores a single organization, so front() is kOrg before and after the rename.
  const auto before = a.organizations().front();
  const auto collections = a.collections();
  const std::string path = std::string("/api/organizations/") + kOrg;
  // The stored id is compared exactly: other capitals are another id.
  EXPECT_EQ(error_of(a.call(commands::organization_rename, "organization_rename",
                            json{{"id", "0F8FAD5B-D9CB-469F-A165-70867728950E"}, {"name", "X"}})),
            AppError::make("NOT_FOUND", "Organização não encontrada"));
  a.server.on("PUT", path, Reply::empty(200));
  ASSERT_TRUE(
      a.call(commands::organization_rename, "organization_rename", json{{"id", kOrg}, {"name", "\tRenomeada "}}));
  ASSERT_EQ(a.server.requests_to("PUT", path).size(), 1u);
  EXPECT_EQ(json::parse(a.server.requests_to("PUT", path)[0].body), json({{"name", "Renomeada"}}));
  auto after = a.organizations().front();
  EXPECT_EQ(after.name, "Renomeada");
  // With the old name put back, one comparison covers all the other members of the row, the
  // wrapped key included.
  after.name = before.name;
  EXPECT_EQ(after, before);
  EXPECT_EQ(a.collections(), collections);
  EXPECT_EQ(a.syncs(), 0u);
  EXPECT_TRUE(a.session->has_org_key(kOrg));
}

TEST(Organizations, DeleteDropsTheOrganizationAndItsCollections) {
  OrgWorld a;
  a.unlock();
  // Role 1 in kOther serves the last step, where an Admin tries to delete.
  a.keep({a.org(kOrg, 0), a.org(kOther, 1)},
         {{"perfil", kCol, kOrg, "A"}, {"perfil", kCol2, kOrg, "B"}, {"perfil", kOtherCol, kOther, "C"}});
  const std::string path = std::string("/api/organizations/") + kOrg;

  a.server.once("DELETE", path, Reply::json(404, json{{"error", "NOT_FOUND"}}));
  EXPECT_EQ(error_of(a.call(commands::organization_delete, "organization_delete", json{{"id", kOrg}})),
            AppError::make("API", kGone));
  // After a 404 the rows stay, even though the message says the organization may be gone; nothing
  // is dropped on a failed request.
  EXPECT_EQ(a.organizations().size(), 2u);
  EXPECT_EQ(a.collections().size(), 3u);
  EXPECT_EQ(a.last_sync_at(), std::nullopt);

  a.server.on("DELETE", path, Reply::empty(204));
  ASSERT_TRUE(a.call(commands::organization_delete, "organization_delete", json{{"id", kOrg}}));
  ASSERT_EQ(a.organizations().size(), 1u);
  EXPECT_EQ(a.organizations().front().id, kOther);
  // Both collections of kOrg went with it, and the one of kOther stayed.
  ASSERT_EQ(a.collections().size(), 1u);
  EXPECT_EQ(a.collections().front().id, kOtherCol);
  // Unlike deleting a collection, this leaves a last-sync stamp, as creating an organization does.
  EXPECT_TRUE(a.last_sync_at());
  EXPECT_EQ(a.syncs(), 1u);
  // The key must leave the session too, or data could still be encrypted for a deleted
  // organization.
  EXPECT_FALSE(a.session->has_org_key(kOrg));
  EXPECT_TRUE(a.session->has_org_key(kOther));

  // Admin of the other one: refused here, nothing sent.
  a.server.clear_requests();
  EXPECT_EQ(error_of(a.call(commands::organization_delete, "organization_delete", json{{"id", kOther}})),
            AppError::make("FORBIDDEN", kOwners));
  EXPECT_TRUE(a.server.requests().empty());
}

}  // namespace
}  // namespace tessary::app::org_commands_test
