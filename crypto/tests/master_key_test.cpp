/*
 * Pins how a password and an email become a master key and how that key then protects the user
 * key. The derived key feeds the password hash, the local unlock verifier and the stretched key.
 * Wrapping seals the user key under the stretched key, while unwrapping also opens a type 0 text
 * made with the unstretched one. The verifier and user key tests start from a fixed key, so they
 * do not run the KDF.
 */
#include "crypto/master_key.h"

#include <gtest/gtest.h>

#include "crypto/aes_hmac.h"
#include "crypto/enc_string.h"
#include "crypto/symmetric.h"
#include "crypto/tests/helpers.h"

namespace tessary::crypto {
namespace {

using testing::counting;
using testing::from_hex;
using testing::test_key;
using testing::to_hex;

const KdfConfig kFast = KdfConfig::from_params(0, 100'000, {}, {}).value();
constexpr std::string_view kPassword = "correct horse battery staple";
// The spaces, newline and capitals are deliberate: the known answers below hold only if the email
// is normalized before it becomes the salt.
constexpr std::string_view kEmail = "  Maria.Souza@Exemplo.COM.BR \n";

MasterKey fixed_master_key() {
  const auto raw = counting(32, 0x40);
  // The pointer and the count of 32 give the span a length fixed at compile time, so the source
  // must hold at least 32 bytes.
  return MasterKey::from_bytes(std::span<const std::uint8_t, 32>(raw.data(), 32));
}

// Values computed independently (Python hashlib/hmac); they pin the derivation
// and the verifier labels, which stored vaults depend on.
TEST(MasterKey, KnownAnswers) {
  auto mk = derive_master_key(kPassword, kEmail, kFast);
  ASSERT_TRUE(mk);
  EXPECT_EQ(to_hex(mk->raw()), "bd0b1aa9c7f090d176e238a7344c624b328eb8c7f66089ae1af016c186f68692");
  EXPECT_EQ(hash_master_password(*mk, kPassword)->view(), "fBms5Lv+pmGcuvqRd2PITSJM6bJgYmdX3EFWHSw/qkV=");
  EXPECT_EQ(*local_unlock_verifier(*mk), "JYPX2CC36AyiVxlaV/HawC0bE/JSCA/n0lEELWGypik=");
  auto stretched = stretch_master_key(*mk);
  ASSERT_TRUE(stretched);
  EXPECT_EQ(to_hex(stretched->enc_key()), "a8517eacacc5867502ce7c6107eb9a8b3af735523216a76d27742d3fea2d38d6");
  EXPECT_EQ(to_hex(stretched->mac_key()), "05887b10016d625479c6e86b547785eba2805a5e4d0ccf4fb96f99ad677a06db");
}

TEST(MasterKey, SaltIsLowerCasedAndTrimmedPasswordIsNot) {
  const auto a = derive_master_key(kPassword, "maria.souza@exemplo.com.br", kFast);
  const auto b = derive_master_key(kPassword, kEmail, kFast);
  const auto c = derive_master_key(std::string(kPassword) + " ", kEmail, kFast);
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(*a == *b);
  EXPECT_FALSE(*a == *c);
  // A no-break space and an ideographic space are trimmed and É becomes é, so trimming and
  // lower-casing must follow Unicode; ASCII-only rules would give another salt and so another key.
  EXPECT_EQ(email_salt("\u00a0ÉLODIE@Exemplo.br\u3000"), "élodie@exemplo.br");
}

TEST(MasterKey, RefusedConfigurations) {
  // from_params accepts this Argon2id configuration, as value() would throw otherwise, so the
  // refusal comes from derive_master_key itself.
  EXPECT_EQ(derive_master_key("x", "a@b", KdfConfig::from_params(1, 3, 64, 4).value()).error(),
            CryptoError::unsupported_kdf("Argon2id"));
  // A PBKDF2 count of 0 cannot reach derive_master_key: KdfConfig refuses it
  // (see the KdfConfig tests).
}

TEST(MasterKey, VerifierMatchesOnlyItsKey) {
  const MasterKey mk = fixed_master_key();
  const std::string verifier = *local_unlock_verifier(mk);
  // 32 bytes in Base64 take 44 characters: 30 bytes give 40, and the last two give three more and
  // one '='.
  EXPECT_EQ(verifier.size(), 44u);
  EXPECT_TRUE(local_unlock_verifier_matches(mk, verifier));
  std::string altered = verifier;
  // Picks a letter that differs whatever the first character was, so the text stays valid Base64
  // and fails only by its value.
  altered[0] = altered[0] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(local_unlock_verifier_matches(mk, altered));
  // The cut removes just the closing '=', so a text that still carries the same 32 bytes is
  // refused too.
  EXPECT_FALSE(local_unlock_verifier_matches(mk, verifier.substr(0, 43)));
  EXPECT_FALSE(local_unlock_verifier_matches(mk, ""));
}

TEST(UserKey, WrapTwiceGivesDifferentTextsThatBothOpen) {
  const MasterKey mk = fixed_master_key();
  const SymmetricKey user = test_key(7);
  auto a = wrap_user_key(user, mk);
  auto b = wrap_user_key(user, mk);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->substr(0, 2), "2.");
  EXPECT_TRUE(*unwrap_user_key(*a, mk) == user);
  EXPECT_TRUE(*unwrap_user_key(*b, mk) == user);
  // Sealed under the stretched key, so the unstretched master key does not open it.
  const auto mk_as_key = SymmetricKey::from_halves(mk.raw(), mk.raw());
  // The error is the MAC one because the MAC is checked with the wrong half before the plaintext
  // is judged.
  EXPECT_EQ(decrypt_to_bytes(*a, mk_as_key).error(), CryptoError::invalid_mac());
}

TEST(UserKey, LegacyType0OpensWithUnstretchedKeyAndNoMac) {
  const MasterKey mk = fixed_master_key();
  const SymmetricKey user = test_key(9);
  AesCbc256 v;
  v.iv = {5};
  // A 64-byte key is a whole number of AES blocks, so padding adds a full block of 16: 64 + 16 =
  // 80. The output must have this size before the call.
  v.data.resize(80);
  ASSERT_TRUE(aes_cbc_encrypt(mk.raw(), v.iv, user.raw(), v.data));
  auto opened = unwrap_user_key(EncString(v).fmt(), mk);
  ASSERT_TRUE(opened) << opened.error().debug();
  EXPECT_TRUE(*opened == user);
}

TEST(UserKey, RefusedWrappedKeys) {
  const MasterKey mk = fixed_master_key();
  // Sealing the odd-sized plaintexts under the right stretched key lets them pass the MAC, so that
  // their length is the reason for refusal. A user key must be exactly 64 bytes: 65 is refused,
  // not cut.
  const SymmetricKey stretched = *stretch_master_key(mk);
  struct Case {
    const char* what;
    std::string text;
    CryptoError error;
  };
  const Case cases[] = {
      {"48-byte plaintext", EncString::encrypt(counting(48), stretched)->fmt(), CryptoError::invalid_key_length(48)},
      {"65-byte plaintext", EncString::encrypt(counting(65), stretched)->fmt(), CryptoError::invalid_key_length(65)},
      {"other master key", *wrap_user_key(test_key(), MasterKey::from_bytes(test_key().enc_key())),
       CryptoError::invalid_mac()},
      {"type 4", "4.AAAA", CryptoError::unsupported_type(4)},
      {"not an EncString", "chave", CryptoError::not_enc_string()},
      {"bad base64", "2.@@|@@|@@", CryptoError::invalid_base64()},
      {"type 3", "3.x", CryptoError::unsupported_type(3)},
  };
  for (const auto& c : cases) {
    auto r = unwrap_user_key(c.text, mk);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what << ": " << r.error().debug();
  }
}

}  // namespace
}  // namespace tessary::crypto
