#pragma once
// Sealing and opening under a SymmetricKey: type-2 EncString texts and the
// EncArrayBuffer form of whole files.
//
// Opening checks the MAC (constant time) before anything is decrypted, and
// fails closed: on error no plaintext is returned and every intermediate
// plaintext is wiped. Text results are checked to be UTF-8 and returned in a
// SecureBuffer (read them with `.view()`). Sealing fails only with Internal
// (random source or library failure).

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/crypto_error.h"
#include "crypto/enc_string.h"
#include "crypto/random.h"
#include "crypto/secure_buffer.h"
#include "crypto/symmetric_key.h"

namespace tessary::crypto {

// EncArrayBuffer layout: byte 2, 16-byte IV, 32-byte MAC over IV || ciphertext,
// then the AES-256-CBC ciphertext. 49 bytes longer than the ciphertext.
inline constexpr std::uint8_t kEncArrayBufferType = 2;
inline constexpr std::size_t kEncArrayBufferHeader = 1 + kIvSize + kMacSize;

// Type-2 text of the UTF-8 bytes of `text`.
[[nodiscard]] std::expected<std::string, CryptoError> encrypt_text(std::string_view text, const SymmetricKey& key,
                                                                   RandomSource& rng = system_random());

// Type-2 text of the 64 raw bytes of `to_wrap` (attachment keys).
[[nodiscard]] std::expected<std::string, CryptoError> wrap_key_raw(const SymmetricKey& to_wrap,
                                                                   const SymmetricKey& wrapping_key,
                                                                   RandomSource& rng = system_random());

// The EncArrayBuffer of `bytes`: 49 + 16 * (n / 16 + 1) bytes.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, CryptoError> encrypt_to_buffer(
    std::span<const std::uint8_t> bytes, const SymmetricKey& key, RandomSource& rng = system_random());

// Opens an EncArrayBuffer: shorter than 50 bytes -> DecryptionFailed; first
// byte not 2 -> UnsupportedType(byte), before any MAC work; then InvalidMac;
// then the errors of aes_cbc_decrypt.
[[nodiscard]] std::expected<SecureBuffer, CryptoError> decrypt_buffer(std::span<const std::uint8_t> buffer,
                                                                      const SymmetricKey& key);

// The four ways to open an EncString text; they differ only in what they do
// with input that is not a well-formed type-2 value:
//
//  input                  to_text        or_plain        to_text_lenient   to_bytes
//  "" (no characters)     ""             ""              NotEncString      NotEncString
//  parse: NotEncString    NotEncString   input as given  NotEncString      NotEncString
//  parse: InvalidBase64   NotEncString   input as given  InvalidBase64     InvalidBase64
//  parse: Unsupported(n)  NotEncString   input as given  UnsupportedType   UnsupportedType
//  type 0                 InvalidMac     InvalidMac      opened, no MAC    MissingMac
//  type 4                 Unsupported 4  Unsupported 4   Unsupported 4     Unsupported 4
//  type 2                 InvalidMac / DecryptionFailed / InvalidUtf8 (text forms) / the value
[[nodiscard]] std::expected<SecureBuffer, CryptoError> decrypt_to_text(std::string_view text, const SymmetricKey& key);
[[nodiscard]] std::expected<SecureBuffer, CryptoError> decrypt_or_plain(std::string_view text, const SymmetricKey& key);
[[nodiscard]] std::expected<SecureBuffer, CryptoError> decrypt_to_text_lenient(std::string_view text,
                                                                               const SymmetricKey& key);
[[nodiscard]] std::expected<SecureBuffer, CryptoError> decrypt_to_bytes(std::string_view text, const SymmetricKey& key);

// Opens a parsed type-2 value: MAC first, then AES-CBC. Other types give
// UnsupportedType(type), except type 0 which gives MissingMac.
[[nodiscard]] std::expected<SecureBuffer, CryptoError> open_type2(const EncString& value, const SymmetricKey& key);

}  // namespace tessary::crypto
