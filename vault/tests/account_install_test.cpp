/*
 * Checks how install_account_login builds a profile and a session from a token answer, the typed
 * address and tenant, and an optional stored profile, and how verify_master_password judges a
 * password from a profile alone. The fixture makes an answer whose keys fit its own master key;
 * tests then alter the answer, the address or the stored profile before calling install(). The
 * user key is random, so wrapped values are opened and compared, not matched against fixed text.
 */
#include <gtest/gtest.h>

#include <regex>

#include "crypto/symmetric.h"
#include "tests/support/manual_clock.h"
#include "vault/account.h"
#include "vault/tests/vault_fixture.h"

namespace tessary::vault {
namespace {

using testing::test_master_key;

crypto::KdfConfig pbkdf2() { return crypto::KdfConfig::from_params(0, 600000, std::nullopt, std::nullopt).value(); }

class AccountInstall : public ::testing::Test {
 protected:
  test::ManualClock clock;
  crypto::SymmetricKey user_key = crypto::SymmetricKey::generate().value();
  api::TokenResponse token() {
    api::TokenResponse t;
    t.access_token = "at";
    t.expires_in = 60;
    t.refresh_token = "refresh-secret";
    // Wrapped under the same master key that install() hands over, so it opens. Refusals swaps in
    // one wrapped under another master key, which must come back as WrongPassword.
    t.key = crypto::wrap_user_key(user_key, test_master_key()).value();
    t.private_key = crypto::encrypt_text(testing::test_key_pair().private_key.view(), user_key).value();
    return t;
  }
  std::expected<InstalledLogin, VaultError> install(const std::optional<store::Profile>& stored, api::TokenResponse t,
                                                    std::string_view url = "https://v.example.com",
                                                    std::string_view slug = "") {
    const AccountLogin login{std::move(t), test_master_key(), pbkdf2(), crypto::SecureBuffer()};
    return install_account_login(
        stored, login,
        {.email = " Ana@Example.com ", .server_url = url, .tenant_slug = slug, .device_identifier = "dev-1"}, clock);
  }
};

TEST_F(AccountInstall, NewProfileFields) {
  auto installed = install(std::nullopt, token(), "https://v.example.com///");
  ASSERT_TRUE(installed.has_value()) << installed.error().message();
  const store::Profile& p = installed->profile;
  // A new profile gets a version 4 UUID in lower case: the third group starts with 4, the fourth
  // with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(p.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << p.id;
  EXPECT_EQ(p.email, "ana@example.com");
  EXPECT_EQ(p.name, std::nullopt);
  EXPECT_EQ(p.kdf_type, 0);
  EXPECT_EQ(p.kdf_iterations, 600000);
  EXPECT_EQ(p.kdf_memory, std::nullopt);
  EXPECT_TRUE(crypto::unwrap_user_key(p.encrypted_user_key, test_master_key()).has_value());
  // token() sets a private key only, and the public key is left empty instead of being derived
  // from it.
  EXPECT_EQ(p.public_key, std::nullopt);
  EXPECT_TRUE(p.encrypted_private_key.has_value());
  EXPECT_EQ(p.local_verifier, crypto::local_unlock_verifier(test_master_key()).value());
  EXPECT_TRUE(p.sync_enabled);
  EXPECT_EQ(p.server_url, "https://v.example.com");
  EXPECT_EQ(p.device_identifier, "dev-1");
  EXPECT_EQ(p.created_at, "2025-03-07T09:05:03.007Z");  // the clock's time
  EXPECT_EQ(p.updated_at, p.created_at);
  EXPECT_EQ(p.recovery_key_wrapped, std::nullopt);
  // ASSERT ends the test here if the token is missing, since the next line dereferences it. The
  // token is stored sealed with the user key, so reading it back takes that key.
  ASSERT_TRUE(p.encrypted_refresh_token.has_value());
  EXPECT_EQ(crypto::decrypt_to_bytes(*p.encrypted_refresh_token, user_key).value().view(), "refresh-secret");
  EXPECT_EQ(installed->session->profile(), p);
}

TEST_F(AccountInstall, ServerAddressLosesOnlyTrailingSlashes) {
  EXPECT_EQ(install(std::nullopt, token(), "https://v.example.com/x//")->profile.server_url, "https://v.example.com/x");
  // Stripping works from the end and stops at the first character that is not a slash. Here that
  // is the space, so the slash before it stays, and the space is not trimmed either.
  EXPECT_EQ(install(std::nullopt, token(), "https://v.example.com/ ")->profile.server_url, "https://v.example.com/ ");
}

TEST_F(AccountInstall, TenantRules) {
  struct Case {
    std::optional<std::string> answer_slug;
    std::string typed_slug;
    std::optional<std::string> answer_id;
    std::optional<std::string> stored_id;
    std::optional<std::string> slug;
    std::optional<std::string> id;
  };
  // The answer's slug wins whenever it is present: "" gives no slug, and the typed one is ignored.
  // Only an absent answer falls back to the typed slug, where empty counts as none. The id
  // differs: an answer of "" replaces old-id and is kept as "", while an absent one keeps the
  // stored id.
  const Case cases[] = {
      {"", "typed", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "typed", std::nullopt, std::nullopt, "typed", std::nullopt},
      {std::nullopt, "", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"acme", "typed", "", "old-id", "acme", ""},
      {std::nullopt, "", std::nullopt, "old-id", std::nullopt, "old-id"},
      {std::nullopt, "", "new-id", "old-id", std::nullopt, "new-id"},
  };
  for (const auto& c : cases) {
    api::TokenResponse t = token();
    t.tenant_slug = c.answer_slug;
    t.tenant_id = c.answer_id;
    std::optional<store::Profile> stored;
    if (c.stored_id) {
      stored = testing::make_profile(user_key, true, false);
      stored->tenant_id = c.stored_id;
    }
    auto installed = install(stored, std::move(t), "https://v", c.typed_slug);
    ASSERT_TRUE(installed.has_value());
    EXPECT_EQ(installed->profile.tenant_slug, c.slug) << c.typed_slug;
    EXPECT_EQ(installed->profile.tenant_id, c.id) << c.typed_slug;
  }
}

TEST_F(AccountInstall, SecondLoginKeepsTheStoredIdentity) {
  store::Profile stored = testing::make_profile(user_key, true, true);
  stored.name = "Ana";
  stored.remote_user_id = "remote-1";
  stored.last_sync_at = "2026-01-01T00:00:00.000Z";
  stored.created_at = "2025-01-01T00:00:00.000Z";
  // Filled in so that finding it empty afterwards proves a login clears it, unlike the name and
  // the remote id.
  stored.recovery_key_wrapped = "2.x|y|z";
  api::TokenResponse t = token();
  t.private_key = std::nullopt;
  // One day on, so updated_at differs from the clock's start, while created_at must keep the
  // stored January value.
  clock.advance(std::chrono::hours(24));
  auto installed = install(stored, std::move(t));
  ASSERT_TRUE(installed.has_value()) << installed.error().message();
  const store::Profile& p = installed->profile;
  EXPECT_EQ(p.id, stored.id);
  EXPECT_EQ(p.name, "Ana");
  EXPECT_EQ(p.public_key, stored.public_key);
  EXPECT_EQ(p.remote_user_id, "remote-1");
  EXPECT_EQ(p.last_sync_at, stored.last_sync_at);
  EXPECT_EQ(p.created_at, stored.created_at);
  EXPECT_EQ(p.updated_at, "2025-03-08T09:05:03.007Z");
  EXPECT_EQ(p.encrypted_private_key, std::nullopt);
  EXPECT_EQ(p.recovery_key_wrapped, std::nullopt);
}

TEST_F(AccountInstall, Refusals) {
  api::TokenResponse no_key = token();
  no_key.key = std::nullopt;
  auto missing = install(std::nullopt, std::move(no_key));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), VaultErrorKind::InvalidInput);
  EXPECT_EQ(missing.error().detail(), "a conta não tem chave de criptografia configurada");

