#pragma once
// Recovery codes.
//
// Local recovery code (local vaults): 20 random bytes as 32 Crockford Base32
// symbols in 8 groups of 4 joined by "-". Its key is HKDF-SHA256 of the 20
// bytes with labels::kRecoveryCode as salt and info, 64 bytes.
//
// Account recovery key (account vaults): 16 random bytes as RFC 4648 Base32
// without padding (26 symbols), grouped 4-4-4-4-4-4-2 with "-". It is used
// like a master password: its normalised form (the 26 symbols) with the
// account's e-mail and iteration count gives a master key, its hash and the
// user key wrapped under it.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "crypto/crypto_error.h"
#include "crypto/random.h"
#include "crypto/secure_buffer.h"
#include "crypto/symmetric_key.h"

namespace tessary::crypto {

inline constexpr std::size_t kRecoveryCodeBytes = 20;

// Reads a local recovery code: white space and "-" skipped, lower case
// accepted, I and L read as 1, O as 0; "U" or any other character, or other
// than exactly 32 symbols, fails with InvalidRecoveryCode. 20 bytes.
[[nodiscard]] std::expected<SecureBuffer, CryptoError> decode_recovery_code(std::string_view code);

// Writes 20 bytes as a local recovery code (39 characters).
SecureBuffer encode_recovery_code(std::span<const std::uint8_t, kRecoveryCodeBytes> bytes);

// A new local recovery code from 20 fresh random bytes (Internal on failure).
[[nodiscard]] std::expected<SecureBuffer, CryptoError> generate_recovery_code(RandomSource& rng = system_random());

// The key of a local recovery code; errors of decode_recovery_code.
[[nodiscard]] std::expected<SymmetricKey, CryptoError> recovery_code_key(std::string_view code);

// What generating an account recovery key reads from the unlocked vault.
struct AccountRecoveryInputs {
  bool sync_enabled = false;        // the profile synchronises with the account server
  std::int64_t kdf_type = 0;        // the profile's KDF type (0 = PBKDF2)
  std::int64_t kdf_iterations = 0;  // the profile's iteration count
  std::string_view email;
  const SymmetricKey& user_key;
};

struct AccountRecoveryKey {
  SecureBuffer recovery_key;     // grouped form, 32 characters, for the user
  SecureBuffer key_hash;         // Base64, 44 characters, proves the key to the server
  std::string wrapped_user_key;  // type-2 text of the user key under the stretched key
};

// Why the inputs cannot have an account recovery key; the caller words it
// for the user.
enum class RecoveryRefusal : std::uint8_t {
  NotAccountVault,  // the vault does not synchronise with an account
  NotPbkdf2,        // the account's KDF is not PBKDF2
};

using AccountRecoveryError = std::variant<RecoveryRefusal, CryptoError>;

// Makes a new account recovery key. Refusals, in order, before any random
// bytes are drawn: not an account vault (NotAccountVault); KDF not PBKDF2
// (NotPbkdf2); iteration count 0 (InvalidKdf "iterações = 0") or outside the
// PBKDF2 bounds of KdfConfig::from_params. Runs PBKDF2: call it from a thread that may block.
[[nodiscard]] std::expected<AccountRecoveryKey, AccountRecoveryError> generate_account_recovery_key(
    const AccountRecoveryInputs& inputs, RandomSource& rng = system_random());

// The 26 symbols of a grouped account recovery key, upper-cased, with
// everything outside A-Z and 2-7 removed.
SecureBuffer normalize_account_recovery_key(std::string_view key);

}  // namespace tessary::crypto
