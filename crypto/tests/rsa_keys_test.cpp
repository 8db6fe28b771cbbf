/*
 * Exercises RSA key parsing, OAEP encryption and decryption, key fingerprints and the recognition
 * of a sealed text with zero IV and MAC. Public keys enter as Base64 text and are checked as SPKI
 * before they are used to encrypt or to make a fingerprint; private keys enter as PKCS#8 DER. Real
 * keys come from the shared fixtures, and refused ones are built or altered byte by byte so that
 * one rule is broken at a time. Error texts are compared exactly where they are fixed, and by
 * prefix where the detail may vary.
 */
#include "crypto/rsa_keys.h"

#include <openssl/err.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

#include "crypto/base64.h"
#include "crypto/enc_string.h"
#include "crypto/tests/helpers.h"
#include "crypto/tests/rsa_fixtures.h"

namespace tessary::crypto {
namespace {

using namespace testing;  // NOLINT: test fixtures

const std::vector<std::uint8_t> kE65537 = {0x01, 0x00, 0x01};

std::string rsa_text(const std::expected<std::vector<std::uint8_t>, CryptoError>& r) {
  // An error of another kind yields its debug text, so it cannot pass for an expected RSA message
  // and the failure still shows what came back.
  return r ? "ok" : r.error().kind() == CryptoErrorKind::Rsa ? r.error().detail() : r.error().debug();
}

TEST(RsaKeyPair, ShapeOfAGeneratedPair) {
  const RsaKeyPair& pair = member_pair();
  // 294 bytes divide evenly by 3, so Base64 gives 98 x 4 = 392 characters without padding.
  EXPECT_EQ(pair.public_key.size(), 392u);
  auto der = public_key_der_from_b64(pair.public_key);
  ASSERT_TRUE(der) << der.error().debug();
  EXPECT_EQ(der->size(), 294u);
  EXPECT_EQ(*base64_decode(pair.public_key), *der);
  // The public half rebuilt from the private key must match byte for byte, which ties both halves
  // of the pair to one encoding.
  auto from_private = public_key_der_from_private_der(pair.private_key.span());
  ASSERT_TRUE(from_private) << from_private.error().debug();
  EXPECT_EQ(*from_private, *der);
  // The private key is a two-prime 2048-bit RSA key with exponent 65537.
  const unsigned char* p = pair.private_key.data();
  detail::Pkey key(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(pair.private_key.size())));
  ASSERT_TRUE(key);
  EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 2048);
  // It must start as null: OpenSSL then allocates the number, and the caller frees it.
  BIGNUM* e = nullptr;
  ASSERT_EQ(EVP_PKEY_get_bn_param(key.get(), "e", &e), 1);
  EXPECT_EQ(BN_get_word(e), 65537u);
  BN_free(e);
  EXPECT_NE(member_pair().public_key, other_pair().public_key);
}

TEST(RsaPublicKey, AcceptsSurroundingWhiteSpace) {
  const std::string& pub = member_pair().public_key;
  const auto expected = *public_key_der_from_b64(pub);
  // The three functions that take a public key as text must trim alike, including the no-break
  // space, or a key accepted by one would be refused by another.
  for (const std::string& text : {pub + "\n", "  " + pub + " \r\n", "\u00a0" + pub}) {
    auto der = public_key_der_from_b64(text);
    ASSERT_TRUE(der);
    EXPECT_EQ(*der, expected);
    EXPECT_TRUE(rsa_encrypt_to_enc_string(text, counting(64)));
    EXPECT_TRUE(fingerprint_from_public_key_b64(text, "u"));
  }
}

