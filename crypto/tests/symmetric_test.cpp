/*
 * Exercises symmetric keys and the two sealed forms built on them: the "2." text and the binary
 * buffer. Values are sealed with fixed keys from test_key, then opened intact, altered, or under
 * another key, and the exact error is compared. The errors show the order of the checks: a wrong
 * MAC is reported before alignment or padding is judged, so the helpers below forge correct MACs
 * to reach the later steps. FailingRandom stands in for the random source to show that its failure
 * reaches the caller.
 */
#include "crypto/symmetric.h"

#include <set>

#include <gtest/gtest.h>

#include "crypto/aes_hmac.h"
#include "crypto/base64.h"
#include "crypto/tests/helpers.h"

namespace tessary::crypto {
namespace {

using testing::bytes_of;
using testing::counting;
using testing::test_key;

// A type-2 text over arbitrary "ciphertext" bytes whose MAC is correct for
// `key`, so what follows the MAC check can be reached.
std::string type2_with_valid_mac(const SymmetricKey& key, const std::vector<std::uint8_t>& data) {
  AesCbc256HmacSha256 v;
  v.iv = {9, 9, 9};
  v.data = data;
  // The MAC covers the IV and then the data, in that order, under the MAC half of the key. Another
  // order would stop the tests at the MAC check.
  v.mac = *hmac_sha256(key.mac_key(), {v.iv, v.data});
  return EncString(v).fmt();
}

// A correctly sealed type-0 (no MAC) text of `plain`.
std::string type0_of(const SymmetricKey& key, std::string_view plain) {
  AesCbc256 v;
  v.iv = {1, 2, 3};
  // The output must already have its padded size when encryption runs: the 6 bytes of "legado"
  // take one block of 16.
  v.data.resize(padded_size(plain.size()));
  EXPECT_TRUE(aes_cbc_encrypt(key.enc_key(), v.iv, bytes_of(plain), v.data));
  return EncString(v).fmt();
}

TEST(SymmetricKey, ShapesAndHalves) {
  // One byte below and one above the accepted 64, with the offending length carried in the error.
  EXPECT_EQ(SymmetricKey::from_bytes(counting(63)).error(), CryptoError::invalid_key_length(63));
  EXPECT_EQ(SymmetricKey::from_bytes(counting(65)).error(), CryptoError::invalid_key_length(65));
  const SymmetricKey key = test_key();
  EXPECT_EQ(key.enc_key()[0], 0);
  // test_key() counts up from 0, so the second half starts at byte 32, whose value is also 32.
  // Swapped halves would show here.
  EXPECT_EQ(key.mac_key()[0], 32);
  EXPECT_EQ(key.to_vec().size(), 64u);
  auto a = SymmetricKey::generate();
  auto b = SymmetricKey::generate();
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(*a == *b);
  EXPECT_TRUE(*a == a->clone());
  // Cloned before the move, since *a no longer holds the key afterwards.
  const SymmetricKey copy = a->clone();
  SymmetricKey moved = std::move(*a);
  EXPECT_TRUE(moved == copy);
  // The moved-from key is wiped, not left holding the bytes.
  EXPECT_TRUE(*a == *SymmetricKey::from_bytes(std::vector<std::uint8_t>(64, 0)));  // NOLINT(bugprone-use-after-move)
  testing::FailingRandom failing;
  EXPECT_EQ(SymmetricKey::generate(failing).error().kind(), CryptoErrorKind::Internal);
}

TEST(Seal, EmptyTextGivesOneBlockAnd96Characters) {
  auto text = encrypt_text("", test_key());
  ASSERT_TRUE(text);
  // 2 for "2.", 24 for the 16-byte IV, 24 for one 16-byte block, 44 for the 32-byte MAC and 2 bars
  // make 96.
  EXPECT_EQ(text->size(), 96u);
  EXPECT_EQ(text->substr(0, 2), "2.");
  auto parsed = EncString::parse(*text);
  ASSERT_TRUE(parsed);
  // Even an empty text is padded, so the ciphertext is a full block and not empty.
  EXPECT_EQ(parsed->as_type2()->data.size(), 16u);
  EXPECT_EQ(decrypt_to_text(*text, test_key())->view(), "");
}

TEST(Seal, RoundTripsAndFreshIvEachTime) {
  const SymmetricKey key = test_key();
  const std::string_view plain = "senha: çãé \U0001F511";
  std::set<std::string> ivs, texts;
  for (int i = 0; i < 4; ++i) {
    auto text = encrypt_text(plain, key);
    ASSERT_TRUE(text);
    texts.insert(*text);
    // The IV's 16 bytes become 24 Base64 characters right after "2.". Sets drop duplicates, so a
    // size of 4 at the end means no IV came back twice.
    ivs.insert(text->substr(2, 24));
    EXPECT_EQ(decrypt_to_text(*text, key)->view(), plain);
  }
  EXPECT_EQ(ivs.size(), 4u);
  EXPECT_EQ(texts.size(), 4u);
}

TEST(Seal, WrapKeyRawOpensToTheRawBytes) {
  // The inner key differs from the wrapping key, so getting the wrong one back could not pass.
  const SymmetricKey inner = test_key(100);
  auto wrapped = wrap_key_raw(inner, test_key());
  ASSERT_TRUE(wrapped);
  auto raw = decrypt_to_bytes(*wrapped, test_key());
  ASSERT_TRUE(raw);
  EXPECT_TRUE(raw->equals(inner.raw()));
}

TEST(Seal, RandomFailureIsReportedNotIgnored) {
  testing::FailingRandom failing;
  EXPECT_EQ(encrypt_text("x", test_key(), failing).error().kind(), CryptoErrorKind::Internal);
  EXPECT_EQ(wrap_key_raw(test_key(1), test_key(), failing).error().kind(), CryptoErrorKind::Internal);
  EXPECT_EQ(encrypt_to_buffer(counting(10), test_key(), failing).error().kind(), CryptoErrorKind::Internal);
  // One draw for each of the three operations: a failed draw is not retried.
  EXPECT_EQ(failing.calls, 3);
}

TEST(Open, TamperedValuesFailWithInvalidMac) {
  const SymmetricKey key = test_key();
  const auto sealed = *EncString::parse(*encrypt_text("conteúdo secreto de teste", key));
  using Tamper = void (*)(AesCbc256HmacSha256&);
  // The text is 26 bytes of UTF-8, sealed as two blocks. Dropping or adding 16 bytes leaves the
  // data block aligned, so those cases must be caught by the MAC and not by a length check.
  const std::pair<const char*, Tamper> cases[] = {
      {"iv bit", [](AesCbc256HmacSha256& v) { v.iv[0] ^= 1; }},
      {"first data byte", [](AesCbc256HmacSha256& v) { v.data[0] ^= 0x80; }},
      {"last data byte", [](AesCbc256HmacSha256& v) { v.data.back() ^= 1; }},
      {"data block dropped", [](AesCbc256HmacSha256& v) { v.data.resize(v.data.size() - 16); }},
      {"data block added", [](AesCbc256HmacSha256& v) { v.data.insert(v.data.end(), 16, 0); }},
      {"mac first byte", [](AesCbc256HmacSha256& v) { v.mac[0] ^= 1; }},
      {"mac last byte", [](AesCbc256HmacSha256& v) { v.mac[31] ^= 1; }},
      {"mac zeroed", [](AesCbc256HmacSha256& v) { v.mac.fill(0); }},
  };
  for (const auto& [what, tamper] : cases) {
    auto v = *sealed.as_type2();
    tamper(v);
    // Formatting the altered value again gives a well-formed text, so parsing succeeds and the MAC
    // check is what refuses it.
    const std::string text = EncString(v).fmt();
    EXPECT_EQ(decrypt_to_text(text, key).error(), CryptoError::invalid_mac()) << what;
    EXPECT_EQ(decrypt_to_bytes(text, key).error(), CryptoError::invalid_mac()) << what;
  }
  // Another key: InvalidMac, never DecryptionFailed.
  EXPECT_EQ(decrypt_to_text(sealed.fmt(), test_key(1)).error(), CryptoError::invalid_mac());
}

TEST(Open, AfterValidMacBadCiphertextFailsDecryption) {
  const SymmetricKey key = test_key();
  // 20 bytes: not block aligned; 16 bytes of garbage: bad padding.
  EXPECT_EQ(decrypt_to_text(type2_with_valid_mac(key, counting(20)), key).error(), CryptoError::decryption_failed());
  EXPECT_EQ(decrypt_to_bytes(type2_with_valid_mac(key, counting(16)), key).error(), CryptoError::decryption_failed());
}

TEST(Open, FourOperationsByInput) {
  const SymmetricKey key = test_key();
  const std::string type2 = *encrypt_text("olá", key);
  // The byte 0xff never occurs in UTF-8, so this opens as bytes but must fail in the operations
  // that return text.
  const std::string not_utf8 = EncString::encrypt(std::vector<std::uint8_t>{0xff, 0xfe, 'a'}, key)->fmt();
  const std::string type0 = type0_of(key, "legado");
  const std::string type4 = "4." + base64_encode(counting(256));
  const std::string bad_b64 = "2.!!|x|y";
  const std::string dotted = "Nome.com|barra";  // a plain name that stops at Base64
  const CryptoError not_enc = CryptoError::not_enc_string();

  using R = std::expected<std::string, CryptoError>;
  // One input with the result expected from each of the four ways of opening it, value or error.
  struct Case {
    std::string input;
    R to_text, or_plain, lenient;
    std::expected<std::vector<std::uint8_t>, CryptoError> bytes;
  };
  auto err = [](CryptoError e) { return std::unexpected(e); };
  // The columns differ mainly on input that does not parse: decrypt_or_plain hands it back
  // unchanged, decrypt_to_text reports not_enc_string, and the other two give the more specific
  // error. A type-0 text opens only leniently: the first two report invalid_mac and
  // decrypt_to_bytes reports missing_mac. An empty input is a valid empty text for the first two
  // operations alone.
  const Case cases[] = {
      {"", "", "", err(not_enc), err(not_enc)},
      {"   ", err(not_enc), "   ", err(not_enc), err(not_enc)},
      {"palavra", err(not_enc), "palavra", err(not_enc), err(not_enc)},
      {dotted, err(not_enc), dotted, err(CryptoError::invalid_base64()), err(CryptoError::invalid_base64())},
      {bad_b64, err(not_enc), bad_b64, err(CryptoError::invalid_base64()), err(CryptoError::invalid_base64())},
      {"3.a|b|c", err(not_enc), "3.a|b|c", err(CryptoError::unsupported_type(3)),
       err(CryptoError::unsupported_type(3))},
      {type0, err(CryptoError::invalid_mac()), err(CryptoError::invalid_mac()), "legado",
       err(CryptoError::missing_mac())},
      {type4, err(CryptoError::unsupported_type(4)), err(CryptoError::unsupported_type(4)),
       err(CryptoError::unsupported_type(4)), err(CryptoError::unsupported_type(4))},
      {type2, "olá", "olá", "olá", bytes_of("olá")},
      {not_utf8, err(CryptoError::invalid_utf8()), err(CryptoError::invalid_utf8()), err(CryptoError::invalid_utf8()),
       std::vector<std::uint8_t>{0xff, 0xfe, 'a'}},
  };
  // Copies the buffer into a std::string so that one EXPECT_EQ can compare value or error with the
  // table.
  auto as_text = [](std::expected<SecureBuffer, CryptoError> r) -> R {
    if (!r) return std::unexpected(r.error());
    return std::string(r->view());
  };
  for (const auto& c : cases) {
    EXPECT_EQ(as_text(decrypt_to_text(c.input, key)), c.to_text) << "to_text: " << c.input;
    EXPECT_EQ(as_text(decrypt_or_plain(c.input, key)), c.or_plain) << "or_plain: " << c.input;
    EXPECT_EQ(as_text(decrypt_to_text_lenient(c.input, key)), c.lenient) << "lenient: " << c.input;
    auto bytes = decrypt_to_bytes(c.input, key);
    if (c.bytes) {
      // Fatal, because the next line dereferences the result.
      ASSERT_TRUE(bytes) << "bytes: " << c.input;
      EXPECT_EQ(std::vector<std::uint8_t>(bytes->begin(), bytes->end()), *c.bytes);
    } else {
      ASSERT_FALSE(bytes) << "bytes: " << c.input;
      EXPECT_EQ(bytes.error(), c.bytes.error()) << "bytes: " << c.input;
    }
  }
}

TEST(Open, MacErrorsPassThroughDecryptOrPlain) {
  // Well formed but sealed under another key: handing it back as plain text would hide the wrong
  // key.
  const std::string other_key_text = *encrypt_text("x", test_key(5));
  EXPECT_EQ(decrypt_or_plain(other_key_text, test_key()).error(), CryptoError::invalid_mac());
}

TEST(EncArrayBuffer, SizesAndRoundTrip) {
  const SymmetricKey key = test_key();
  // The size is 1 type byte + 16 IV + 32 MAC = 49, plus the padded ciphertext. 15 bytes pad to 16,
  // giving 65, while 16 already need a second block, giving 81.
  const std::pair<std::size_t, std::size_t> sizes[] = {{0, 65}, {1, 65}, {15, 65}, {16, 81}, {1000, 49 + 1008}};
  for (const auto& [n, sealed_size] : sizes) {
    const auto plain = counting(n, 42);
    auto sealed = encrypt_to_buffer(plain, key);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->size(), sealed_size) << n;
    EXPECT_EQ((*sealed)[0], 2);
    auto opened = decrypt_buffer(*sealed, key);
    ASSERT_TRUE(opened) << n;
    EXPECT_EQ(std::vector<std::uint8_t>(opened->begin(), opened->end()), plain);
  }
}

TEST(EncArrayBuffer, RefusedBuffers) {
  const SymmetricKey key = test_key();
  const auto good = *encrypt_to_buffer(counting(40), key);
  // Works on a copy of the good buffer, so changes do not pile up from case to case.
  auto with = [&](auto change) {
    auto b = good;
    change(b);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> buffer;
    CryptoError error;
  };
  // Byte 0 is the type, 1 to 16 the IV, 17 to 48 the MAC, and the ciphertext starts at 49, so a
  // 49-byte buffer has no ciphertext at all. The MAC does not cover the type byte, which is why a
  // changed type must be refused by its own check.
  const Case cases[] = {
      {"49 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 49), CryptoError::decryption_failed()},
      {"empty", {}, CryptoError::decryption_failed()},
      {"type byte 3", with([](auto& b) { b[0] = 3; }), CryptoError::unsupported_type(3)},
      {"type byte 0", with([](auto& b) { b[0] = 0; }), CryptoError::unsupported_type(0)},
      {"iv changed", with([](auto& b) { b[1] ^= 1; }), CryptoError::invalid_mac()},
      {"mac changed", with([](auto& b) { b[17] ^= 1; }), CryptoError::invalid_mac()},
      {"ciphertext changed", with([](auto& b) { b.back() ^= 1; }), CryptoError::invalid_mac()},
      {"trailing byte", with([](auto& b) { b.push_back(0); }), CryptoError::invalid_mac()},
  };
  for (const auto& c : cases) {
    auto r = decrypt_buffer(c.buffer, key);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
  EXPECT_EQ(decrypt_buffer(good, test_key(1)).error(), CryptoError::invalid_mac());
  // 50 bytes with a valid MAC but a ciphertext that is not block aligned.
  std::vector<std::uint8_t> fifty(50, 0);
  fifty[0] = 2;
  // Covers the IV and the single ciphertext byte at 49. The MAC's own place is left out, so it can
  // be filled in afterwards at offset 17.
  const auto mac = *hmac_sha256(key.mac_key(), {std::span(fifty).subspan(1, 16), std::span(fifty).subspan(49)});
  std::copy(mac.begin(), mac.end(), fifty.begin() + 17);
  EXPECT_EQ(decrypt_buffer(fifty, key).error(), CryptoError::decryption_failed());
}

}  // namespace
}  // namespace tessary::crypto
