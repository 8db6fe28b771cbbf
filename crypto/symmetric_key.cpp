/*
 * Builds 64-byte keys from raw bytes, from two halves or from a random source, holding the bytes
 * in a SecureArray that wipes itself.
 */
#include "crypto/symmetric_key.h"

#include <algorithm>

namespace tessary::crypto {

std::expected<SymmetricKey, CryptoError> SymmetricKey::from_bytes(std::span<const std::uint8_t> raw) {
  // Must precede first<kSize>(), which is undefined on a shorter span.
  if (raw.size() != kSize) return std::unexpected(CryptoError::invalid_key_length(raw.size()));
  return SymmetricKey(SecureArray<kSize>(raw.first<kSize>()));
}

SymmetricKey SymmetricKey::from_halves(std::span<const std::uint8_t, kHalf> enc,
                                       std::span<const std::uint8_t, kHalf> mac) {
  SecureArray<kSize> bytes;
  std::copy(enc.begin(), enc.end(), bytes.data());
  std::copy(mac.begin(), mac.end(), bytes.data() + kHalf);
  return SymmetricKey(std::move(bytes));
}

std::expected<SymmetricKey, CryptoError> SymmetricKey::generate(RandomSource& rng) {
  SecureArray<kSize> bytes;
  // On failure the array, perhaps partly filled, is wiped as it leaves scope.
  if (auto filled = rng.fill(bytes.span()); !filled) return std::unexpected(filled.error());
  return SymmetricKey(std::move(bytes));
}

}  // namespace tessary::crypto
