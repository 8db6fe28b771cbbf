/*
 * Runs the whole engine through run_sync_engine, with a real store and session and a scripted
 * account server. TestHost plays the application: it hands out a fixed token or a chosen failure
 * and gives a client for the double. Tests set up rows and answers, call run(), then check the
 * report, the stored rows and the requests in their order. Whether last_sync_at is set tells a
 * complete run from a failed one.
 */
#include <gtest/gtest.h>

#include <string>

#include "crypto/symmetric_key.h"
#include "sync/attachment_pass.h"
#include "sync/sync_driver.h"
#include "sync/tests/sync_fixture.h"

namespace tessary::sync::testing {
namespace {

// The application side of a run, pointed at the double.
class TestHost : public SyncHost {
 public:
  explicit TestHost(const test::AccountServer& server) : server_(server) {}

  std::expected<crypto::SecretText, SyncFailure> ensure_access_token(const vault::VaultSession&) override {
    if (token_failure) return std::unexpected(*token_failure);
    return crypto::SecretText("token-1");
  }
  std::string account_server_url() const override { return server_.base_url(); }
  std::expected<api::ApiClient, SyncFailure> api_client(std::string_view address) override {
    // Recorded before the empty check, so a test can see which address was asked for even when the
    // call fails.
    asked_address = std::string(address);
    if (address.empty()) return std::unexpected(SyncFailure{"API", "endereço do servidor vazio"});
    // The client is bound to the double whatever the address says; asked_address is the place to
    // check the driver's choice.
    return api::testing::client_for(server_);
  }

  std::optional<SyncFailure> token_failure;
  std::optional<std::string> asked_address;

 private:
  const test::AccountServer& server_;
};

// The upload target is given by the caller, which lets a test send the file to a path of the
// double and inspect that request too.
json presign_answer(const std::string& storage_url) {
  return json{{"attachmentId", "presigned-1"},
              {"s3Key", "anexos/presigned-1"},
              {"upload", {{"url", storage_url}, {"fields", {{"key", "anexos/presigned-1"}}}}}};
}

class DriverTest : public SyncStoreTest {
 protected:
  void SetUp() override {
    SyncStoreTest::SetUp();
    // Returning from the base SetUp does not stop this one, so a skipped or failed base set-up has
    // to be noticed here before the store is used.
    if (IsSkipped() || HasFatalFailure()) return;
    auto profile = store().get_profile(kProfileId);
    ASSERT_TRUE(profile && *profile);
    profile_ = **profile;
    // These values change the copy given to the session; the stored profile row is left as it was.
    profile_.sync_enabled = true;
    profile_.tenant_slug = "acme";
    auto key = crypto::SymmetricKey::generate();
    ASSERT_TRUE(key);
    session_ = vault::VaultSession::create(profile_, std::move(*key));
  }

  std::expected<store::SyncReport, SyncFailure> run() { return run_sync_engine(host, *session_, store(), kProfileId); }
  // Every create is answered with the same id, uuid(1, 'c'), so this suits tests that send a
  // single item.
  void answer_creates() {
    server.on("POST", "/api/ciphers", [](const test::RecordedRequest&) {
      return Reply::json(200, server_item(uuid(1, 'c'), "2025-03-01T00:00:00.000Z"));
    });
  }

