#pragma once
// Organization keys in their wrapped forms.
//
//   type 2  under the user key; the plaintext is the padded Base64 text of
//           the key bytes (made by wrap_key_b64: creator's copy and pins)
//   type 4  RSA-OAEP under the member's public key; the plaintext is the raw
//           key bytes (made when an administrator confirms the member)
//   type 0  refused (MissingMac)
//
// At least 64 opened bytes are required; the key is the first 64.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/crypto_error.h"
#include "crypto/random.h"
#include "crypto/symmetric_key.h"

namespace tessary::crypto {

// Opens a wrapped organization key. `encrypted_private_key` is the user's
// private key as a type-2 text under `user_key` (needed for type 4 only; a
// pin is opened without it). Errors: those of EncString::parse; MissingMac;
// InvalidMac; DecryptionFailed; InvalidUtf8; InvalidBase64;
// Rsa "chave privada necessária para chave de organização tipo 4"; the
// errors of decrypt_to_bytes and of the PKCS#8 reader; InvalidKeyLength(n).
[[nodiscard]] std::expected<SymmetricKey, CryptoError> decrypt_org_key(
    std::string_view wrapped, const SymmetricKey& user_key, std::optional<std::string_view> encrypted_private_key);

// Type-2 text (200 characters) of the Base64 text of `key` under
// `wrapping_key`; decrypt_org_key without a private key reverses it.
[[nodiscard]] std::expected<std::string, CryptoError> wrap_key_b64(const SymmetricKey& key,
                                                                   const SymmetricKey& wrapping_key,
                                                                   RandomSource& rng = system_random());

}  // namespace tessary::crypto
