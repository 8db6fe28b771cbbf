/*
 * Tests how an organization key is opened in its two wrapped forms. A type 2 text is sealed under
 * the user key and holds the key as Base64 text; a type 4 text is RSA-encrypted to a member, whose
 * private key is itself sealed under the user key. The same function opens both and needs the
 * private key only for type 4. The failure tables vary one input at a time and fix which error is
 * reported.
 */
#include "crypto/org_keys.h"

#include <gtest/gtest.h>

#include "crypto/base64.h"
#include "crypto/enc_string.h"
#include "crypto/symmetric.h"
#include "crypto/tests/helpers.h"
#include "crypto/tests/rsa_fixtures.h"

namespace tessary::crypto {
namespace {

using testing::counting;
using testing::member_pair;
using testing::other_pair;
using testing::test_key;

std::string sealed_text(std::string_view plain, const SymmetricKey& key) { return *encrypt_text(plain, key); }

// Seals bytes as they are, for plaintexts that need not be valid text, such as a DER private key.
std::string sealed_bytes(std::span<const std::uint8_t> plain, const SymmetricKey& key) {
  return EncString::encrypt(plain, key)->fmt();
}

TEST(OrgKey, WrapB64RoundTripAndShape) {
  const SymmetricKey user = test_key();
  const SymmetricKey org = *SymmetricKey::generate();
  auto a = wrap_key_b64(org, user);
  auto b = wrap_key_b64(org, user);
  ASSERT_TRUE(a && b);
  // The 64 key bytes become 88 Base64 characters, which padding brings to 96 bytes, or 128
  // characters once sealed. With the prefix, the IV, two bars and the MAC that is 2 + 24 + 1 + 128
  // + 1 + 44 = 200.
  EXPECT_EQ(a->size(), 200u);
  EXPECT_EQ(a->substr(0, 2), "2.");
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(*decrypt_org_key(*a, user, std::nullopt) == org);
  EXPECT_TRUE(*decrypt_org_key(*b, user, std::nullopt) == org);
  EXPECT_EQ(decrypt_org_key(*a, test_key(1), std::nullopt).error(), CryptoError::invalid_mac());
}

TEST(OrgKey, Type2PlaintextRules) {
  const SymmetricKey user = test_key();
  const auto k80 = counting(80, 5);
  auto opened80 = decrypt_org_key(sealed_text(base64_encode(k80), user), user, std::nullopt);
  ASSERT_TRUE(opened80);
  // Longer plaintexts are cut to their first 64 bytes here, unlike a wrapped user key, where a
  // length other than 64 is refused.
  EXPECT_TRUE(opened80->raw().size() == 64 && std::equal(k80.begin(), k80.begin() + 64, opened80->raw().begin()));
  // White space around the Base64 must not matter: the newline is inside the sealed text, so it is
  // seen only after decryption.
  auto with_newline = decrypt_org_key(sealed_text(base64_encode(counting(64)) + "\n", user), user, std::nullopt);
  ASSERT_TRUE(with_newline);
  EXPECT_TRUE(*with_newline == test_key());

  struct Case {
    const char* what;
    std::string wrapped;
    CryptoError error;
  };
  // The sealed entries use the right user key, so they pass the MAC and fail on their content.
  // Empty text is valid Base64 of nothing, hence a length of 0. The byte 0xc3 opens a two-byte
  // UTF-8 sequence that 0x28 cannot continue. Type 0 is refused for its missing MAC before any
  // decryption result counts.
  const Case cases[] = {
      {"63 bytes", sealed_text(base64_encode(counting(63)), user), CryptoError::invalid_key_length(63)},
      {"empty text", sealed_text("", user), CryptoError::invalid_key_length(0)},
      {"not Base64", sealed_text("chave de organização", user), CryptoError::invalid_base64()},
      {"not UTF-8", sealed_bytes(std::vector<std::uint8_t>{0xc3, 0x28}, user), CryptoError::invalid_utf8()},
      {"type 0", "0." + base64_encode(counting(16)) + "|" + base64_encode(counting(16)), CryptoError::missing_mac()},
      {"not an EncString", "organização", CryptoError::not_enc_string()},
      {"type 3", "3.abc", CryptoError::unsupported_type(3)},
  };
  for (const auto& c : cases) {
    auto r = decrypt_org_key(c.wrapped, user, std::nullopt);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what << ": " << r.error().debug();
  }
}

TEST(OrgKey, RawWrappedKeyIsNeverTakenAsAKey) {
  const SymmetricKey user = test_key();
  for (int i = 0; i < 16; ++i) {
    const SymmetricKey inner = *SymmetricKey::generate();
    auto r = decrypt_org_key(*wrap_key_raw(inner, user), user, std::nullopt);
    ASSERT_FALSE(r);
    const auto kind = r.error().kind();
    // Random bytes decide which step refuses them, so three kinds are allowed. Even if all 64
    // happened to be Base64 characters, they would decode to at most 48 bytes, which is too short
    // for a key.
    EXPECT_TRUE(kind == CryptoErrorKind::InvalidUtf8 || kind == CryptoErrorKind::InvalidBase64 ||
                kind == CryptoErrorKind::InvalidKeyLength)
        << r.error().debug();
  }
  // Raw bytes 0..63 are valid ASCII but not Base64.
  EXPECT_EQ(decrypt_org_key(*wrap_key_raw(test_key(), user), user, std::nullopt).error(),
            CryptoError::invalid_base64());
}

TEST(OrgKey, Type4ForAMember) {
  const SymmetricKey user = test_key(3);
  const SymmetricKey org = *SymmetricKey::generate();
  // The buffer from to_vec() is a temporary that lives until the end of this statement, long
  // enough for the span passed to the call.
  const std::string wrapped = *rsa_encrypt_to_enc_string(member_pair().public_key, org.to_vec().span());
  const std::string private_sealed = sealed_bytes(member_pair().private_key.span(), user);
  auto opened = decrypt_org_key(wrapped, user, private_sealed);
  ASSERT_TRUE(opened) << opened.error().debug();
  EXPECT_TRUE(*opened == org);

  const std::string rsa_needed = "chave privada necessária para chave de organização tipo 4";
  struct Case {
    const char* what;
    std::string wrapped;
    // Held by reference, so the keys named in the table must outlive it.
    const SymmetricKey& user;
    std::optional<std::string> private_key;
    CryptoError error;
  };
  const SymmetricKey wrong = test_key(9);
  // A missing private key is reported even when the user key is wrong, so it is checked before
  // anything is opened. In the PKCS#8 case the tag 0x6e is the letter 'n' of "not a key", where a
  // SEQUENCE (0x30) must stand. A ciphertext of 100 bytes, not the 256 of a 2048-bit key, gives
  // the same error as a key of another pair.
  const Case cases[] = {
      {"no private key", wrapped, user, std::nullopt, CryptoError::rsa(rsa_needed)},
      {"no private key, wrong user key", wrapped, wrong, std::nullopt, CryptoError::rsa(rsa_needed)},
      {"private key of another pair", wrapped, user, sealed_bytes(other_pair().private_key.span(), user),
       CryptoError::decryption_failed()},
      {"private key sealed under another key", wrapped, wrong, private_sealed, CryptoError::invalid_mac()},
      {"private key text not an EncString", wrapped, user, std::string("chave"), CryptoError::not_enc_string()},
      {"private key bytes not PKCS#8", wrapped, user, sealed_text("not a key", user),
       CryptoError::rsa("PKCS#8 ASN.1 error: unexpected tag 0x6e (expected 0x30)")},
      {"fewer than 64 opened bytes", *rsa_encrypt_to_enc_string(member_pair().public_key, counting(40)), user,
       private_sealed, CryptoError::invalid_key_length(40)},
      {"ciphertext of wrong length", "4." + base64_encode(counting(100)), user, private_sealed,
       CryptoError::decryption_failed()},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> pk;
    // The view borrows the string of the case, which lives as long as the table; without a key it
    // stays empty.
    if (c.private_key) pk = *c.private_key;
    auto r = decrypt_org_key(c.wrapped, c.user, pk);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what << ": " << r.error().debug();
  }
}

}  // namespace
}  // namespace tessary::crypto
