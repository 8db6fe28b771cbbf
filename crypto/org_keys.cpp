/*
 * Opens organization keys wrapped for a user and produces the symmetric wrapped form. The parsed
 * type picks the path: type 4 first opens the user's private key with the user key and then uses
 * RSA, while type 2 opens directly under the user key and yields Base64 text to decode. Both paths
 * end in the same length check.
 */
#include "crypto/org_keys.h"

#include "crypto/base64.h"
#include "crypto/enc_string.h"
#include "crypto/rsa_keys.h"
#include "crypto/symmetric.h"
#include "crypto/unicode.h"

namespace tessary::crypto {

namespace {

// Bytes beyond the 64th are ignored, so 80 opened bytes still give a key, while 63 fail with
// InvalidKeyLength(63).
std::expected<SymmetricKey, CryptoError> first_64(const SecureBuffer& opened) {
  if (opened.size() < SymmetricKey::kSize) return std::unexpected(CryptoError::invalid_key_length(opened.size()));
  return SymmetricKey::from_bytes(opened.span().first(SymmetricKey::kSize));
}

std::expected<SymmetricKey, CryptoError> open_b64_wrapped(const EncString& value, const SymmetricKey& user_key) {
  auto plain = open_type2(value, user_key);
  if (!plain) return std::unexpected(plain.error());
  // Checked before decoding so that non-text plaintext reports InvalidUtf8 rather than
  // InvalidBase64.
  if (!is_valid_utf8(plain->span())) return std::unexpected(CryptoError::invalid_utf8());
  auto decoded = base64_decode_secret(plain->view());
  if (!decoded) return std::unexpected(decoded.error());
  return first_64(*decoded);
}

std::expected<SymmetricKey, CryptoError> open_rsa_wrapped(const RsaOaepSha1& value, const SymmetricKey& user_key,
                                                          std::optional<std::string_view> encrypted_private_key) {
  if (!encrypted_private_key) {
    return std::unexpected(CryptoError::rsa("chave privada necessária para chave de organização tipo 4"));
  }
  auto private_der = decrypt_to_bytes(*encrypted_private_key, user_key);
  if (!private_der) return std::unexpected(private_der.error());
  auto opened = rsa_decrypt(private_der->span(), value.data);
  if (!opened) return std::unexpected(opened.error());
  return first_64(*opened);
}

}  // namespace

std::expected<SymmetricKey, CryptoError> decrypt_org_key(std::string_view wrapped, const SymmetricKey& user_key,
                                                         std::optional<std::string_view> encrypted_private_key) {
  auto value = EncString::parse(wrapped);
  if (!value) return std::unexpected(value.error());
  // Type 0 carries no MAC, so it is turned away before any decryption. Past the next line only
  // type 2 is left.
  if (value->as_type0()) return std::unexpected(CryptoError::missing_mac());
  if (const auto* rsa = value->as_type4()) return open_rsa_wrapped(*rsa, user_key, encrypted_private_key);
  return open_b64_wrapped(*value, user_key);
}

std::expected<std::string, CryptoError> wrap_key_b64(const SymmetricKey& key, const SymmetricKey& wrapping_key,
                                                     RandomSource& rng) {
  // The Base64 text, not the raw key, is sealed, because open_b64_wrapped decodes after
  // decrypting. 64 key bytes become 88 characters.
  const SecureBuffer text = base64_encode_secret(key.raw());
  auto sealed = EncString::encrypt(text.span(), wrapping_key, rng);
  if (!sealed) return std::unexpected(sealed.error());
  return sealed->fmt();
}

}  // namespace tessary::crypto
