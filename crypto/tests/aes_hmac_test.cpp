/*
 * Checks HMAC-SHA256, MAC verification and AES-256-CBC against published vectors and against each
 * other. The vectors pin exact output bytes, while round trips over generated data cover each
 * padding length. The refusal tests feed in malformed MACs, keys, IVs and ciphertexts and expect
 * one fixed error from each function, whatever the defect.
 */
#include "crypto/aes_hmac.h"

#include <gtest/gtest.h>

#include "crypto/tests/helpers.h"

namespace tessary::crypto {
namespace {

using testing::bytes_of;
using testing::from_hex;
using testing::to_hex;

TEST(HmacSha256, Rfc4231Vectors) {
  struct Case {
    std::vector<std::uint8_t> key, data;
    const char* mac;
  };
  // The key lengths matter: SHA-256 works on 64-byte blocks, so HMAC pads the keys of 4, 20 and 25
  // bytes with zeros but hashes the 131-byte ones first.
  const Case cases[] = {
      {std::vector<std::uint8_t>(20, 0x0b), bytes_of("Hi There"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {bytes_of("Jefe"), bytes_of("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::vector<std::uint8_t>(20, 0xaa), std::vector<std::uint8_t>(50, 0xdd),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {testing::counting(25, 1), std::vector<std::uint8_t>(50, 0xcd),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {std::vector<std::uint8_t>(131, 0xaa), bytes_of("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::vector<std::uint8_t>(131, 0xaa),
       bytes_of("This is a test using a larger than block-size key and a larger than block-size data. The key needs "
                "to be hashed before being used by the HMAC algorithm."),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const auto& c : cases) {
    auto mac = hmac_sha256(c.key, {c.data});
    ASSERT_TRUE(mac);
    EXPECT_EQ(to_hex(*mac), c.mac);
    // Split input gives the same MAC as the concatenation.
    const auto half = c.data.size() / 2;
    // "Hi There" is passed as two parts of four bytes. Nothing may be mixed in between parts,
    // which is what lets an IV and a ciphertext be authenticated as separate spans without joining
    // them.
    auto split = hmac_sha256(c.key, {std::span(c.data).first(half), std::span(c.data).subspan(half)});
    ASSERT_TRUE(split);
    EXPECT_EQ(*split, *mac);
  }
}

TEST(VerifyMac, AcceptsOnlyTheExact32ByteMac) {
  const auto key = testing::counting(32);
  const auto iv = testing::counting(16, 100);
  const auto data = bytes_of("conteúdo");
  const auto good = *hmac_sha256(key, {iv, data});
  EXPECT_TRUE(verify_mac(key, iv, data, good));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> mac;
  };
  // The last three rows are completed below, since each is a changed copy of the good MAC.
  std::vector<Case> cases = {
      {"empty", {}},
      {"31 bytes", {good.begin(), good.end() - 1}},
      {"33 bytes", {}},
      {"first byte flipped", {good.begin(), good.end()}},
      {"last byte flipped", {good.begin(), good.end()}},
  };
  cases[2].mac.assign(good.begin(), good.end());
  // The first 32 bytes are still correct, so a comparison that ignored the length would accept
  // this row.
  cases[2].mac.push_back(0);
  // A single bit changes at each end, so a comparison that skipped the first or the last byte
  // would be noticed.
  cases[3].mac[0] ^= 1;
  cases[4].mac[31] ^= 0x80;
  for (const auto& c : cases) {
    auto r = verify_mac(key, iv, data, c.mac);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), CryptoError::invalid_mac()) << c.what;
  }
  // The IV is covered by the MAC.
  auto other_iv = iv;
  // In CBC a flipped IV bit flips the same bit of the first plaintext block without disturbing the
  // padding of later blocks, so the MAC has to catch it.
  other_iv[5] ^= 1;
  EXPECT_FALSE(verify_mac(key, other_iv, data, good));
}

// NIST SP 800-38A, F.2.5 (CBC-AES256.Encrypt) and F.2.6 (Decrypt).
const auto kNistKey = from_hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const auto kNistIv = from_hex("000102030405060708090a0b0c0d0e0f");
// Four whole blocks, 64 bytes.
const auto kNistPlain = from_hex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const auto kNistCipher = from_hex(
    "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
    "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");

TEST(AesCbc, NistSp80038aVectorWithPaddingBlock) {
  std::vector<std::uint8_t> out(padded_size(kNistPlain.size()));
  ASSERT_EQ(out.size(), 80u);  // a whole block of padding after 64 bytes
  ASSERT_TRUE(aes_cbc_encrypt(kNistKey, kNistIv, kNistPlain, out));
  // The published vector has no padding. A CBC block depends only on the blocks before it, so the
  // added fifth block leaves the first 64 bytes unchanged.
  EXPECT_EQ(to_hex(std::span(out).first(64)), to_hex(kNistCipher));
  auto plain = aes_cbc_decrypt(kNistKey, kNistIv, out);
  ASSERT_TRUE(plain);
  EXPECT_EQ(to_hex(plain->span()), to_hex(kNistPlain));
}

TEST(AesCbc, RefusesBadCiphertextShapesAndPadding) {
  // The NIST ciphertext alone ends in a block whose last byte is 0x10 but
  // whose other bytes are not: not PKCS#7.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> key, iv, cipher;
  };
  // Apart from the padding row, each case breaks a length rule: ciphertext must be a non-empty
  // multiple of 16 bytes, the key 32 bytes and the IV 16. A short key or IV must be refused before
  // the cipher reads past its end.
  const Case cases[] = {
      {"bad padding", kNistKey, kNistIv, kNistCipher},
      {"empty", kNistKey, kNistIv, {}},
      {"20 bytes", kNistKey, kNistIv, {kNistCipher.begin(), kNistCipher.begin() + 20}},
      {"short key", {kNistKey.begin(), kNistKey.begin() + 16}, kNistIv, kNistCipher},
      {"short iv", kNistKey, {kNistIv.begin(), kNistIv.begin() + 8}, kNistCipher},
  };
  for (const auto& c : cases) {
    auto r = aes_cbc_decrypt(c.key, c.iv, c.cipher);
    ASSERT_FALSE(r) << c.what;
    // All defects share one error, so the result does not tell bad padding from a bad length.
    EXPECT_EQ(r.error(), CryptoError::decryption_failed()) << c.what;
  }
}

TEST(AesCbc, PaddingOfEveryLengthRoundTrips) {
  const auto key = testing::counting(32, 7);
  const auto iv = testing::counting(16, 9);
  // Covers the empty input and every remainder modulo 16. With n = 15 one padding byte gives 16 in
  // all; with n = 16 a whole block is added, giving 32.
  for (std::size_t n = 0; n <= 48; ++n) {
    const auto plain = testing::counting(n, 3);
    std::vector<std::uint8_t> out(padded_size(n));
    ASSERT_TRUE(aes_cbc_encrypt(key, iv, plain, out));
    auto back = aes_cbc_decrypt(key, iv, out);
    ASSERT_TRUE(back) << n;
    // Copied into a plain vector because SecureBuffer is a different type and has no comparison
    // with one.
    EXPECT_EQ(std::vector<std::uint8_t>(back->begin(), back->end()), plain);
  }
}

}  // namespace
}  // namespace tessary::crypto