TEST(RsaPublicKey, RefusedKeysAndTheirTexts) {
  const auto real = *public_key_der_from_b64(member_pair().public_key);
  const auto ec = spki_of(openssl_ec_p256().get());
  const auto small = spki_of(openssl_rsa(1024).get());
  auto with_trailing = real;
  // An extra zero byte after a complete key leaves the key itself readable, so only a check for
  // leftover input can refuse it.
  with_trailing.push_back(0);
  const auto n2048 = odd_modulus(2048);
  auto even = n2048;
  // Clearing the lowest bit turns the last byte from 0xC3 to 0xC2 and keeps the length, so
  // evenness is the one difference.
  even.back() &= 0xFE;
  // Big-endian 02 00 00 00 01 is 2 x 2^32 + 1 = 2^33 + 1, an odd value, so it is refused for its
  // size.
  const std::vector<std::uint8_t> e_2_33_plus_1 = {0x02, 0x00, 0x00, 0x00, 0x01};
  struct Case {
    const char* what;
    std::vector<std::uint8_t> der;
    std::string text;
  };
  const std::string malformed = "SPKI cryptographic key data malformed";
  // Absent parameters have their own message, while wrong ones count as malformed. The negative
  // modulus is built with tlv because der_uint would put a zero byte before 0x80 and make it
  // positive. In the "not DER" case the header promises 5 content bytes and one follows.
  const Case cases[] = {
      {"elliptic-curve key", ec, "unknown/unsupported algorithm OID: 1.2.840.10045.2.1"},
      {"1024-bit RSA key", small, malformed},
      {"8192-bit modulus", spki(cat({kRsaOid, kNull}), rsa_public_key(odd_modulus(8192), kE65537)), malformed},
      {"parameters missing", spki(kRsaOid, rsa_public_key(n2048, kE65537)), "AlgorithmIdentifier parameters missing"},
      {"parameters not NULL", spki(cat({kRsaOid, tlv(0x04, {})}), rsa_public_key(n2048, kE65537)), malformed},
      {"NULL with content", spki(cat({kRsaOid, tlv(0x05, {0})}), rsa_public_key(n2048, kE65537)), malformed},
      {"even modulus", spki(cat({kRsaOid, kNull}), rsa_public_key(even, kE65537)), malformed},
      {"exponent 1", spki(cat({kRsaOid, kNull}), rsa_public_key(n2048, {0x01})), malformed},
      {"even exponent", spki(cat({kRsaOid, kNull}), rsa_public_key(n2048, {0x01, 0x00, 0x00})), malformed},
      {"exponent 2^33+1", spki(cat({kRsaOid, kNull}), rsa_public_key(n2048, e_2_33_plus_1)), malformed},
      {"key data not DER", spki(cat({kRsaOid, kNull}), {0x30, 0x05, 0x01}), malformed},
      {"negative modulus", spki(cat({kRsaOid, kNull}), tlv(0x30, cat({tlv(0x02, {0x80, 0x01}), der_uint(kE65537)}))),
       malformed},
  };
  for (const auto& c : cases) {
    const std::string text = base64_encode(c.der);
    EXPECT_EQ(rsa_text(public_key_der_from_b64(text)), c.text) << c.what;
    // Encryption and fingerprinting must refuse the same keys with the same text as the plain
    // parser, so no caller can use a key that parsing would reject.
    auto wrapped = rsa_encrypt_to_enc_string(text, counting(64));
    ASSERT_FALSE(wrapped) << c.what;
    EXPECT_EQ(wrapped.error(), CryptoError::rsa(c.text)) << c.what;
    auto fp = fingerprint_from_public_key_b64(text, "u");
    ASSERT_FALSE(fp) << c.what;
    EXPECT_EQ(fp.error(), CryptoError::rsa(c.text)) << c.what;
  }
  // Structural faults: "ASN.1 error: " and the reader's description.
  const std::vector<std::uint8_t> structural[] = {
      with_trailing, bytes_of("hello"), {}, {0x30, 0x80, 0x00, 0x00}, {0x30, 0x82, 0x00, 0x05, 1, 2, 3, 4, 5},
  };
  // Besides trailing data, plain text and empty input, the list has an indefinite length (0x80),
  // which DER forbids, and a length of 5 written in the two-byte form where one byte is enough.
  for (const auto& der : structural) {
    auto r = public_key_der_from_b64(base64_encode(der));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), CryptoErrorKind::Rsa);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(r.error().detail().rfind("ASN.1 error: ", 0), 0u) << r.error().detail();
  }
  EXPECT_EQ(rsa_text(public_key_der_from_b64(base64_encode(with_trailing))), "ASN.1 error: trailing data");
  // Text that is not Base64 has its own error kind and never reaches the DER reader.
  EXPECT_EQ(public_key_der_from_b64("não é base64").error(), CryptoError::invalid_base64());
  EXPECT_EQ(rsa_encrypt_to_enc_string("@@", counting(4)).error(), CryptoError::invalid_base64());
}

