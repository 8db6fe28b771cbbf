/*
 * Builds linked test data around one fixed master key: make_profile wraps a user key under it, and
 * make_session opens that profile with the same key, so the two must keep using the same fill. The
 * RSA pair is the other shared piece, since a profile's private key and org_key_for_member both
 * draw on it.
 */
#include "vault/tests/vault_fixture.h"

#include <gtest/gtest.h>

#include <array>

#include "crypto/symmetric.h"
#include "store/clock.h"

namespace tessary::vault::testing {

// Another fill gives a key that differs from the one make_profile wraps under.
crypto::MasterKey test_master_key(std::uint8_t fill) {
  std::array<std::uint8_t, crypto::MasterKey::kSize> bytes{};
  bytes.fill(fill);
  return crypto::MasterKey::from_bytes(bytes);
}

const crypto::RsaKeyPair& test_key_pair() {
  static const crypto::RsaKeyPair pair = crypto::generate_rsa_key_pair().value();
  return pair;
}

store::Profile make_profile(const crypto::SymmetricKey& user_key, bool sync_enabled, bool with_private_key) {
  store::Profile profile;
  // The counter lasts for the whole process, so ids differ between profiles: the last group is
  // 100000000000, then 100000000001, and so on.
  static std::atomic<int> counter = 0;
  profile.id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + counter++);
  profile.email = "ana@example.com";
  profile.kdf_type = 0;
  profile.kdf_iterations = 600000;
  profile.encrypted_user_key = crypto::wrap_user_key(user_key, test_master_key()).value();
  if (with_private_key) {
    profile.public_key = test_key_pair().public_key;
    profile.encrypted_private_key = crypto::encrypt_text(test_key_pair().private_key.view(), user_key).value();
  }
  profile.local_verifier = crypto::local_unlock_verifier(test_master_key()).value();
  profile.sync_enabled = sync_enabled;
  profile.created_at = store::now_rfc3339(*store::system_wall_clock());
  profile.updated_at = profile.created_at;
  return profile;
}

SessionSetup make_session(bool sync_enabled, bool with_private_key) {
  crypto::SymmetricKey user_key = crypto::SymmetricKey::generate().value();
  store::Profile profile = make_profile(user_key, sync_enabled, with_private_key);
  SessionPtr session = VaultSession::open(std::move(profile), test_master_key()).value();
  return SessionSetup{std::move(user_key), std::move(session)};
}

std::string org_key_for_member(const crypto::SymmetricKey& org_key) {
  return crypto::rsa_encrypt_to_enc_string(test_key_pair().public_key, org_key.raw()).value();
}

TempStore::TempStore(std::shared_ptr<const store::Clock> clock) {
  auto opened = store::Store::open(store::SqliteLocation{dir_.path() / "vault.db"}, std::move(clock));
  // A failed open marks the test as failed but does not stop it; store_ then stays empty and
  // store() must not be called.
  if (!opened) ADD_FAILURE() << opened.error().message();
  if (opened) store_.emplace(std::move(*opened));
}

TempStore::~TempStore() {
  if (store_) store_->close();
  store_.reset();
}

}  // namespace tessary::vault::testing
