// The enrolment in the organizations' administrator recovery that follows an
// unlock, against the account-server double and a real SQLite store.
#include "app/state/post_unlock.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/tests/support/vault_test_world.h"
#include "app/state/app_state.h"
#include "crypto/base64.h"
#include "crypto/enc_string.h"
#include "crypto/org_keys.h"
#include "crypto/rsa_keys.h"
#include "crypto/symmetric_key.h"
#include "store/store.h"
#include "store/sync_writes.h"
#include "tests/support/account_server.h"
#include "vault/org_keys.h"
#include "vault/session.h"

namespace tessary::app::post_unlock_test {
namespace {

using nlohmann::json;
using tessary::test::RecordedRequest;
using tessary::test::Reply;

// Lower case with letters in it, so the upper-case spelling used by the first test really differs.
constexpr const char* kOrg = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kOther = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr const char* kPending = "/api/organizations/admin-recovery/auto-enroll-pending";

// An organization as the server holds it: its key pair, the private half
// sealed under the organization key this vault trusts.
struct ServerOrg {
  std::string id;
  // Both members have initializers, so `ServerOrg{id}` gets a fresh key and a fresh pair: no two
  // organizations share either.
  crypto::SymmetricKey key = crypto::SymmetricKey::generate().value();
  crypto::RsaKeyPair pair = crypto::generate_rsa_key_pair().value();

  // The body of the organization's own answer. The private key is sealed at each call under `key`,
  // so a vault has to hold that key to open it.
  [[nodiscard]] json answer() const {
    return json{{"PublicKey", pair.public_key},
                {"PrivateKey", crypto::EncString::encrypt(pair.private_key.span(), key).value().fmt()}};
  }
};

// Starts with the account vault "perfil" unlocked. With `sync` false the profile is one that does
// not sync.
struct EnrolWorld : commands::testing::AccountVaultWorld {
  explicit EnrolWorld(bool sync = true) : AccountVaultWorld(Storage::Sqlite) {
    unlock(account_profile("ana@exemplo.com", sync));
  }

  // Makes the vault trust `orgs`: each organization key is wrapped under the user key and stored
  // the way a pull stores it. The open session learns of them only through the refresh, so the
  // store has to be written first.
  void keep(const std::vector<const ServerOrg*>& orgs) {
    store::PullPlan plan;
    plan.plan.organizations.emplace();
    for (const ServerOrg* o : orgs) {
      plan.plan.organizations->push_back(
          {"perfil", o->id, "Org", crypto::wrap_key_b64(o->key, session->user_key()).value(), 2, 2});
    }
    ASSERT_TRUE(store::apply_pull(*store, "perfil", std::move(plan)));
    ASSERT_TRUE(vault::refresh_org_keys(*store, *session));
  }