  api::TokenResponse other = token();
  other.key = crypto::wrap_user_key(user_key, test_master_key(9)).value();
  auto wrong = install(std::nullopt, std::move(other));
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().kind(), VaultErrorKind::WrongPassword);
}

TEST(VerifyMasterPassword, VerifierOfAnotherLengthIsAWrongPassword) {
  store::Profile profile;
  profile.email = "ana@example.com";
  profile.kdf_type = 0;
  profile.kdf_iterations = 100000;
  auto kdf = crypto::KdfConfig::from_params(0, 100000, std::nullopt, std::nullopt).value();
  auto key = crypto::derive_master_key("pw", profile.email, kdf).value();
  // The right verifier with one character added: it agrees over its whole first part, so only a
  // comparison that counts the length refuses it.
  profile.local_verifier = crypto::local_unlock_verifier(key).value() + "A";
  auto result = verify_master_password(profile, "pw");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), VaultErrorKind::WrongPassword);

  // One below the lowest accepted count. The stored verifier is still wrong, so getting Crypto
  // here shows the settings are refused before the verifier is compared.
  profile.kdf_iterations = 99999;
  auto bad_kdf = verify_master_password(profile, "pw");
  ASSERT_FALSE(bad_kdf.has_value());
  EXPECT_EQ(bad_kdf.error().kind(), VaultErrorKind::Crypto);
}

}  // namespace
}  // namespace tessary::vault
