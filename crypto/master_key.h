#pragma once
// The master key and what is derived from it: the server's authentication
// hash, the local unlock verifier, the stretched key and the wrapped user key.
//
// derive_master_key runs PBKDF2 for as long as the iteration count demands:
// call it from a thread that may block, never from the async runtime.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "crypto/crypto_error.h"
#include "crypto/kdf_config.h"
#include "crypto/random.h"
#include "crypto/secure_buffer.h"
#include "crypto/symmetric_key.h"

namespace tessary::crypto {

// 32 bytes, wiped when dropped.
class MasterKey {
 public:
  static constexpr std::size_t kSize = 32;
  static MasterKey from_bytes(std::span<const std::uint8_t, kSize> raw) noexcept {
    return MasterKey(SecureArray<kSize>(raw));
  }
  std::span<const std::uint8_t, kSize> raw() const noexcept { return bytes_.span(); }
  bool operator==(const MasterKey& other) const noexcept { return bytes_ == other.bytes_; }

 private:
  explicit MasterKey(SecureArray<kSize> bytes) noexcept : bytes_(std::move(bytes)) {}
  SecureArray<kSize> bytes_;
};

// The PBKDF2 salt of an e-mail address: full Unicode lower-case mapping, then
// leading and trailing White_Space trimmed.
std::string email_salt(std::string_view email);

// PBKDF2-HMAC-SHA256(password bytes as typed, email_salt(email), iterations),
// 32 bytes. Argon2id -> UnsupportedKdf("Argon2id"); 0 iterations ->
// InvalidKdf("iterações = 0").
[[nodiscard]] std::expected<MasterKey, CryptoError> derive_master_key(std::string_view password, std::string_view email,
                                                                      const KdfConfig& kdf);

// Base64 of PBKDF2-HMAC-SHA256(master key, password bytes, 1 round): the
// account server's "masterPasswordHash" (44 characters).
[[nodiscard]] std::expected<SecureBuffer, CryptoError> hash_master_password(const MasterKey& key,
                                                                            std::string_view password);

// Base64 of HKDF-SHA256(salt = labels::kVerifierSalt, ikm = master key,
// info = labels::kVerifierInfo), 32 bytes (44 characters).
[[nodiscard]] std::expected<std::string, CryptoError> local_unlock_verifier(const MasterKey& key);

// Whether `stored` is the verifier of `key`, compared in constant time.
// A failure to compute counts as no match.
bool local_unlock_verifier_matches(const MasterKey& key, std::string_view stored);

// HKDF-SHA256 with a 32-byte zero salt: enc_key = expand(PRK, "enc", 32),
// mac_key = expand(PRK, "mac", 32).
[[nodiscard]] std::expected<SymmetricKey, CryptoError> stretch_master_key(const MasterKey& key);

// Type-2 text of the 64 user-key bytes under the stretched master key.
[[nodiscard]] std::expected<std::string, CryptoError> wrap_user_key(const SymmetricKey& user_key,
                                                                    const MasterKey& master_key,
                                                                    RandomSource& rng = system_random());

// Opens a wrapped user key: type 2 under the stretched key (MAC first);
// legacy type 0 under the unstretched master key without MAC; type 4 ->
// UnsupportedType(4). Parse errors pass through; a plaintext that is not 64
// bytes -> InvalidKeyLength(n).
[[nodiscard]] std::expected<SymmetricKey, CryptoError> unwrap_user_key(std::string_view wrapped,
                                                                       const MasterKey& master_key);

}  // namespace tessary::crypto
