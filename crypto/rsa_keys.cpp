/*
 * Generates RSA keys, wraps small secrets with RSA-OAEP and derives fingerprints that people can
 * compare. Keys from outside pass through the detail parsers before use, so the size arithmetic
 * and OpenSSL calls here work on keys already checked. Key and encryption errors carry a
 * description, while failures of decryption itself collapse into one DecryptionFailed. Each call
 * parses its key anew; nothing is cached between calls.
 */
#include "crypto/rsa_keys.h"

#include <algorithm>

#include <openssl/err.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "crypto/base64.h"
#include "crypto/detail/openssl.h"
#include "crypto/detail/rsa_der.h"
#include "crypto/enc_string.h"
#include "crypto/labels.h"
#include "crypto/unicode.h"

namespace tessary::crypto {

namespace {

constexpr std::size_t kOaepOverhead = 42;  // 2 * SHA-1 length + 2
constexpr int kGeneratedBits = 2048;

CryptoError rsa_fault(std::string_view what) { return CryptoError::rsa(detail::openssl_error_text(what)); }

std::expected<detail::Pkey, CryptoError> public_key_from_text(std::string_view text) {
  auto der = base64_decode(text);
  if (!der) return std::unexpected(der.error());
  return detail::parse_rsa_spki(*der);
}

// Shared by encryption and decryption so both use identical parameters; a mismatch in either hash
// would make the ciphertext unreadable. Must run after the context's encrypt or decrypt init.
bool set_oaep_sha1(EVP_PKEY_CTX* ctx) {
  return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
         EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1()) == 1 && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha1()) == 1;
}

// The first i2d call only measures and the second writes straight into the SecureBuffer, so no
// plain copy of the DER is made here. i2d advances the pointer it is given, hence the separate p.
std::expected<SecureBuffer, CryptoError> encode_pkcs8(EVP_PKEY* key) {
  std::unique_ptr<PKCS8_PRIV_KEY_INFO, detail::Deleter<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>> p8(
      EVP_PKEY2PKCS8(key));
  const int len = p8 ? i2d_PKCS8_PRIV_KEY_INFO(p8.get(), nullptr) : -1;
  if (len <= 0) return std::unexpected(rsa_fault("private key encoding failed"));
  SecureBuffer out(static_cast<std::size_t>(len));
  unsigned char* p = out.data();
  if (i2d_PKCS8_PRIV_KEY_INFO(p8.get(), &p) != len) return std::unexpected(rsa_fault("private key encoding failed"));
  return out;
}

std::expected<detail::Pkey, CryptoError> generate_2048() {
  // Draws again until the modulus has exactly 2048 bits; a generator failure ends the loop with an
  // error.
  for (;;) {
    detail::Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(kGeneratedBits)));
    if (!key) return std::unexpected(rsa_fault("key generation failed"));
    if (EVP_PKEY_get_bits(key.get()) == kGeneratedBits) return key;
  }
}

std::string hex_phrase(std::span<const std::uint8_t> digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    // A space goes before every third byte onward in steps of two: bytes 12 34 ab cd print as
    // "1234 abcd". 32 bytes give 64 digits and 15 spaces, 79 characters.
    if (i > 0 && i % 2 == 0) out.push_back(' ');
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

}  // namespace

std::expected<RsaKeyPair, CryptoError> generate_rsa_key_pair() {
  auto key = generate_2048();
  if (!key) return std::unexpected(key.error());
  auto spki = detail::encode_spki(key->get());
  if (!spki) return std::unexpected(spki.error());
  auto pkcs8 = encode_pkcs8(key->get());
  if (!pkcs8) return std::unexpected(pkcs8.error());
  return RsaKeyPair{base64_encode(*spki), std::move(*pkcs8)};
}

std::expected<std::vector<std::uint8_t>, CryptoError> public_key_der_from_b64(std::string_view text) {
  auto key = public_key_from_text(trim_white_space(text));
  if (!key) return std::unexpected(key.error());
  // Re-encoding gives the DER of the parsed key rather than echoing the caller's bytes.
  return detail::encode_spki(key->get());
}

std::expected<std::vector<std::uint8_t>, CryptoError> public_key_der_from_private_der(
    std::span<const std::uint8_t> private_der) {
  auto parsed = detail::parse_rsa_pkcs8(private_der);
  if (!parsed) return std::unexpected(parsed.error());
  return detail::encode_spki(parsed->key.get());
}