TEST(RsaPublicKey, LargestAcceptedShapes) {
  // 4096 bits and an exponent just below 2^33 pass the checks.
  const std::vector<std::uint8_t> e_big = {0x01, 0xff, 0xff, 0xff, 0xff};
  // Only the shape is checked here, so a made-up modulus will do. Together with the refused
  // 8192-bit case this places the size limit at 4096 bits or between the two.
  EXPECT_TRUE(
      public_key_der_from_b64(base64_encode(spki(cat({kRsaOid, kNull}), rsa_public_key(odd_modulus(4096), kE65537)))));
  // The exponent 01 ff ff ff ff is 2^33 - 1, the odd neighbour below the refused 2^33 + 1.
  EXPECT_TRUE(
      public_key_der_from_b64(base64_encode(spki(cat({kRsaOid, kNull}), rsa_public_key(odd_modulus(2048), e_big)))));
  // The builder makes the same bytes OpenSSL makes for a real key.
  const auto real = *public_key_der_from_b64(member_pair().public_key);
  EXPECT_EQ(real.size(), 294u);
}

TEST(RsaOaep, MessageLimitsAndTextShape) {
  const std::string& pub = member_pair().public_key;
  // OAEP with SHA-1 uses two 20-byte hashes and 2 more bytes of the 256-byte block, which leaves
  // 256 - 40 - 2 = 214 for the message.
  auto at_limit = rsa_encrypt_to_enc_string(pub, counting(214));
  ASSERT_TRUE(at_limit);
  // The ciphertext is as long as the modulus whatever the message: 256 bytes take 344 Base64
  // characters, plus 2 for the "4." prefix.
  EXPECT_EQ(at_limit->size(), 346u);
  EXPECT_EQ(at_limit->substr(0, 2), "4.");
  EXPECT_EQ(rsa_encrypt_to_enc_string(pub, counting(215)).error(), CryptoError::rsa("message too long"));
  EXPECT_TRUE(rsa_encrypt_to_enc_string(pub, {}));
  auto a = rsa_encrypt_to_enc_string(pub, counting(64));
  auto b = rsa_encrypt_to_enc_string(pub, counting(64));
  ASSERT_TRUE(a && b);
  // OAEP mixes in a random seed, so equal messages give different texts.
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->size(), 346u);
}

