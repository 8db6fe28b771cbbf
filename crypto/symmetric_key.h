#pragma once
// SymmetricKey: 64 bytes, the AES-256 encryption half (`enc_key`) followed by
// the HMAC-SHA256 half (`mac_key`). The user key, organization keys,
// attachment keys and recovery-code keys all have this form. Wiped when
// dropped; compared in constant time.

#include <cstdint>
#include <expected>
#include <span>

#include "crypto/crypto_error.h"
#include "crypto/random.h"
#include "crypto/secure_buffer.h"

namespace tessary::crypto {

class SymmetricKey {
 public:
  static constexpr std::size_t kSize = 64;
  static constexpr std::size_t kHalf = 32;

  // Exactly 64 raw bytes (enc_key then mac_key), else InvalidKeyLength(size).
  [[nodiscard]] static std::expected<SymmetricKey, CryptoError> from_bytes(std::span<const std::uint8_t> raw);
  // From the two 32-byte halves.
  static SymmetricKey from_halves(std::span<const std::uint8_t, kHalf> enc, std::span<const std::uint8_t, kHalf> mac);
  // 64 fresh bytes from `rng`; fails only with Internal.
  [[nodiscard]] static std::expected<SymmetricKey, CryptoError> generate(RandomSource& rng = system_random());

  std::span<const std::uint8_t, kHalf> enc_key() const noexcept { return raw().first<kHalf>(); }
  std::span<const std::uint8_t, kHalf> mac_key() const noexcept { return raw().last<kHalf>(); }
  std::span<const std::uint8_t, kSize> raw() const noexcept { return bytes_.span(); }
  // A copy of the 64 raw bytes; the caller's to keep (wiped when dropped).
  SecureBuffer to_vec() const { return SecureBuffer::copy_of(raw()); }
  [[nodiscard]] SymmetricKey clone() const noexcept { return SymmetricKey(bytes_.clone()); }

  bool operator==(const SymmetricKey& other) const noexcept { return bytes_ == other.bytes_; }

 private:
  explicit SymmetricKey(SecureArray<kSize> bytes) noexcept : bytes_(std::move(bytes)) {}
  SecureArray<kSize> bytes_;
};

}  // namespace tessary::crypto
