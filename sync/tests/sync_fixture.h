#pragma once
// A sync test: a fresh store (SQLite file, or a PostgreSQL test schema when
// the cluster is there) holding one profile, the account-server double and
// the context of a run against it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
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

// The account server's side of creates and deletes, as the account server
// keeps them: each folder or item create stored with its texts exactly as
// sent under the next id (folders uuid(n, 'f'), items uuid(n, 'c')), listed
// by the sync answer, and removed by a delete of its id. A server may fail
// after its write: then the create is kept and answered with a 500, or the
// connection closes before any answer.
class HeldServer {
 public:
  enum class AfterKeep { answer, error_500, close };

  explicit HeldServer(test::AccountServer& server, int ids = 64) {
    hold(server, "/api/folders", 'f', folders_);
    hold(server, "/api/ciphers", 'c', items_);
    server.on("GET", "/api/sync", [this](const test::RecordedRequest&) {
      std::lock_guard lock(mutex_);
      return Reply::json(200, sync_answer(items_, folders_));
    });
    for (int n = 1; n <= ids; ++n) {
      forget(server, "/api/folders/", uuid(n, 'f'), folders_);
      forget(server, "/api/ciphers/", uuid(n, 'c'), items_);
    }
  }

  void after_keep(AfterKeep what) {
    std::lock_guard lock(mutex_);
    after_keep_ = what;
  }
  [[nodiscard]] json items() const {
    std::lock_guard lock(mutex_);
    return items_;
  }
  [[nodiscard]] json folders() const {
    std::lock_guard lock(mutex_);
    return folders_;
  }

 private:
  void hold(test::AccountServer& server, const std::string& path, char lead, json& kept) {
    server.on("POST", path, [this, lead, &kept](const test::RecordedRequest& r) {
      std::lock_guard lock(mutex_);
      kept.push_back(server_copy(json::parse(r.body), uuid(++given_[lead == 'f'], lead)));
      switch (after_keep_) {
        case AfterKeep::error_500: return Reply::json(500, {{"message", "falha interna"}});
        case AfterKeep::close: return Reply::dropped();
        case AfterKeep::answer: break;
      }
      return Reply::json(200, kept.back());
    });
  }
  void forget(test::AccountServer& server, const std::string& path, const std::string& id, json& kept) {
    server.on("DELETE", path + id, [this, id, &kept](const test::RecordedRequest&) {
      std::lock_guard lock(mutex_);
      const auto before = kept.size();
      kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const json& row) { return row["Id"] == id; }),
                 kept.end());
      return kept.size() < before ? Reply::empty(200) : Reply::json(404, {{"message", "não encontrado"}});
    });
  }

  mutable std::mutex mutex_;
  json folders_ = json::array();
  json items_ = json::array();
  int given_[2] = {0, 0};
  AfterKeep after_keep_ = AfterKeep::answer;
};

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