// Decrypts with OpenSSL configured independently, to pin the OAEP hash
// choices (SHA-1 for both OAEP and MGF1, empty label).
std::optional<std::vector<std::uint8_t>> openssl_oaep_decrypt(const SecureBuffer& private_der,
                                                              const std::vector<std::uint8_t>& c, const EVP_MD* md) {
  const unsigned char* p = private_der.data();
  detail::Pkey key(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(private_der.size())));
  detail::PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  std::vector<std::uint8_t> out(256);
  // On entry this is the room in the buffer; the decrypt call replaces it with the message length,
  // to which the buffer is then cut.
  std::size_t len = out.size();
  // The order matters: the context must be set up for decryption before it takes options, and OAEP
  // padding must be chosen before the two hashes that belong to it.
  if (EVP_PKEY_decrypt_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), md) != 1 || EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), md) != 1 ||
      EVP_PKEY_decrypt(ctx.get(), out.data(), &len, c.data(), c.size()) != 1) {
    // OpenSSL keeps errors in a queue for each thread, so an expected failure is cleared here and
    // does not show up in a later call.
    ERR_clear_error();
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

TEST(RsaOaep, UsesSha1OaepAndDecryptsBack) {
  const auto msg = counting(64, 3);
  const std::string text = *rsa_encrypt_to_enc_string(member_pair().public_key, msg);
  // The parsed value is a temporary, so the bytes are copied out within this statement.
  const auto ciphertext = EncString::parse(text)->as_type4()->data;
  ASSERT_EQ(ciphertext.size(), 256u);
  EXPECT_EQ(openssl_oaep_decrypt(member_pair().private_key, ciphertext, EVP_sha1()), msg);
  // The same ciphertext must fail under SHA-256. Without this, the test would not show that the
  // choice of hash has any effect.
  EXPECT_EQ(openssl_oaep_decrypt(member_pair().private_key, ciphertext, EVP_sha256()), std::nullopt);

  auto back = rsa_decrypt(member_pair().private_key.span(), ciphertext);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->equals(msg));
  struct Case {
    const char* what;
    const SecureBuffer& key;
    std::vector<std::uint8_t> c;
  };
  auto flipped = ciphertext;
  flipped[100] ^= 1;
  // Different causes must all end in one error, so the result does not tell which step failed. The
  // 257-byte case adds a leading zero, which keeps the number the same, yet the length must equal
  // that of the modulus. 256 bytes of 0xff are the largest number of that length and so not below
  // the modulus.
  const Case cases[] = {
      {"other private key", other_pair().private_key, ciphertext},
      {"ciphertext altered", member_pair().private_key, flipped},
      {"255 bytes", member_pair().private_key, {ciphertext.begin() + 1, ciphertext.end()}},
      {"257 bytes", member_pair().private_key, cat({{0}, ciphertext})},
      {"not below modulus", member_pair().private_key, std::vector<std::uint8_t>(256, 0xff)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rsa_decrypt(c.key.span(), c.c).error(), CryptoError::decryption_failed()) << c.what;
  }
}

