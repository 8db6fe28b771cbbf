/*
 * Opens vault sessions from fixture profiles and checks what a session holds, when it reports an
 * error and how long it lives. Opening unwraps the user key with the master key, then reads the
 * private key if there is one; a private key stored unencrypted in the old form is encrypted at
 * once and kept as a pending migration until the profile holds the new text. The later tests
 * install organization keys in a session and pass it to the list functions, which decrypt names,
 * put a placeholder where no key fits and sort the result.
 */
#include "vault/session.h"

#include <gtest/gtest.h>

#include <thread>
#include <type_traits>

#include "crypto/base64.h"
#include "crypto/enc_string.h"
#include "crypto/symmetric.h"
#include "vault/session_lists.h"
#include "vault/tests/vault_fixture.h"

namespace tessary::vault {
namespace {

using testing::make_profile;
using testing::make_session;
using testing::test_key_pair;
using testing::test_master_key;

// Keys live only in self-wiping types: no copy can escape by accident.
static_assert(!std::is_copy_constructible_v<crypto::SymmetricKey>);
// The key is lent by const reference, so a caller gets no copy and must not use it after its owner
// is gone.
static_assert(std::is_same_v<decltype(std::declval<const VaultSession&>().user_key()), const crypto::SymmetricKey&>);
// The hash waits for the migration in a self-wiping buffer, not in a plain string.
static_assert(std::is_same_v<decltype(PendingKeyMigration::master_password_hash), std::optional<crypto::SecureBuffer>>);
static_assert(!std::is_copy_constructible_v<VaultSession>);

// Builds the old stored form: the usual "2.iv|data|mac" layout, but with the DER bytes merely
// base64-encoded in the data part. The IV and MAC have the normal lengths of 16 and 32 bytes, so
// the text still parses as an encrypted string.
std::string legacy_plain_private_key(std::span<const std::uint8_t> der) {
  const std::array<std::uint8_t, 16> iv{};
  const std::array<std::uint8_t, 32> mac{};
  return "2." + crypto::base64_encode(iv) + "|" + crypto::base64_encode(der) + "|" + crypto::base64_encode(mac);
}

TEST(VaultSessionOpen, WrongMasterKeyIsWrongPassword) {
  const auto user_key = crypto::SymmetricKey::generate().value();
  // The key made with argument 8 differs from the default test key used elsewhere. Failing to
  // unwrap the user key is what gets reported as a wrong password.
  const auto opened = VaultSession::open(make_profile(user_key, false, true), test_master_key(8));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind(), VaultErrorKind::WrongPassword);
  EXPECT_EQ(opened.error().message(), "senha mestra incorreta");
}

TEST(VaultSessionOpen, UserKeyOfWrongLengthIsCrypto) {
  const auto user_key = crypto::SymmetricKey::generate().value();
  store::Profile profile = make_profile(user_key, false, false);
  const auto stretched = crypto::stretch_master_key(test_master_key()).value();
  // The 48 bytes are encrypted under the right stretched key, so decryption succeeds and the
  // length check is what fails. The error must carry the actual length, 48, and must not be taken
  // for a wrong password.
  const std::vector<std::uint8_t> short_key(48, 1);
  profile.encrypted_user_key = crypto::EncString::encrypt(short_key, stretched).value().fmt();
  const auto opened = VaultSession::open(std::move(profile), test_master_key());
  ASSERT_FALSE(opened);
  ASSERT_EQ(opened.error().kind(), VaultErrorKind::Crypto);
  EXPECT_EQ(opened.error().crypto_error()->kind(), crypto::CryptoErrorKind::InvalidKeyLength);
  EXPECT_EQ(opened.error().crypto_error()->number(), 48u);
}

TEST(VaultSessionOpen, NoPrivateKey) {
  const auto setup = make_session(false, false);
  EXPECT_FALSE(setup.session->pending_key_migration());
  EXPECT_FALSE(setup.session->stored_private_key());
  // Here value() unwraps a successful result, and the optional inside it is empty: having no
  // private key is not an error.
  EXPECT_FALSE(setup.session->fingerprint("user-1").value());
}

TEST(VaultSessionOpen, TamperedPrivateKeyIsCryptoNotWrongPassword) {
  const auto user_key = crypto::SymmetricKey::generate().value();
  store::Profile profile = make_profile(user_key, false, true);
  std::string& text = *profile.encrypted_private_key;
  // Swapping between A and B guarantees a change whatever the character was. The third place from
  // the end is still data, ahead of the base64 padding, so the text stays well formed and only the
  // MAC comparison fails.
  text[text.size() - 3] = text[text.size() - 3] == 'A' ? 'B' : 'A';
  const auto opened = VaultSession::open(std::move(profile), test_master_key());
  ASSERT_FALSE(opened);
  // The user key has already been unwrapped by then, which proves the password right, so damage to
  // the private key must show as a crypto error.
  ASSERT_EQ(opened.error().kind(), VaultErrorKind::Crypto);
  EXPECT_EQ(opened.error().crypto_error()->kind(), crypto::CryptoErrorKind::InvalidMac);
}

TEST(VaultSessionOpen, LegacyPlainPrivateKeyBecomesAPendingMigration) {
  const auto user_key = crypto::SymmetricKey::generate().value();
  store::Profile profile = make_profile(user_key, true, true);
  const std::string legacy = legacy_plain_private_key(test_key_pair().private_key.span());
  profile.encrypted_private_key = legacy;
  // The profile is passed as a copy because the test builds the migrated profile from it further
  // down.
  const SessionPtr session = VaultSession::open(profile, test_master_key()).value();

  const auto pending = session->pending_key_migration();
  ASSERT_TRUE(pending);
  // The old text is kept beside the new one, so a later step can tell whether a profile still
  // holds what was migrated.
  EXPECT_EQ(pending->stored_private_key, legacy);
  EXPECT_FALSE(pending->master_password_hash);
  // The session hands out the migrated form straight away, before a profile has been saved with
  // it.
  EXPECT_EQ(session->stored_private_key(), pending->migrated_private_key);
  // The migrated text must open with the user key and give back exactly the DER bytes that were
  // stored in the old form.
  const auto reopened = crypto::decrypt_to_bytes(pending->migrated_private_key, user_key).value();
  EXPECT_TRUE(reopened.equals(test_key_pair().private_key.span()));
  const auto expected_phrase = crypto::fingerprint_from_public_key_b64(test_key_pair().public_key, "User-1").value();
  EXPECT_EQ(session->fingerprint("User-1").value(), expected_phrase);

  // The hash can be attached while a migration is pending; with none pending, as in a later test,
  // it is dropped.
  session->set_master_password_hash(crypto::SecureBuffer::copy_of(std::string_view("hash-text")));
  EXPECT_EQ(session->pending_key_migration()->master_password_hash->view(), "hash-text");

  store::Profile migrated = profile;
  migrated.encrypted_private_key = pending->migrated_private_key;
  // Setting a profile without the old text ends the pending state by itself, so the clear call
  // that follows finds nothing left to remove and must cope with that.
  session->set_profile(migrated);
  EXPECT_EQ(session->stored_private_key(), pending->migrated_private_key);
  EXPECT_FALSE(session->pending_key_migration()) << "the profile no longer holds the legacy text";
  session->clear_pending_key_migration();
  EXPECT_FALSE(session->pending_key_migration());
}

TEST(VaultSessionOpen, LegacyKeyThatIsNotRsaIsRefused) {
  const auto user_key = crypto::SymmetricKey::generate().value();
  store::Profile profile = make_profile(user_key, false, true);
  // These bytes have the old layout but do not parse as an RSA key. Opening must fail here, or
  // junk would be encrypted and offered as a migrated key.
  const std::vector<std::uint8_t> junk(64, 0x30);
  profile.encrypted_private_key = legacy_plain_private_key(junk);
  const auto opened = VaultSession::open(std::move(profile), test_master_key());
  ASSERT_FALSE(opened);
  ASSERT_EQ(opened.error().kind(), VaultErrorKind::Crypto);
  EXPECT_EQ(opened.error().crypto_error()->kind(), crypto::CryptoErrorKind::Rsa);
}

TEST(VaultSession, MasterPasswordHashWithoutMigrationIsDropped) {
  const auto setup = make_session();
  setup.session->set_master_password_hash(crypto::SecureBuffer::copy_of(std::string_view("h")));
  EXPECT_FALSE(setup.session->pending_key_migration());
}

TEST(VaultSession, EncryptAndDecryptText) {
  const auto setup = make_session();
  const VaultSession& session = *setup.session;
  // Empty text still encrypts to a full "2." string. An empty stored string is a separate case,
  // checked below, and decrypts to empty text without an error.
  const std::string empty = session.encrypt_text(std::nullopt, "").value();
  EXPECT_TRUE(empty.starts_with("2."));
  EXPECT_EQ(session.decrypt_text(std::nullopt, empty).value().view(), "");
  const std::string a = session.encrypt_text(std::nullopt, "segredo").value();
  const std::string b = session.encrypt_text(std::nullopt, "segredo").value();
  EXPECT_NE(a, b) << "fresh IV every time";
  // Decrypting for an organization whose key is not loaded falls back to the user key, which is
  // the key this text was encrypted with.
  EXPECT_EQ(session.decrypt_text(std::string("org-not-loaded"), a).value().view(), "segredo");
  EXPECT_EQ(session.decrypt_text(std::nullopt, "").value().view(), "");
  const auto foreign = crypto::encrypt_text("x", crypto::SymmetricKey::generate().value()).value();
  const auto failed = session.decrypt_text(std::nullopt, foreign);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), VaultErrorKind::Crypto);
  // Encrypting has no such fallback. Using the user key here would write organization data that
  // the other members could not read, so the missing key is an error.
  const auto missing = session.encrypt_text(std::string("org-not-loaded"), "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), VaultErrorKind::MissingOrgKey);
}