  // The user key as the organization would open it from the enrolment.
  [[nodiscard]] crypto::SecureBuffer opened_reset_key(const RecordedRequest& put, const ServerOrg& org) const {
    const std::string sealed = json::parse(put.body).at("resetPasswordKey").get<std::string>();
    EXPECT_TRUE(sealed.starts_with("4."));
    // Drops the two characters of the "4." prefix; what remains is a single base64 RSA ciphertext.
    // A wrong key or broken base64 makes `value()` throw, which fails the test.
    const auto ciphertext = crypto::base64_decode(sealed.substr(2)).value();
    return crypto::rsa_decrypt(org.pair.private_key.span(), ciphertext).value();
  }
};

std::string org_path(const std::string& id) { return "/api/organizations/" + id; }
std::string put_path(const std::string& id) { return org_path(id) + "/users/me/admin-recovery"; }

// The vault holds the keys of both organizations, so holding a key is not enough to be enrolled:
// the public key on offer must also belong to the private key sealed under it. Only `good` meets
// that.
TEST(AdminRecoveryEnrolment, SealsTheUserKeyOnlyForAMatchingKeyPair) {
  EnrolWorld a;
  const ServerOrg good{kOrg};
  ServerOrg forged{kOther};
  a.keep({&good, &forged});
  // The server offers a public key whose private half is not the organization's.
  const crypto::RsaKeyPair stranger = crypto::generate_rsa_key_pair().value();
  // The pending list spells the id in upper case while the paths served below are in lower case,
  // so the id has to be matched without regard to case.
  std::string upper = kOrg;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  a.server.on("GET", kPending,
              Reply::json(200, json{{"data",
                                     {json{{"OrgId", upper}, {"OrgPublicKey", good.pair.public_key}},
                                      json{{"OrgId", kOther}, {"OrgPublicKey", stranger.public_key}}}}}));
  a.server.on("GET", org_path(kOrg), Reply::json(200, json{{"data", good.answer()}}));
  json forged_answer = forged.answer();
  // Without this field the stranger's key from the pending list is the only public key on offer
  // for this organization, and it does not pair with the private key in the answer.
  forged_answer.erase("PublicKey");
  a.server.on("GET", org_path(kOther), Reply::json(200, forged_answer));
  a.server.on("PUT", put_path(kOrg), Reply::empty(200));

  // The run as a whole succeeds: an organization with a mismatched pair is passed over and does
  // not stop the enrolment of the other.
  ASSERT_TRUE(enroll_admin_recovery(a.w.state, a.w.state.sessions().mark()));
  const auto puts = a.server.requests_to("PUT", put_path(kOrg));
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].header("Authorization"), "Bearer token-valido");
  // Opening the value with the organization's private key gives back the exact user key, which
  // proves both whom it was sealed for and what was sealed.
  EXPECT_EQ(a.opened_reset_key(puts[0], good), a.session->user_key().to_vec());
  EXPECT_TRUE(a.server.requests_to("PUT", put_path(kOther)).empty());
}

// Two runs are interrupted at the same point, between the organization's answer and the PUT. The
// first finds the vault locked, the second finds another profile's session in place.
TEST(AdminRecoveryEnrolment, LockAfterTheAnswerSendsNothing) {
  EnrolWorld a;
  const ServerOrg org{kOrg};
  a.keep({&org});
  a.server.on("GET", kPending,
              Reply::json(200, json{{"data", {json{{"OrgId", kOrg}, {"OrgPublicKey", org.pair.public_key}}}}}));
  // Registered although it must not be used, so an enrolment sent after the lock would be answered
  // normally and show up among the recorded requests.
  a.server.on("PUT", put_path(kOrg), Reply::empty(200));

  // Locked while the organization's answer is on its way.
  a.server.on("GET", org_path(kOrg), [&](const RecordedRequest&) {
    // Locking inside the handler fixes the timing without threads: the run gets its answer only
    // once the session is gone.
    a.w.state.lock();
    return Reply::json(200, org.answer());
  });
  (void)a.w.state.sync_coordinator().start_post_unlock();
  auto_enroll_admin_recovery(a.w.state);
  EXPECT_TRUE(a.server.requests_to("PUT", put_path(kOrg)).empty());
  // The flag is down again, so the next unlock can start a run of its own.
  EXPECT_FALSE(a.w.state.sync_coordinator().post_unlock_started());

  // Locked and unlocked again (another profile, whose own run has started):
  // this run stops, and leaves the new unlock's flag alone.
  a.w.state.install_session(a.session);
  // No sign-in runs in this test, so the reinstalled session is given its access token by hand.
  a.w.state.sessions().cache_access_token("perfil", crypto::SecretText("token-valido"), 3600);
  a.server.on("GET", org_path(kOrg), [&](const RecordedRequest&) {
    a.w.state.install_session(app::test::unlocked_session("outro", true));
    (void)a.w.state.sync_coordinator().start_post_unlock();
    return Reply::json(200, org.answer());
  });
  (void)a.w.state.sync_coordinator().start_post_unlock();
  auto_enroll_admin_recovery(a.w.state);
  EXPECT_TRUE(a.server.requests_to("PUT", put_path(kOrg)).empty());
  // This flag was raised for "outro" inside the handler; if the stopped run cleared it, that
  // unlock could start a second run.
  EXPECT_TRUE(a.w.state.sync_coordinator().post_unlock_started());
  // One request for each run: the second one also got as far as the organization's answer and was
  // not stopped earlier.
  EXPECT_EQ(a.server.requests_to("GET", org_path(kOrg)).size(), 2u);
}

