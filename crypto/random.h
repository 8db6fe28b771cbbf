#pragma once
// RandomSource: where every IV, key, RSA seed and recovery key comes from.
//
// Operations that need randomness take a `RandomSource&` (defaulting to the
// system source) so tests can inject a failing or fixed source. A failure is
// never ignored or replaced by weaker output: the caller gets
// CryptoErrorKind::Internal and abandons the operation.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "crypto/crypto_error.h"

namespace tessary::crypto {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills `out` entirely with unpredictable bytes, or fails with Internal
  // (leaving `out` wiped). Safe to call from several threads at once.
  [[nodiscard]] virtual std::expected<void, CryptoError> fill(std::span<std::uint8_t> out) = 0;
};

// The operating system's generator through OpenSSL's RAND_bytes (thread safe).
RandomSource& system_random();

// A random UUID version 4 (RFC 9562), lower-case and hyphenated, 36 characters.
[[nodiscard]] std::expected<std::string, CryptoError> random_uuid_v4(RandomSource& random = system_random());

}  // namespace tessary::crypto