TEST(VaultSession, SessionLivesUntilTheLastHolderDrops) {
  auto setup = make_session();
  // A weak pointer observes the session without keeping it alive, so expired() tells whether the
  // last owner has let go.
  std::weak_ptr<VaultSession> watch = setup.session;
  SessionPtr task_copy = setup.session;
  setup.session.reset();  // locking drops the application's reference
  EXPECT_FALSE(watch.expired());
  // The remaining reference is moved into the thread's closure, which leaves task_copy empty. The
  // lambda must be mutable to reset its capture, and join has to come before the check so that the
  // release has happened.
  std::thread task([held = std::move(task_copy)]() mutable { held.reset(); });
  task.join();
  EXPECT_TRUE(watch.expired());
}

// Wraps the key for the fixture's member, so that install_org_keys can open the row with the
// session's private key.
store::OrganizationRecord org_row(const std::string& id, const std::string& name, const crypto::SymmetricKey& key) {
  store::OrganizationRecord row;
  row.id = id;
  row.name = name;
  row.encrypted_key = testing::org_key_for_member(key);
  row.org_type = 2;
  return row;
}

TEST(SessionLists, FoldersAreOpenedFilteredAndSorted) {
  const auto setup = make_session();
  VaultSession& session = *setup.session;
  const auto org_key = crypto::SymmetricKey::generate().value();
  (void)session.install_org_keys({org_row("org-1", "Org", org_key)}, {});
  // Encrypts the name under the user key, since no organization id is passed.
  auto folder = [&](std::string id, std::string name, store::SyncState state) {
    store::FolderRecord f;
    f.id = std::move(id);
    f.name = session.encrypt_text(std::nullopt, name).value();
    f.sync_state = state;
    return f;
  };
  std::vector<store::FolderRecord> folders = {
      folder("1", "beta", store::SyncState::local), folder("2", "Alpha", store::SyncState::synced),
      folder("3", "gone", store::SyncState::pending_delete), folder("4", "alpha", store::SyncState::local)};
  // The name is encrypted under the organization key although no organization is set on the row,
  // so the list function must try installed organization keys too, not just the user key.
  store::FolderRecord org_folder;
  org_folder.id = "5";
  org_folder.name = crypto::encrypt_text("Compartilhada", org_key).value();
  folders.push_back(org_folder);
  store::FolderRecord lost;
  lost.id = "6";
  // The key is discarded right after use, so no session can open this name and the row must get
  // the placeholder instead of vanishing.
  lost.name = crypto::encrypt_text("perdida", crypto::SymmetricKey::generate().value()).value();
  folders.push_back(lost);

  const auto views = decrypt_folder_names(session, folders);
  // Six rows go in and the pending delete is left out, which gives five.
  ASSERT_EQ(views.size(), 5u);
  // "[" sorts before every letter, so the placeholder comes first.
  EXPECT_EQ(views[0].name, kUndecryptable);
  // Names compare without regard to case, so beta comes before Compartilhada. Alpha and alpha are
  // equal that way and appear as they came in, id 2 before id 4.
  EXPECT_EQ(views[1].name, "Alpha");
  EXPECT_EQ(views[2].name, "alpha");
  EXPECT_EQ(views[3].name, "beta");
  EXPECT_EQ(views[4].name, "Compartilhada");
  EXPECT_EQ(views[1].sync_state, store::SyncState::synced);
}