std::expected<std::string, CryptoError> rsa_encrypt_to_enc_string(std::string_view public_key_b64,
                                                                  std::span<const std::uint8_t> bytes) {
  auto key = public_key_from_text(public_key_b64);
  if (!key) return std::unexpected(key.error());
  const auto k = static_cast<std::size_t>(EVP_PKEY_get_size(key->get()));
  // k is the modulus length in bytes: 256 for a 2048-bit key, which leaves room for 214 bytes. The
  // subtraction cannot wrap, because the parser refuses keys below 2048 bits.
  if (bytes.size() > k - kOaepOverhead) return std::unexpected(CryptoError::rsa("message too long"));
  detail::PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key->get(), nullptr));
  std::vector<std::uint8_t> out(k);
  std::size_t out_len = out.size();
  // An empty vector or span may have a null data pointer, so an empty message is passed as a valid
  // address with length 0.
  static const std::uint8_t kNothing = 0;
  const std::uint8_t* in = bytes.empty() ? &kNothing : bytes.data();
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 || !set_oaep_sha1(ctx.get()) ||
      EVP_PKEY_encrypt(ctx.get(), out.data(), &out_len, in, bytes.size()) != 1) {
    return std::unexpected(rsa_fault("encryption failed"));
  }
  // Left-pad to exactly k bytes.
  out.resize(out_len);
  // rsa_decrypt accepts only ciphertexts of exactly k bytes. When OpenSSL already returned k
  // bytes, this inserts nothing.
  out.insert(out.begin(), k - out_len, 0);
  return EncString(RsaOaepSha1{std::move(out)}).fmt();
}

std::expected<SecureBuffer, CryptoError> rsa_decrypt(std::span<const std::uint8_t> private_der,
                                                     std::span<const std::uint8_t> ciphertext) {
  auto parsed = detail::parse_rsa_pkcs8(private_der);
  if (!parsed) return std::unexpected(parsed.error());
  const auto k = static_cast<std::size_t>(EVP_PKEY_get_size(parsed->key.get()));
  // A key failing the public-key checks and a ciphertext of the wrong length give the same error
  // as bad padding, so the caller cannot tell them apart.
  if (!parsed->public_part_ok || ciphertext.size() != k) return std::unexpected(CryptoError::decryption_failed());
  detail::PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, parsed->key.get(), nullptr));
  // OpenSSL wants room for a full modulus even though the OAEP message is shorter; the buffer is
  // cut to the real length afterwards.
  SecureBuffer out(k);
  std::size_t out_len = out.size();
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 || !set_oaep_sha1(ctx.get()) ||
      EVP_PKEY_decrypt(ctx.get(), out.data(), &out_len, ciphertext.data(), ciphertext.size()) != 1) {
    // The details are dropped on purpose: left in the thread's OpenSSL error queue, they could
    // surface in the report of a later, unrelated failure.
    ERR_clear_error();
    return std::unexpected(CryptoError::decryption_failed());
  }
  out.resize(out_len);
  return out;
}

std::expected<std::string, CryptoError> key_fingerprint(std::span<const std::uint8_t> spki_der,
                                                        std::string_view user_id) {
  // Normalised before hashing so that " ABC " and "abc" give the same phrase. An id of only white
  // space becomes empty and is refused.
  const std::string id = to_lower(trim_white_space(user_id));
  if (id.empty()) return std::unexpected(CryptoError::rsa("id do usuário obrigatório na impressão digital"));
  detail::MdCtx ctx(EVP_MD_CTX_new());
  static constexpr std::uint8_t kZero = 0;
  std::uint8_t digest[32];
  unsigned int len = 0;
  // The zero bytes keep the label, id and key apart, so that characters moved from one field to
  // the next change the hash. Order and separators are part of the phrase: altering them changes
  // the fingerprint of every key.
  if (!ctx || EVP_DigestInit_ex2(ctx.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), labels::kFingerprint.data(), labels::kFingerprint.size()) != 1 ||
      EVP_DigestUpdate(ctx.get(), &kZero, 1) != 1 || EVP_DigestUpdate(ctx.get(), id.data(), id.size()) != 1 ||
      EVP_DigestUpdate(ctx.get(), &kZero, 1) != 1 ||
      EVP_DigestUpdate(ctx.get(), spki_der.data(), spki_der.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) {
    return std::unexpected(rsa_fault("SHA-256 failed"));
  }
  return hex_phrase(digest);
}

std::expected<std::string, CryptoError> fingerprint_from_public_key_b64(std::string_view public_key_b64,
                                                                        std::string_view user_id) {
  auto der = base64_decode(trim_white_space(public_key_b64));
  if (!der) return std::unexpected(der.error());
  // Parsed only to validate; the hash below takes the decoded bytes, not a re-encoding.
  if (auto key = detail::parse_rsa_spki(*der); !key) return std::unexpected(key.error());
  return key_fingerprint(*der, user_id);
}

std::string normalize_fingerprint_text(std::string_view text) {
  std::string out;
  // "12AB-34cd" becomes "12ab34cd". Letters a to f inside stray words are kept too, so the input
  // should be the phrase alone.
  for (char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) out.push_back(c);
    else if (c >= 'A' && c <= 'F') out.push_back(static_cast<char>(c - 'A' + 'a'));
  }
  return out;
}

bool is_zero_iv_mac_enc_string(std::string_view text) {
  auto value = EncString::parse(text);
  // Text that does not parse, or is of another type, answers false rather than raising an error.
  if (!value || !value->as_type2()) return false;
  const auto& v = *value->as_type2();
  auto zero = [](std::uint8_t b) { return b == 0; };
  // Both fields must be entirely zero; a single nonzero byte in either makes it an ordinary sealed
  // value. The data part is not examined.
  return std::all_of(v.iv.begin(), v.iv.end(), zero) && std::all_of(v.mac.begin(), v.mac.end(), zero);
}

}  // namespace tessary::crypto
