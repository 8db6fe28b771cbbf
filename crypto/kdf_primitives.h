#pragma once
// Key-derivation primitives: PBKDF2-HMAC-SHA256 (RFC 8018 §5.2, over Nettle's SHA-256)
// and HKDF-SHA256 (RFC 5869, over OpenSSL). Outputs are written into caller-owned secret
// storage; every function fails only with Internal.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "crypto/aes_hmac.h"
#include "crypto/crypto_error.h"

namespace tessary::crypto {

// PBKDF2-HMAC-SHA256 of `password` and `salt` with `iterations` (>= 1) rounds,
// filling `out`.
[[nodiscard]] std::expected<void, CryptoError> pbkdf2_sha256(Bytes password, Bytes salt, std::uint32_t iterations,
                                                             std::span<std::uint8_t> out);

// HKDF-SHA256 extract: PRK (32 bytes) = HMAC(salt, ikm).
[[nodiscard]] std::expected<void, CryptoError> hkdf_extract(Bytes salt, Bytes ikm, std::span<std::uint8_t, 32> prk);
// HKDF-SHA256 expand of `prk` with `info`, filling `out` (at most 8160 bytes).
[[nodiscard]] std::expected<void, CryptoError> hkdf_expand(Bytes prk, Bytes info, std::span<std::uint8_t> out);
// Extract then expand.
[[nodiscard]] std::expected<void, CryptoError> hkdf_sha256(Bytes salt, Bytes ikm, Bytes info,
                                                           std::span<std::uint8_t> out);

// View of ASCII/UTF-8 text as bytes.
inline Bytes as_bytes(std::string_view text) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace tessary::crypto