TEST(SessionLists, CollectionsAndOrganizations) {
  const auto setup = make_session();
  VaultSession& session = *setup.session;
  const auto key_b = crypto::SymmetricKey::generate().value();
  (void)session.install_org_keys({org_row("b", "beta org", key_b)}, {});
  // A name that is not an encrypted string passes through unchanged. The third row is encrypted
  // under a loaded key, but its organization id is unknown, so it still gets the placeholder.
  std::vector<store::CollectionRecord> collections = {
      {"p", "c1", "b", crypto::encrypt_text("Zeta", key_b).value()},
      {"p", "c2", "b", "Plain name"},
      {"p", "c3", "unknown", crypto::encrypt_text("x", key_b).value()},
  };
  const auto summaries = decrypt_collection_names(session, collections);
  ASSERT_EQ(summaries.size(), 3u);
  EXPECT_EQ(summaries[0].name, kUndecryptable);
  EXPECT_EQ(summaries[1].name, "Plain name");
  EXPECT_EQ(summaries[2].name, "Zeta");

  const auto other_key = crypto::SymmetricKey::generate().value();
  store::OrganizationRecord unreadable = org_row("c", "Alpha org", other_key);
  // The wrapped key is replaced by text that cannot be opened. The organization must stay in the
  // list and be marked unusable.
  unreadable.encrypted_key = "2.AAAAAAAAAAAAAAAAAAAAAA==|AAAA|AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  const auto states = organization_key_states(session, {org_row("b", "beta org", key_b), unreadable});
  ASSERT_EQ(states.size(), 2u);
  // Sorted by name, "Alpha org" comes before "beta org" although it was passed second.
  EXPECT_EQ(states[0].id, "c");
  EXPECT_FALSE(states[0].usable);
  // A key that fails to open is not reported as a changed key; the two flags are separate.
  EXPECT_FALSE(states[0].keyChanged);
  EXPECT_TRUE(states[1].usable);
  EXPECT_EQ(states[1].orgType, 2);
}

}  // namespace
}  // namespace tessary::vault
