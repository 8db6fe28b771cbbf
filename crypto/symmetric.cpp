/*
 * Seals bytes under the two halves of a SymmetricKey and opens them again. Both sealed forms, the
 * EncString text and the flat buffer, start from a new IV, are encrypted with one half of the key
 * and then authenticated with the other. Opening runs the other way, checking the MAC before AES
 * touches the data, except for type 0 values in the lenient path, which carry no MAC. The text
 * functions differ in how they treat empty input, parse errors and type 0, then share the same
 * opening helpers. No state is kept between calls.
 */
#include "crypto/symmetric.h"

#include <algorithm>

#include "crypto/aes_hmac.h"
#include "crypto/unicode.h"

namespace tessary::crypto {

namespace {

using Iv = std::array<std::uint8_t, kIvSize>;

// Each sealing draws its own IV, so equal plaintexts under one key do not give equal ciphertexts.
// If the draw fails the error is returned and the zeroed array is not used.
std::expected<Iv, CryptoError> fresh_iv(RandomSource& rng) {
  Iv iv{};
  if (auto filled = rng.fill(iv); !filled) return std::unexpected(filled.error());
  return iv;
}

// Encrypts `plain` into `out` (already sized) and returns the MAC over
// IV || ciphertext.
std::expected<Mac, CryptoError> seal_into(std::span<const std::uint8_t> plain, const SymmetricKey& key, const Iv& iv,
                                          std::span<std::uint8_t> out) {
  // Encryption has to come first, because the MAC is taken over the finished ciphertext. The whole
  // of `out` is authenticated, so callers size it with padded_size beforehand.
  if (auto enc = aes_cbc_encrypt(key.enc_key(), iv, plain, out); !enc) return std::unexpected(enc.error());
  return hmac_sha256(key.mac_key(), {iv, out});
}

// Errors pass through unchanged. When the check fails, `plain` is destroyed on return, and its
// allocator wipes the rejected bytes.
std::expected<SecureBuffer, CryptoError> require_utf8(std::expected<SecureBuffer, CryptoError> plain) {
  if (plain && !is_valid_utf8(plain->span())) return std::unexpected(CryptoError::invalid_utf8());
  return plain;
}

std::expected<SecureBuffer, CryptoError> open_lenient(const EncString& value, const SymmetricKey& key) {
  // With no MAC to check, a wrong key shows only as bad padding here or as invalid UTF-8 in the
  // caller.
  if (const auto* v0 = value.as_type0()) return aes_cbc_decrypt(key.enc_key(), v0->iv, v0->data);
  return open_type2(value, key);
}

}  // namespace

std::expected<EncString, CryptoError> EncString::encrypt(std::span<const std::uint8_t> plaintext,
                                                         const SymmetricKey& key, RandomSource& rng) {
  auto iv = fresh_iv(rng);
  if (!iv) return std::unexpected(iv.error());
  AesCbc256HmacSha256 v;
  v.iv = *iv;
  // seal_into writes through a span and cannot grow it, so the size must be right first. Padding
  // is added even to whole blocks: 16 bytes of plaintext need 32.
  v.data.resize(padded_size(plaintext.size()));
  auto mac = seal_into(plaintext, key, v.iv, v.data);
  if (!mac) return std::unexpected(mac.error());
  v.mac = *mac;
  return EncString(std::move(v));
}

std::expected<std::string, CryptoError> encrypt_text(std::string_view text, const SymmetricKey& key,
                                                     RandomSource& rng) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto sealed = EncString::encrypt({bytes, text.size()}, key, rng);
  if (!sealed) return std::unexpected(sealed.error());
  return sealed->fmt();
}

std::expected<std::string, CryptoError> wrap_key_raw(const SymmetricKey& to_wrap, const SymmetricKey& wrapping_key,
                                                     RandomSource& rng) {
  // The raw copy of the key lives in a SecureBuffer, so it is wiped on every return path.
  const SecureBuffer raw = to_wrap.to_vec();
  auto sealed = EncString::encrypt(raw.span(), wrapping_key, rng);
  if (!sealed) return std::unexpected(sealed.error());
  return sealed->fmt();
}

