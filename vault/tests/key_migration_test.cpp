/*
 * Runs migrate_private_key against a scripted account server and checks the outcome, the requests
 * sent and the key left behind. The fixture opens a session on a profile whose private key is in
 * the legacy form, which leaves a migration pending. For a synced vault the call reads the account
 * profile first. From that reply it uploads the migrated key, adopts the key the server already
 * holds, or defers with a reason. The session and the store must agree afterwards: both move to
 * the new key, or both keep the legacy one.
 */
#include <gtest/gtest.h>

#include <array>

#include "crypto/base64.h"
#include "crypto/rsa_keys.h"
#include "crypto/symmetric.h"
#include "tests/support/account_server.h"
#include "vault/key_migration.h"
#include "vault/tests/vault_fixture.h"

namespace tessary::vault {
namespace {

using Kind = KeyMigrationOutcome::Kind;
using test::Reply;
using testing::test_key_pair;
using testing::test_master_key;

constexpr const char* profile_path = "/api/accounts/profile";
constexpr const char* migrate_path = "/api/v1/accounts/private-key/migrate";

// Joins three base64 parts as "2.iv|data|mac". The DER bytes are only encoded, not encrypted, so
// the middle part is the private key itself; the IV and MAC just fill their places.
std::string legacy_form(std::span<const std::uint8_t> der) {
  const std::array<std::uint8_t, 16> iv{};
  const std::array<std::uint8_t, 32> mac{};
  return "2." + crypto::base64_encode(iv) + "|" + crypto::base64_encode(der) + "|" + crypto::base64_encode(mac);
}

// Generated on the first call and then reused, so the case that takes its public key and the case
// that takes its private key share one pair and pay for a single RSA generation.
const crypto::RsaKeyPair& other_key_pair() {
  static const crypto::RsaKeyPair pair = crypto::generate_rsa_key_pair().value();
  return pair;
}

// A whole outcome rather than just the kind, so that comparing with it checks the reason text too.
KeyMigrationOutcome deferred(std::string reason) { return {Kind::Deferred, std::move(reason)}; }

// Members are initialised in the order they are declared. The server has to come before the
// client, because make_client reads its CA file and base URL.
class KeyMigration : public ::testing::Test {
 protected:
  testing::TempStore temp;
  test::AccountServer server;
  api::ApiClient client = make_client();
  crypto::SymmetricKey user_key = crypto::SymmetricKey::generate().value();
  std::string legacy = legacy_form(test_key_pair().private_key.span());

