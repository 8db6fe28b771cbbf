#pragma once
// The two building blocks of every opening operation, and their sealing
// counterparts: HMAC-SHA256 (RFC 2104 / FIPS 198-1) and AES-256-CBC
// (FIPS 197, SP 800-38A) with PKCS#7 padding (RFC 5652 §6.3).

#include <array>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <span>
#include <vector>

#include "crypto/crypto_error.h"
#include "crypto/secure_buffer.h"

namespace tessary::crypto {

using Bytes = std::span<const std::uint8_t>;

using Mac = std::array<std::uint8_t, 32>;

// HMAC-SHA256 under `key` over the concatenation of `parts`. Fails only with
// Internal (the library could not run it).
[[nodiscard]] std::expected<Mac, CryptoError> hmac_sha256(Bytes key, std::initializer_list<Bytes> parts);

// Checks `mac` against HMAC-SHA256(mac_key, iv || data) in constant time.
// A MAC that is not 32 bytes, or any difference, gives InvalidMac.
[[nodiscard]] std::expected<void, CryptoError> verify_mac(Bytes mac_key, Bytes iv, Bytes data, Bytes mac);

// AES-256-CBC decryption with the PKCS#7 padding checked and removed here.
// Empty or unaligned ciphertext, a wrong key or IV size, or bad padding give
// DecryptionFailed; nothing of the plaintext is returned then.
[[nodiscard]] std::expected<SecureBuffer, CryptoError> aes_cbc_decrypt(Bytes enc_key, Bytes iv, Bytes ciphertext);

// AES-256-CBC encryption with PKCS#7 padding (1 to 16 bytes; always at least
// one block) of `plaintext`, written to `out` (which must hold
// padded_size(plaintext.size()) bytes). Key 32 bytes, IV 16 bytes. Fails
// only with Internal (wrong sizes or a library failure).
[[nodiscard]] std::expected<void, CryptoError> aes_cbc_encrypt(Bytes enc_key, Bytes iv, Bytes plaintext,
                                                               std::span<std::uint8_t> out);
constexpr std::size_t padded_size(std::size_t n) noexcept { return (n / 16 + 1) * 16; }

}  // namespace tessary::crypto