TEST(RsaPrivateKey, RefusedPrivateKeysAndTheirTexts) {
  const auto& good = member_pair().private_key;
  std::vector<std::uint8_t> invalid_numbers(good.begin(), good.end());
  invalid_numbers.back() ^= 0x01;  // inside the CRT coefficient
  // Inner key: 30 82 xx xx | 02 01 00 | n (02 82 01 01 00 + 256) | e (5) | d ...
  std::vector<std::uint8_t> altered_n(good.begin(), good.end()), altered_d(good.begin(), good.end());
  // 26 reaches the inner key, 4 its header, 3 the version and 5 the header and zero byte of n, so
  // this changes byte 100 of the modulus.
  altered_n[26 + 4 + 3 + 5 + 100] ^= 0x10;
  // n takes 261 bytes with its header and e takes 5, so the sum lands 10 bytes into the encoding
  // of d, past its own 4-byte header.
  altered_d[26 + 4 + 3 + 261 + 5 + 10] ^= 0x10;
  // The inner PKCS#1 key sits after 30 82 xx xx | 02 01 00 | 30 0d ... 05 00 | 04 82 xx xx.
  ASSERT_EQ(good[22], 0x04);
  const std::vector<std::uint8_t> inner(good.begin() + 26, good.end());
  std::vector<std::uint8_t> bad_params(good.begin(), good.end());
  ASSERT_EQ(bad_params[20], 0x05);
  bad_params[20] = 0x04;  // empty OCTET STRING in place of NULL
  auto pkcs8 = [&](std::vector<std::uint8_t> alg) {
    return tlv(0x30, cat({tlv(0x02, {0}), tlv(0x30, alg), tlv(0x04, inner)}));
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> der;
    std::string text;  // exact, or a prefix ending in ": "
  };
  // The texts separate three layers: DER structure, the algorithm identifier, and numbers that do
  // not fit together. A bare PKCS#1 key fails in the first, since an INTEGER follows the version
  // where a SEQUENCE must stand. The altered numbers are still well-formed DER, so only a
  // consistency check between the key's values can refuse them.
  const Case cases[] = {
      {"not DER", bytes_of("chave privada"), "PKCS#8 ASN.1 error: "},
      {"empty", {}, "PKCS#8 ASN.1 error: "},
      {"PKCS#1 instead of PKCS#8", inner, "PKCS#8 ASN.1 error: "},
      {"inner key not DER", tlv(0x30, cat({tlv(0x02, {0}), tlv(0x30, cat({kRsaOid, kNull})), tlv(0x04, {1, 2})})),
       "PKCS#8 ASN.1 error: "},
      {"elliptic-curve key", pkcs8_of(openssl_ec_p256().get()),
       "public key error: unknown/unsupported algorithm OID: 1.2.840.10045.2.1"},
      {"parameters missing", pkcs8(kRsaOid), "public key error: AlgorithmIdentifier parameters missing"},
      {"parameters not NULL", bad_params, "public key error: SPKI cryptographic key data malformed"},
      {"three primes", pkcs8_of(openssl_rsa(2048, 3).get()), "PKCS#8 cryptographic key data malformed"},
      {"CRT coefficient altered", invalid_numbers, "PKCS#8 cryptographic key data malformed"},
      {"modulus altered", altered_n, "PKCS#8 cryptographic key data malformed"},
      {"private exponent altered", altered_d, "PKCS#8 cryptographic key data malformed"},
  };
  EXPECT_TRUE(public_key_der_from_private_der(pkcs8(cat({kRsaOid, kNull}))));  // the builder itself is sound
  for (const auto& c : cases) {
    auto r = public_key_der_from_private_der(c.der);
    ASSERT_FALSE(r) << c.what;
    ASSERT_EQ(r.error().kind(), CryptoErrorKind::Rsa) << c.what;
    if (c.text.ends_with(": ")) {
      EXPECT_EQ(r.error().detail().rfind(c.text, 0), 0u) << c.what << ": " << r.error().detail();
      // The prefix alone is not enough: a description of the problem must follow it.
      EXPECT_GT(r.error().detail().size(), c.text.size()) << c.what;
    } else {
      EXPECT_EQ(r.error().detail(), c.text) << c.what;
    }
    // A bad key is reported as such by decryption too, with the same error, and is not folded into
    // the general decryption failure.
    EXPECT_EQ(rsa_decrypt(c.der, std::vector<std::uint8_t>(256, 1)).error(), r.error()) << c.what;
  }
}

TEST(Fingerprint, KnownAnswerAndShape) {
  // A SEQUENCE holding the INTEGER 5, not an RSA key: the fingerprint is taken over the bytes as
  // given, so a tiny input can serve as a known answer.
  const std::vector<std::uint8_t> der = {0x30, 0x03, 0x02, 0x01, 0x05};
  auto fp = key_fingerprint(der, "  User-ID-ÁB ");
  ASSERT_TRUE(fp);
  EXPECT_EQ(*fp, "8c70 31b4 441b 1492 7931 cfff 1de5 f4ef d340 70b5 8afa a0a5 78bd 3e0d d865 75fb");
  // The user id is trimmed and lower-cased by Unicode rules first, so Á and á give one
  // fingerprint.
  EXPECT_EQ(*key_fingerprint(der, "user-id-áb"), *fp);

  const auto real = *public_key_der_from_b64(member_pair().public_key);
  const std::string phrase = *key_fingerprint(real, "3f2a");
  // 32 bytes make 64 hex digits in 16 groups of four, with 15 spaces between them: 64 + 15 = 79.
  ASSERT_EQ(phrase.size(), 79u);
  for (std::size_t i = 0; i < phrase.size(); ++i) {
    // The spaces fall at indexes 4, 9, 14 and so on up to 74.
    if ((i + 1) % 5 == 0) {
      EXPECT_EQ(phrase[i], ' ') << i;
    } else {
      EXPECT_TRUE((phrase[i] >= '0' && phrase[i] <= '9') || (phrase[i] >= 'a' && phrase[i] <= 'f')) << i;
    }
  }
  EXPECT_EQ(*fingerprint_from_public_key_b64(member_pair().public_key, "3f2a"), phrase);
  // The user id is part of the input, so the same key gives another phrase for another user.
  EXPECT_NE(*key_fingerprint(real, "3f2b"), phrase);
}

