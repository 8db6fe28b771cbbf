#pragma once
// A sync test: a fresh store (SQLite file, or a PostgreSQL test schema when
// the cluster is there) holding one profile, the account-server double and
// the context of a run against it.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/tests/api_fixture.h"
#include "store/models/cipher_request.h"
#include "sync/sync_context.h"
#include "tests/support/account_server.h"
#include "tests/support/store_fixture.h"

namespace tessary::sync::testing {

using nlohmann::json;
using store::CipherRecord;
using store::FolderRecord;
using store::StoreKind;
using store::SyncState;
using store::testing::kProfileId;
using test::Reply;

// A canonical UUID numbered n.
inline std::string uuid(int n, char lead = 'a') {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%c%c%c%c%c%c%c%c-0000-4000-8000-%012d", lead, lead, lead, lead, lead, lead, lead,
                lead, n);
  return buf;
}

inline CipherRecord local_item(const std::string& id, SyncState state,
                               const std::string& updated_at = "2025-02-01T10:00:00.000Z") {
  CipherRecord c = store::testing::make_cipher(kProfileId, id);
  c.sync_state = state;
  c.revision_date = "2025-02-01T10:00:00.000Z";
  c.base_revision_date = "2025-02-01T10:00:00.000Z";
  c.updated_at = updated_at;
  return c;
}

inline FolderRecord local_folder(const std::string& id, SyncState state,
                                 std::optional<std::string> parent = std::nullopt) {
  FolderRecord f = store::testing::make_folder(kProfileId, id, std::move(parent));
  f.sync_state = state;
  return f;
}

// A server item object as the account server sends it.
inline json server_item(const std::string& id, const std::string& revision,
                        const std::string& name = "2.c2Vydmlkb3I=|aXY=|bWFj") {
  return json{{"Id", id},
              {"Type", 1},
              {"Name", name},
              {"Login", {{"Username", "2.dQ==|aXY=|bWFj"}}},
              {"RevisionDate", revision},
              {"CreationDate", "2025-01-01T00:00:00.000Z"}};
}

// The item the account server keeps for a create: the request body sent
// (its texts exactly as sent, keys as the server spells them) under the id
// it gave.
inline json server_copy(const json& body, const std::string& id,
                        const std::string& revision = "2025-03-01T00:00:00.000Z") {
  json item = json::object();
  for (const auto& [key, value] : body.items()) {
    std::string name = key;
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    item[name] = value;
  }
  item["Id"] = id;
  item["RevisionDate"] = revision;
  item["CreationDate"] = revision;
  return item;
}

// The server's copy of what a create of `row` sent.
inline json server_copy(const CipherRecord& row, const std::string& id,
                        const std::string& revision = "2025-03-01T00:00:00.000Z") {
  return server_copy(store::cipher_request_json(row.data, row.folder_id, row.organization_id, row.collection_ids), id,
                     revision);
}

inline json server_folder(const std::string& id, const std::string& name = "2.cGFzdGE=|aXY=|bWFj") {
  return json{{"Id", id}, {"Name", name}, {"RevisionDate", "2025-02-01T10:00:00.000Z"}};
}

// A complete sync answer.
inline json sync_answer(json ciphers = json::array(), json folders = json::array(), json collections = json::array(),
                        json organizations = json::array(), json policies = json::array()) {
  return json{{"Profile", {{"Organizations", std::move(organizations)}}},
              {"Folders", std::move(folders)},
              {"Collections", std::move(collections)},
              {"Ciphers", std::move(ciphers)},
              {"Policies", std::move(policies)}};
}

class SyncStoreTest : public store::testing::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ctx_.emplace(SyncContext{api::testing::client_for(server), store(), crypto::SecretText("token-1"), "acme"});
  }

  [[nodiscard]] const SyncContext& ctx() const { return *ctx_; }

  void put(const CipherRecord& c) {
    auto done = store().save_cipher(c);
    ASSERT_TRUE(done) << done.error().message();
  }
  void put(const FolderRecord& f) {
    auto done = store().save_folder(f);
    ASSERT_TRUE(done) << done.error().message();
  }
  [[nodiscard]] std::optional<CipherRecord> item(const std::string& id) {
    auto found = store().get_cipher(kProfileId, id);
    EXPECT_TRUE(found) << found.error().message();
    return found ? *found : std::nullopt;
  }
  [[nodiscard]] std::optional<FolderRecord> folder(const std::string& id) {
    auto all = store().list_folders(kProfileId);
    EXPECT_TRUE(all) << all.error().message();
    if (all) {
      for (auto& f : *all) {
        if (f.id == id) return f;
      }
    }
    return std::nullopt;
  }
  [[nodiscard]] std::optional<std::string> last_sync_at() {
    auto p = store().get_profile(kProfileId);
    EXPECT_TRUE(p && *p);
    return p && *p ? (*p)->last_sync_at : std::nullopt;
  }
  [[nodiscard]] std::vector<store::ConflictRecord> conflicts() {
    auto all = store().list_conflicts(kProfileId);
    EXPECT_TRUE(all) << all.error().message();
    return all ? *all : std::vector<store::ConflictRecord>{};
  }

  test::AccountServer server;
  std::optional<SyncContext> ctx_;
};

}  // namespace tessary::sync::testing
