/*
 * Creates recovery material from a fixture session, then rebuilds the key from the code or
 * recovery key and checks that it unwraps the session's own user key. An unsynced vault gets a
 * local code whose wrapped key is stored in the profile; a synced vault gets an account key
 * derived with the profile's KDF settings. Asking for the wrong kind is refused with a VaultError,
 * so the tests set the sync flag and KDF fields before generating.
 */
#include "vault/recovery.h"

#include <gtest/gtest.h>

#include "crypto/kdf_config.h"
#include "crypto/master_key.h"
#include "crypto/symmetric.h"
#include "tests/support/manual_clock.h"
#include "vault/tests/vault_fixture.h"

namespace tessary::vault {
namespace {

// Gives the second typed form of a code: dashes dropped and A to Z lowered by arithmetic, with
// other characters kept.
std::string without_dashes_lower(std::string_view code) {
  std::string out;
  for (const char c : code) {
    if (c != '-') out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return out;
}

TEST(LocalRecoveryCode, FormAndUnwrap) {
  auto setup = testing::make_session(false);
  test::ManualClock clock;
  const LocalRecoveryCode made = create_local_recovery_code(*setup.session, clock).value();
  const std::string_view code = made.code.view();
  // Eight groups of four symbols need seven dashes between them, and 8 * 4 + 7 = 39.
  ASSERT_EQ(code.size(), 39u);
  for (std::size_t i = 0; i < code.size(); ++i) {
    // Dashes fall at indexes 4, 9 and so on up to 34, the last place of each block of five.
    if (i % 5 == 4) {
      EXPECT_EQ(code[i], '-') << i;
    } else {
      // The alphabet leaves out I, L, O and U.
      EXPECT_NE(std::string_view("0123456789ABCDEFGHJKMNPQRSTVWXYZ").find(code[i]), std::string_view::npos) << code;
    }
  }
  ASSERT_TRUE(made.profile.recovery_key_wrapped);
  // The new wrap must reach the session's own profile as well as the returned one, or the session
  // would go on with stale recovery data.
  EXPECT_EQ(setup.session->profile().recovery_key_wrapped, made.profile.recovery_key_wrapped);
  EXPECT_EQ(made.profile.updated_at, "2025-03-07T09:05:03.007Z");
  // Both spellings must derive the same key, so case and dashes carry no meaning.
  for (const std::string& typed : {std::string(code), without_dashes_lower(code)}) {
    const auto key = crypto::recovery_code_key(typed).value();
    const auto opened = crypto::decrypt_to_bytes(*made.profile.recovery_key_wrapped, key).value();
    EXPECT_TRUE(opened.equals(setup.user_key.raw()));
  }

  clock.advance(std::chrono::milliseconds(1));
  const LocalRecoveryCode second = create_local_recovery_code(*setup.session, clock).value();
  EXPECT_EQ(second.profile.updated_at, "2025-03-07T09:05:03.008Z");
  EXPECT_NE(second.code.view(), made.code.view());
  const auto old_key = crypto::recovery_code_key(made.code.view()).value();
  // The second code replaces the first: the old code's key no longer opens the wrap now in the
  // profile.
  EXPECT_FALSE(crypto::decrypt_to_bytes(*second.profile.recovery_key_wrapped, old_key));
}

TEST(LocalRecoveryCode, SyncedVaultIsRefused) {
  auto setup = testing::make_session(true);
  const auto made = create_local_recovery_code(*setup.session, test::ManualClock());
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().detail(), "Cofre sincronizado: a recuperação é feita pela Conta Tessary no cofre web");
  // A refusal must leave the profile without a wrapped key.
  EXPECT_FALSE(setup.session->profile().recovery_key_wrapped);
}

TEST(AccountRecoveryKey, RefusalsComeThroughAsVaultErrors) {
  struct Case {
    bool sync;
    std::int64_t kdf_type;
    std::string text;
  };
  const Case cases[] = {
      {false, 0, "A chave de recuperação é da Conta Tessary (cofre sincronizado)"},
      {false, 1, "A chave de recuperação é da Conta Tessary (cofre sincronizado)"},
      {true, 1, "Gere a chave de recuperação pelo cofre web"},
      {true, 7, "Gere a chave de recuperação pelo cofre web"},
  };
  // The sync flag is tested before the KDF type: an unsynced profile of type 1 gets the account
  // message, not the web vault one.
  for (const auto& c : cases) {
    auto setup = testing::make_session(c.sync);
    store::Profile profile = setup.session->profile();
    profile.kdf_type = c.kdf_type;
    setup.session->set_profile(profile);
    const auto refused = generate_account_recovery_key(*setup.session);
    ASSERT_FALSE(refused) << c.text;
    EXPECT_EQ(refused.error().kind(), VaultErrorKind::InvalidInput) << c.text;
    EXPECT_EQ(refused.error().detail(), c.text);
    EXPECT_EQ(refused.error().message(), c.text);
  }
  // Type 0 passes the type check, so the zero iteration count gets as far as the KDF parameters
  // and returns as a crypto error inside the VaultError.
  auto argon = testing::make_session(true);
  store::Profile profile = argon.session->profile();
  profile.kdf_type = 0;
  profile.kdf_iterations = 0;
  argon.session->set_profile(profile);
  const auto zero = generate_account_recovery_key(*argon.session);
  ASSERT_FALSE(zero);
  ASSERT_EQ(zero.error().kind(), VaultErrorKind::Crypto);
  EXPECT_EQ(zero.error().crypto_error()->kind(), crypto::CryptoErrorKind::InvalidKdf);
}

TEST(AccountRecoveryKey, WrapsTheSessionUserKey) {
  auto setup = testing::make_session(true);
  store::Profile profile = setup.session->profile();
  profile.kdf_iterations = 100000;
  setup.session->set_profile(profile);
  const crypto::AccountRecoveryKey key = generate_account_recovery_key(*setup.session).value();
  EXPECT_EQ(key.recovery_key.size(), 32u);
  // Base64 of 32 bytes takes 44 characters, padding included.
  EXPECT_EQ(key.key_hash.size(), 44u);
  const auto password = crypto::normalize_account_recovery_key(key.recovery_key.view());
  // The iteration count must equal the one set in the profile above, and the email must be the
  // profile's, or the derived master key would not unwrap the user key.
  const auto kdf = crypto::KdfConfig::from_params(0, 100000, std::nullopt, std::nullopt).value();
  const auto master = crypto::derive_master_key(password.view(), profile.email, kdf).value();
  EXPECT_TRUE(crypto::unwrap_user_key(key.wrapped_user_key, master).value() == setup.user_key);
}

}  // namespace
}  // namespace tessary::vault