std::expected<std::vector<std::uint8_t>, CryptoError> encrypt_to_buffer(std::span<const std::uint8_t> bytes,
                                                                        const SymmetricKey& key, RandomSource& rng) {
  auto iv = fresh_iv(rng);
  if (!iv) return std::unexpected(iv.error());
  // Allocated once at its final size, so the ciphertext is written straight into place behind the
  // header. Ten plaintext bytes give 49 + 16 = 65.
  std::vector<std::uint8_t> out(kEncArrayBufferHeader + padded_size(bytes.size()));
  out[0] = kEncArrayBufferType;
  std::copy(iv->begin(), iv->end(), out.begin() + 1);
  auto mac = seal_into(bytes, key, *iv, std::span(out).subspan(kEncArrayBufferHeader));
  if (!mac) return std::unexpected(mac.error());
  // The MAC goes into bytes 17 to 48, between the IV and the ciphertext, and is filled last
  // because it depends on both.
  std::copy(mac->begin(), mac->end(), out.begin() + 1 + kIvSize);
  return out;
}

std::expected<SecureBuffer, CryptoError> decrypt_buffer(std::span<const std::uint8_t> buffer, const SymmetricKey& key) {
  // Guarantees a type byte, a whole IV, a whole MAC and at least one ciphertext byte, so the
  // subspans below stay in range.
  if (buffer.size() < kEncArrayBufferHeader + 1) return std::unexpected(CryptoError::decryption_failed());
  if (buffer[0] != kEncArrayBufferType) return std::unexpected(CryptoError::unsupported_type(buffer[0]));
  const auto iv = buffer.subspan(1, kIvSize);
  const auto mac = buffer.subspan(1 + kIvSize, kMacSize);
  const auto data = buffer.subspan(kEncArrayBufferHeader);
  if (auto ok = verify_mac(key.mac_key(), iv, data, mac); !ok) return std::unexpected(ok.error());
  return aes_cbc_decrypt(key.enc_key(), iv, data);
}

std::expected<SecureBuffer, CryptoError> open_type2(const EncString& value, const SymmetricKey& key) {
  const auto* v = value.as_type2();
  if (!v) {
    if (value.as_type0()) return std::unexpected(CryptoError::missing_mac());
    return std::unexpected(CryptoError::unsupported_type(value.type()));
  }
  if (auto ok = verify_mac(key.mac_key(), v->iv, v->data, v->mac); !ok) return std::unexpected(ok.error());
  return aes_cbc_decrypt(key.enc_key(), v->iv, v->data);
}

std::expected<SecureBuffer, CryptoError> decrypt_to_text(std::string_view text, const SymmetricKey& key) {
  // Answered before parsing, which would turn the empty text into an error.
  if (text.empty()) return SecureBuffer{};
  auto value = EncString::parse(text);
  // All parse errors become this one kind, which decrypt_or_plain relies on to recognise plain
  // input.
  if (!value) return std::unexpected(CryptoError::not_enc_string());
  // Caught here because open_type2 would report MissingMac instead.
  if (value->as_type0()) return std::unexpected(CryptoError::invalid_mac());
  return require_utf8(open_type2(*value, key));
}

std::expected<SecureBuffer, CryptoError> decrypt_or_plain(std::string_view text, const SymmetricKey& key) {
  auto opened = decrypt_to_text(text, key);
  // Only input that did not parse is returned as given. A value that parsed but failed its MAC,
  // padding or UTF-8 check keeps its error, so ciphertext is not passed off as plaintext.
  if (!opened && opened.error().kind() == CryptoErrorKind::NotEncString) return SecureBuffer::copy_of(text);
  return opened;
}

std::expected<SecureBuffer, CryptoError> decrypt_to_text_lenient(std::string_view text, const SymmetricKey& key) {
  auto value = EncString::parse(text);
  // Unlike decrypt_to_text, the parser's own error is kept.
  if (!value) return std::unexpected(value.error());
  return require_utf8(open_lenient(*value, key));
}

std::expected<SecureBuffer, CryptoError> decrypt_to_bytes(std::string_view text, const SymmetricKey& key) {
  auto value = EncString::parse(text);
  if (!value) return std::unexpected(value.error());
  // No UTF-8 check, since the contents may be raw bytes such as a key sealed by wrap_key_raw.
  return open_type2(*value, key);
}

}  // namespace tessary::crypto