TEST(Fingerprint, EmptyUserIdAndOrderOfChecks) {
  const std::string msg = "id do usuário obrigatório na impressão digital";
  // An id of spaces only is empty after trimming, so it gets the same error as an empty one.
  EXPECT_EQ(key_fingerprint(std::vector<std::uint8_t>{1}, "   ").error(), CryptoError::rsa(msg));
  EXPECT_EQ(key_fingerprint(std::vector<std::uint8_t>{1}, "").error(), CryptoError::rsa(msg));
  EXPECT_EQ(fingerprint_from_public_key_b64(member_pair().public_key, " \n").error(), CryptoError::rsa(msg));
  // The key is checked before the user id.
  EXPECT_EQ(fingerprint_from_public_key_b64("!!", "").error(), CryptoError::invalid_base64());
  // "x" is valid Base64 once encoded but not DER, so the key error must win over the empty user id
  // at this stage as well.
  EXPECT_EQ(fingerprint_from_public_key_b64(base64_encode(bytes_of("x")), "").error().detail().rfind("ASN.1", 0), 0u);
}

TEST(Fingerprint, NormalizeTypedPhrase) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},          {"8c70 31b4", "8c7031b4"}, {"8C70-31B4:AAFF", "8c7031b4aaff"}, {"  8c70\n31b4\t", "8c7031b4"},
      {"g8ç7z0", "870"},
  };
  // Keeps hex digits, lower-cased, and drops everything else: "g8ç7z0" becomes "870", with ç
  // removed whole and not read as the digit c.
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_fingerprint_text(in), out) << in;
  const std::string phrase = *key_fingerprint(std::vector<std::uint8_t>{1, 2}, "u");
  std::string shouted;
  // Imitates a phrase typed in capitals with hyphens. The cast to char is needed because toupper
  // returns an int, which would change the type of the conditional.
  for (char c : phrase) shouted += c == ' ' ? '-' : static_cast<char>(std::toupper(c));
  EXPECT_EQ(normalize_fingerprint_text(phrase).size(), 64u);
  EXPECT_EQ(normalize_fingerprint_text(shouted), normalize_fingerprint_text(phrase));
}

TEST(LegacyPlainPrivateKey, Recognition) {
  const std::string zero_iv = base64_encode(std::vector<std::uint8_t>(16, 0));
  const std::string zero_mac = base64_encode(std::vector<std::uint8_t>(32, 0));
  const std::string data = base64_encode(bytes_of("qualquer coisa"));
  std::vector<std::uint8_t> mac(32, 0);
  // Only the last byte differs from zero, so a check that stops before the end of the MAC would be
  // caught.
  mac[31] = 1;
  // Both the IV and the MAC must be all zero; either one alone is not enough. Surrounding white
  // space is ignored, and the data may be anything, a private key or not. Type 0 has no MAC to
  // compare, so a zero IV there does not count.
  const std::pair<std::string, bool> cases[] = {
      {"2." + zero_iv + "|" + data + "|" + zero_mac, true},
      {" 2." + zero_iv + "|" + base64_encode(member_pair().private_key.span()) + "|" + zero_mac + "\n", true},
      {"2." + zero_iv + "|" + data + "|" + base64_encode(mac), false},
      {"2." + base64_encode(counting(16, 1)) + "|" + data + "|" + zero_mac, false},
      {"0." + zero_iv + "|" + base64_encode(counting(16)), false},
      {"4." + data, false},
      {"texto simples", false},
      {"", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(is_zero_iv_mac_enc_string(text), expected) << text;
}

}  // namespace
}  // namespace tessary::crypto