TEST(AdminRecoveryEnrolment, FailedRunLetsTheNextSyncTryAgain) {
  EnrolWorld a;
  const ServerOrg org{kOrg};
  a.keep({&org});
  // Answers one request only; the handler set further down serves the second run.
  a.server.once("GET", kPending, Reply::json(500, json{{"error", "X"}, {"message", "falhou"}}));
  (void)a.w.state.sync_coordinator().start_post_unlock();
  auto_enroll_admin_recovery(a.w.state);
  EXPECT_FALSE(a.w.state.sync_coordinator().post_unlock_started());

  // An empty object where a list is expected counts as nothing to enrol, so this run succeeds and
  // its flag stays up.
  a.server.on("GET", kPending, Reply::json(200, json{{"data", json::object()}}));
  (void)a.w.state.sync_coordinator().start_post_unlock();
  auto_enroll_admin_recovery(a.w.state);
  EXPECT_TRUE(a.w.state.sync_coordinator().post_unlock_started());
  // One request for each run: the failed run did not ask again by itself.
  EXPECT_EQ(a.server.requests().size(), 2u);
}

// Waits (bounded) for the background run to reach the double.
bool pending_asked(const tessary::test::AccountServer& server, std::size_t times) {
  return server.wait_for_requests_to("GET", kPending, times);
}

// Three syncs lead to two runs: the first sync starts one, the second none, and the third one
// again because a lock and a new unlock came before it.
TEST(AdminRecoveryEnrolment, FirstSuccessfulSyncOfEachUnlockStartsIt) {
  EnrolWorld a;
  a.server.on("GET", "/api/sync",
              Reply::json(200, json{{"Profile", {{"Organizations", json::array()}}},
                                    {"Folders", json::array()},
                                    {"Collections", json::array()},
                                    {"Ciphers", json::array()},
                                    {"Policies", json::array()}}));
  a.server.on("GET", kPending, Reply::json(200, json{{"data", json::array()}}));
  ASSERT_TRUE(a.w.state.run_sync());
  ASSERT_TRUE(pending_asked(a.server, 1));
  ASSERT_TRUE(a.w.state.run_sync());
  a.w.state.lock();
  a.w.state.install_session(a.session);
  a.w.state.sessions().cache_access_token("perfil", crypto::SecretText("token-valido"), 3600);
  ASSERT_TRUE(a.w.state.run_sync());
  ASSERT_TRUE(pending_asked(a.server, 2));
  // Ends the background work before the counting, so an extra run started by the last sync cannot
  // slip in after the checks.
  a.w.runtime.shutdown();
  EXPECT_EQ(a.server.requests_to("GET", "/api/sync").size(), 3u);
  EXPECT_EQ(a.server.requests_to("GET", kPending).size(), 2u);
}

TEST(AdminRecoveryEnrolment, VaultThatDoesNotSyncAsksNothing) {
  EnrolWorld a(false);
  ASSERT_TRUE(enroll_admin_recovery(a.w.state, a.w.state.sessions().mark()));
  EXPECT_TRUE(a.server.requests().empty());
  // The epoch is the current one, so only the absent profile sets this mark apart from the open
  // session. The answer is "LOCKED" even though this vault does not sync, so the mark counts
  // before that setting.
  const SessionMark before_unlock{a.w.state.sessions().epoch(), std::nullopt};
  EXPECT_EQ(enroll_admin_recovery(a.w.state, before_unlock).error().code, "LOCKED");
}

}  // namespace
}  // namespace tessary::app::post_unlock_test