  api::ApiClient make_client() {
    api::HttpClientOptions options;
    options.ca_file = server.ca_file();
    return api::ApiClient::create(server.base_url(), options).value();
  }
  // Saves the legacy profile before opening the session, so that both start from the same key.
  // With with_hash false the session lacks the master password hash that the upload sends.
  SessionPtr open(bool sync_enabled, bool with_hash = true) {
    store::Profile profile = testing::make_profile(user_key, sync_enabled, true);
    profile.encrypted_private_key = legacy;
    EXPECT_TRUE(temp.store().save_profile(profile).has_value());
    SessionPtr session = VaultSession::open(profile, test_master_key()).value();
    // Without a pending migration the call would end as NotNeeded, and the tests built on this
    // session would not reach the paths they are meant for.
    EXPECT_TRUE(session->pending_key_migration().has_value());
    if (with_hash) session->set_master_password_hash(crypto::SecureBuffer::copy_of("hash-b64"));
    return session;
  }
  const crypto::SecretText token{"tok"};
  std::optional<AccountConnection> account() { return AccountConnection{client, token, "acme"}; }
  // Encrypts under the fixture's user key, the one open() builds the profile with, so the session
  // can decrypt the result whichever pair it holds.
  std::string sealed(const crypto::RsaKeyPair& pair) {
    return crypto::encrypt_text(pair.private_key.view(), user_key).value();
  }
  store::Profile stored(const SessionPtr& session) {
    return temp.store().get_profile(session->profile_id()).value().value();
  }
  // A deferral or an error must leave three things as they were: the pending migration, the stored
  // profile and the session's own copy. A later call can then try again.
  void expect_untouched(const SessionPtr& session) {
    EXPECT_TRUE(session->pending_key_migration().has_value());
    EXPECT_EQ(stored(session).encrypted_private_key, legacy);
    EXPECT_EQ(session->profile().encrypted_private_key, legacy);
  }
};

// The session comes from make_session, not open(), so it has no legacy key. A connection is
// supplied all the same, so the zero request count shows that nothing is sent when nothing is
// pending.
TEST_F(KeyMigration, NothingPendingSendsNothing) {
  auto setup = testing::make_session(true, true);
  auto outcome = migrate_private_key(*setup.session, account(), temp.store());
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, (KeyMigrationOutcome{Kind::NotNeeded, {}}));
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(KeyMigration, LocalVaultMigratesWithoutAnyRequest) {
  SessionPtr session = open(false);
  // Read before the call, since a successful migration clears the pending entry that holds this
  // text.
  const std::string migrated = session->pending_key_migration()->migrated_private_key;
  auto outcome = migrate_private_key(*session, account(), temp.store());
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  EXPECT_EQ(outcome->kind, Kind::Migrated);
  EXPECT_EQ(stored(session).encrypted_private_key, migrated);
  EXPECT_FALSE(session->pending_key_migration().has_value());
  EXPECT_EQ(migrate_private_key(*session, account(), temp.store())->kind, Kind::NotNeeded);
  EXPECT_EQ(server.request_count(), 0u);
}

// The first session has the hash but no connection, the second a connection but no hash. Each lack
// has its own reason, and both are found before any request goes out.
TEST_F(KeyMigration, AccountVaultDefersWithoutConnectionOrHash) {
  SessionPtr session = open(true);
  EXPECT_EQ(*migrate_private_key(*session, std::nullopt, temp.store()), deferred("sem conexão com a Conta Tessary"));
  SessionPtr no_hash = open(true, false);
  EXPECT_EQ(*migrate_private_key(*no_hash, account(), temp.store()),
            deferred("a migração pede a senha mestra (na próxima abertura do cofre)"));
  EXPECT_EQ(server.request_count(), 0u);
  expect_untouched(session);
}

TEST_F(KeyMigration, UploadsWhenTheServerStillHasTheLegacyKey) {
  SessionPtr session = open(true);
  const std::string migrated = session->pending_key_migration()->migrated_private_key;
  // The added spaces show two things: the comparison with the private key tolerates them, and the
  // server's text is then uploaded and stored exactly as received, not trimmed or rebuilt.
  const std::string server_public = "  " + test_key_pair().public_key + " ";
  server.on("GET", profile_path, Reply::json(200, {{"PrivateKey", legacy}, {"PublicKey", server_public}}));
  server.on("POST", migrate_path, Reply::empty(200));
  auto outcome = migrate_private_key(*session, account(), temp.store());
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  EXPECT_EQ(outcome->kind, Kind::Migrated);

  auto upload = server.requests_to("POST", migrate_path).at(0);
  auto body = nlohmann::json::parse(upload.body);
  // Comparing the whole object makes an extra field fail as well as a missing or wrong one.
  EXPECT_EQ(body,
            (nlohmann::json{
                {"masterPasswordHash", "hash-b64"}, {"publicKey", server_public}, {"encryptedPrivateKey", migrated}}));
  EXPECT_EQ(upload.header("Authorization"), "Bearer tok");
  EXPECT_EQ(upload.header("X-Tenant-Slug"), "acme");
  EXPECT_EQ(stored(session).encrypted_private_key, migrated);
  EXPECT_EQ(stored(session).public_key, server_public);
  EXPECT_FALSE(session->pending_key_migration().has_value());
}

// The server's key opens with the user key and belongs to the same pair, so it replaces the local
// one with no POST. The PublicKey in the reply is not a usable key, and the stored public key
// stays as it was.
TEST_F(KeyMigration, AdoptsTheServersSealedKeyWithoutUploading) {
  SessionPtr session = open(true);
  const auto before = stored(session).public_key;
  const std::string server_key = sealed(test_key_pair());
  server.on("GET", profile_path, Reply::json(200, {{"PrivateKey", server_key}, {"PublicKey", "ignored"}}));
  auto outcome = migrate_private_key(*session, account(), temp.store());
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  EXPECT_EQ(outcome->kind, Kind::Adopted);
  EXPECT_TRUE(server.requests_to("POST", migrate_path).empty());
  EXPECT_EQ(stored(session).encrypted_private_key, server_key);
  EXPECT_EQ(stored(session).public_key, before);
}

TEST_F(KeyMigration, Deferrals) {
  // One scripted exchange. An empty upload means no POST reply is prepared, because the call
  // should defer before that. second_profile answers the profile read that follows an "already
  // encrypted" refusal.
  struct Case {
    nlohmann::json profile;
    std::optional<Reply> upload;
    std::optional<nlohmann::json> second_profile;
    std::string reason;
  };
  const std::string pk = test_key_pair().public_key;
  // The cases follow the order of the checks on the legacy path: a public key must be present as
  // text, then match the private key, then the server must accept the upload. A reply with no
  // PrivateKey takes this path too. The last two cases offer a sealed key that cannot be adopted:
  // one holds another pair, the other is encrypted under a different user key.
  const Case cases[] = {
      {{{"PrivateKey", legacy}}, std::nullopt, std::nullopt, "a conta não tem chave pública"},
      {{{"PrivateKey", legacy}, {"PublicKey", ""}}, std::nullopt, std::nullopt, "a conta não tem chave pública"},
      {{{"PublicKey", 5}}, std::nullopt, std::nullopt, "a conta não tem chave pública"},
      {{{"PublicKey", other_key_pair().public_key}},
       std::nullopt,
       std::nullopt,
       "a chave pública da conta não corresponde à chave privada"},
      {{{"PublicKey", "not a key"}},
       std::nullopt,
       std::nullopt,
       "a chave pública da conta não corresponde à chave privada"},
      {{{"PublicKey", pk}},
       Reply::json(400, {{"error", "KEY_MISMATCH"}}),
       std::nullopt,
       "recusada pelo servidor (400 KEY_MISMATCH)"},
      {{{"PublicKey", pk}},
       Reply::json(400, {{"error", "PRIVATE_KEY_ALREADY_ENCRYPTED"}}),
       nlohmann::json{{"PrivateKey", legacy}},
       "o servidor diz que a chave já está cifrada, mas devolveu a antiga"},
      {{{"PrivateKey", sealed(other_key_pair())}},
       std::nullopt,
       std::nullopt,
       "a chave do servidor é de outro par de chaves"},
      {{{"PrivateKey",
         crypto::encrypt_text(test_key_pair().private_key.view(), crypto::SymmetricKey::generate().value()).value()}},
       std::nullopt,
       std::nullopt,
       "a chave do servidor não abre com a chave desta conta"},
  };
  for (const auto& c : cases) {
    // Opening again saves the legacy profile anew, so each case starts with a pending migration.
    SessionPtr session = open(true);
    server.once("GET", profile_path, Reply::json(200, c.profile));
    // Queued after the first profile, because the two GET replies have to be served in this order.
    if (c.second_profile) server.once("GET", profile_path, Reply::json(200, *c.second_profile));
    if (c.upload) server.once("POST", migrate_path, *c.upload);
    auto outcome = migrate_private_key(*session, account(), temp.store());
    ASSERT_TRUE(outcome.has_value()) << c.reason << ": " << outcome.error().message();
    EXPECT_EQ(*outcome, deferred(c.reason));
    expect_untouched(session);
  }
}

// Covers a key that gets sealed on the server between the read and the upload. The first GET shows
// no private key, so the call posts; the refusal makes it read the profile again, and the second
// GET brings the sealed key to adopt.
TEST_F(KeyMigration, AlreadyEncryptedOnTheServerLeadsToAdoption) {
  SessionPtr session = open(true);
  const std::string server_key = sealed(test_key_pair());
  server.once("GET", profile_path, Reply::json(200, {{"PublicKey", test_key_pair().public_key}}));
  server.once("GET", profile_path, Reply::json(200, {{"PrivateKey", server_key}}));
  server.on("POST", migrate_path, Reply::json(400, {{"error", "PRIVATE_KEY_ALREADY_ENCRYPTED"}}));
  auto outcome = migrate_private_key(*session, account(), temp.store());
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  EXPECT_EQ(outcome->kind, Kind::Adopted);
  EXPECT_EQ(stored(session).encrypted_private_key, server_key);
}

// The two failures are reported differently. A connection dropped during the upload is a deferral,
// returned as a value, while a 401 on the profile read is an error.
TEST_F(KeyMigration, TransportAndProfileFailures) {
  SessionPtr session = open(true);
  server.on("GET", profile_path, Reply::json(200, {{"PublicKey", test_key_pair().public_key}}));
  server.on("POST", migrate_path, Reply::dropped());
  auto outcome = migrate_private_key(*session, account(), temp.store());
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->kind, Kind::Deferred);
  // Only the prefix is fixed; the rest of the reason is detail from the transport.
  EXPECT_TRUE(outcome->reason.starts_with("sem conexão com o servidor: ")) << outcome->reason;
  expect_untouched(session);

  // Takes the place of the earlier profile reply. The same session can be used again because the
  // dropped upload left its migration pending.
  server.on("GET", profile_path, Reply::empty(401));
  auto refused = migrate_private_key(*session, account(), temp.store());
  ASSERT_FALSE(refused.has_value());
  // Has to hold before the next line dereferences api_error().
  ASSERT_EQ(refused.error().kind(), VaultErrorKind::Api);
  EXPECT_EQ(*refused.error().api_error(), api::ApiError::unauthorized());
  expect_untouched(session);
}

}  // namespace
}  // namespace tessary::vault