  // Holds a reference to the server of the base fixture, which is constructed before this member
  // and destroyed after it.
  TestHost host{server};
  store::Profile profile_;
  vault::SessionPtr session_;
};

TEST_P(DriverTest, OneRunPushesUploadsPullsAndStampsTheProfile) {
  // The item starts under a local id and its blob refers to that id. The create must give both the
  // server's id before the upload can be sent.
  put(local_item("new-item", SyncState::pending_create));
  ASSERT_TRUE(store().put_attachment_blob(
      store::AttachmentBlob{kProfileId, "new-item", "local-att", "nota.txt", "2.a|b|c", 3,
                            store::attachment_state::pending_upload, std::nullopt, "2025-01-01T00:00:00.000Z"},
      std::vector<std::uint8_t>{7, 8, 9}));
  // A cached copy whose attachment the server no longer lists.
  put(local_item(uuid(2), SyncState::synced));
  ASSERT_TRUE(store().put_attachment_blob(
      store::AttachmentBlob{kProfileId, uuid(2), "old-att", "velho.txt", "2.a|b|c", 1, store::attachment_state::local,
                            std::nullopt, "2025-01-01T00:00:00.000Z"},
      std::vector<std::uint8_t>{1}));
  ASSERT_TRUE(store().set_attachment_blob_state(kProfileId, "old-att", store::attachment_state::cached, std::nullopt,
                                                std::nullopt));
  answer_creates();
  // The attachment paths use the id from the create's answer, so uploading under "new-item" would
  // match none of these replies.
  const std::string cipher_path = "/api/ciphers/" + uuid(1, 'c');
  server.on("POST", cipher_path + "/attachment/presign",
            Reply::json(200, presign_answer(server.base_url() + "/storage")));
  server.on("POST", "/storage", Reply::empty(204));
  server.on("POST", cipher_path + "/attachment/finalize", Reply::json(200, {{"Id", "server-att"}}));
  // Adding the attachment gave the item a new revision on the server.
  json pulled = server_item(uuid(1, 'c'), "2025-03-01T00:00:05.000Z");
  pulled["Attachments"] = json::array({{{"Id", "server-att"}}});
  json second = server_item(uuid(2), "2025-02-01T10:00:00.000Z");
  second["Attachments"] = json::array({{{"Id", 5}}});
  server.on("GET", "/api/sync", Reply::json(200, sync_answer(json::array({pulled, second}))));
  // Unset before the run, which makes the check at the end proof that this run stamped the
  // profile.
  ASSERT_FALSE(last_sync_at());

  auto report = run();
  ASSERT_TRUE(report) << report.error().code << " " << report.error().message;
  EXPECT_EQ(report->pushed, 2u);  // the item and its attachment
  EXPECT_TRUE(report->rejected.empty());
  EXPECT_EQ(host.asked_address, server.base_url());
  EXPECT_EQ(server.requests_to("POST", "/api/ciphers").size(), 1u);
  const auto storage = server.requests_to("POST", "/storage");
  ASSERT_EQ(storage.size(), 1u);
  // Storage is a separate service reached by the presigned form, so the account's access token
  // must not go with the file.
  EXPECT_FALSE(storage[0].has_header("Authorization"));

  auto blobs = store().list_attachment_blobs(kProfileId, std::nullopt);
  ASSERT_TRUE(blobs);
  // One blob is left of two: "local-att" became "server-att" under the item's new id and is now
  // cached, while "old-att" was dropped by the clean-up.
  ASSERT_EQ(blobs->size(), 1u);
  EXPECT_EQ(blobs->front().attachment_id, "server-att");
  EXPECT_EQ(blobs->front().cipher_id, uuid(1, 'c'));
  EXPECT_EQ(blobs->front().sync_state, store::attachment_state::cached);
  EXPECT_TRUE(last_sync_at());
}

TEST_P(DriverTest, DeferredChangesGetExactlyOneFinalPush) {
  put(local_item("new-item", SyncState::pending_create));
  server.on("GET", "/api/sync", Reply::json(200, sync_answer()));
  // A 500 defers the item and lets the run go on, unlike the 502 in the failure cases, which ends
  // it.
  server.on("POST", "/api/ciphers", Reply::json(500, {{"message", "falha interna"}}));
  auto report = run();
  // A rejected item does not fail the run; it is named in the report with the server's message.
  ASSERT_TRUE(report) << report.error().message;
  // First push deferred it, the final push rejected it; no third attempt.
  EXPECT_EQ(server.requests_to("POST", "/api/ciphers").size(), 2u);
  EXPECT_EQ(report->rejected, std::vector<std::string>{"new-item"});
  EXPECT_EQ(report->rejected_reason, "falha interna");
  const auto sent = server.requests();
  // The four requests are the first create, the pull, the look-up of a lost copy and the second
  // create.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[1].path, "/api/sync");  // the pull runs between the two pushes
  // A 500 may come after the server took the create: the final push looks
  // for its copy before sending it again.
  EXPECT_EQ(sent[2].path, "/api/sync");
}

TEST_P(DriverTest, NothingDeferredMeansOnePush) {
  put(local_item("new-item", SyncState::pending_create));
  answer_creates();
  server.on("GET", "/api/sync",
            Reply::json(200, sync_answer(json::array({server_item(uuid(1, 'c'), "2025-03-01T00:00:00.000Z")}))));
  auto report = run();
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_EQ(server.requests_to("POST", "/api/ciphers").size(), 1u);
  // One create and one pull; a clean first push needs neither a look-up nor a second push.
  EXPECT_EQ(server.request_count(), 2u);
}

// One row of the failure table. A status of 200 lets that step succeed, and code is what the run
// must end with.
struct FailureCase {
  const char* name;
  unsigned push_status;
  unsigned pull_status;
  const char* code;
};

// A run that fails leaves what it pushed pushed, but never stamps the
// profile as synced, even after recording a conflict.
TEST_P(DriverTest, FailedRunsNeverStampTheProfile) {
  // The cases share one store, so the unset stamp is checked across all of them. Each round puts
  // the item back to pending_update and replaces both answers, which undoes the synced or conflict
  // state the round before may have left.
  for (const FailureCase& c :
       {FailureCase{"push 502", 502, 200, "API"}, FailureCase{"push 401", 401, 200, "SESSION_EXPIRED"},
        FailureCase{"pull 401 after conflict", 409, 401, "SESSION_EXPIRED"},
        FailureCase{"pull 500", 200, 500, "API"}}) {
    SCOPED_TRACE(c.name);
    server.clear_requests();
    put(local_item(uuid(1), SyncState::pending_update));
    // A 409 carries the server's item with a later revision. That records a conflict and does not
    // end the push, so the run goes on to the pull, whose 401 then fails it.
    server.on("PUT", "/api/ciphers/" + uuid(1),
              c.push_status == 200   ? Reply::json(200, server_item(uuid(1), "2025-03-01T00:00:00.000Z"))
              : c.push_status == 409 ? Reply::json(409, {{"error", "CIPHER_CONFLICT"},
                                                         {"cipher", server_item(uuid(1), "2025-04-01T00:00:00Z")}})
                                     : Reply::json(c.push_status, {{"message", "fora"}}));
    server.on("GET", "/api/sync",
              c.pull_status == 200 ? Reply::json(200, sync_answer())
                                   : Reply::json(c.pull_status, {{"message", "pull falhou"}}));
    auto report = run();
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().code, c.code);
    EXPECT_FALSE(last_sync_at());
    // 502 and 401 stop the run in the push, leaving no pull request. 409 and 200 get past it, so
    // one pull request is expected.
    const bool push_ended = c.push_status == 502 || c.push_status == 401;
    EXPECT_EQ(server.requests_to("GET", "/api/sync").size(), push_ended ? 0u : 1u);
    // The accepted update stays synced although the pull after it failed with 500.
    if (c.push_status == 200) {
      EXPECT_EQ(item(uuid(1))->sync_state, SyncState::synced);
    }
    if (c.push_status == 409) {
      EXPECT_EQ(item(uuid(1))->sync_state, SyncState::conflict);
    }
  }
}

TEST_P(DriverTest, TokenFailureEndsTheRunBeforeAnyRequest) {
  host.token_failure = SyncFailure{"SESSION_EXPIRED", "Entre novamente na Conta Tessary"};
  auto report = run();
  ASSERT_FALSE(report);
  // The host's failure comes back as it was given, with code and message untouched.
  EXPECT_EQ(report.error(), *host.token_failure);
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_P(DriverTest, ServerAddressOfTheProfileWinsEvenWhenEmpty) {
  // Set on the session because the driver reads the address from there, not from the store. An
  // empty text is still a value, so the host is asked for "" and its refusal ends the run before a
  // request.
  profile_.server_url = "";
  session_->set_profile(profile_);
  auto report = run();
  ASSERT_FALSE(report);
  EXPECT_EQ(host.asked_address, "");
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_P(DriverTest, MissingProfileRowIsNotFound) {
  // The session belongs to another profile than the id passed in. The check goes by that id, in
  // the store, so an open session does not hide the missing row.
  auto report = run_sync_engine(host, *session_, store(), store::testing::kOtherProfileId);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error(), (SyncFailure{"NOT_FOUND", "Perfil não encontrado"}));
}

TEST_P(DriverTest, PoliciesAndOrganizationsReachReportAndSession) {
  server.on(
      "GET", "/api/sync",
      Reply::json(200, sync_answer(json::array(), json::array(), json::array(),
                                   json::array({{{"Id", "org-1"}, {"Key", "4.bm90LWEta2V5"}, {"Name", "Acme"}}}),
                                   json::array({{{"Type", 2}, {"Enabled", true}}, {{"Type", 0}, {"Enabled", true}}}))));
  auto report = run();
  ASSERT_TRUE(report) << report.error().message;
  // The answer lists type 2 before type 0; the report gives them in ascending order.
  EXPECT_EQ(report->policies, (std::vector<std::int64_t>{0, 2}));
  auto orgs = store().list_organizations(kProfileId);
  ASSERT_TRUE(orgs);
  // The organization row is stored even though its key cannot be opened, and the run still
  // succeeds.
  EXPECT_EQ(orgs->size(), 1u);
  // The key does not open with this session's key pair: it is not installed.
  EXPECT_FALSE(session_->has_org_key("org-1"));
}

TSD_BACKEND_SUITE(DriverTest);

}  // namespace
}  // namespace tessary::sync::testing
