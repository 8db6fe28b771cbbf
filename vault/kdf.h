#pragma once
// The key derivation settings a profile or the account server gives, and the
// master key of a stored profile proved against its local verifier.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "crypto/kdf_config.h"
#include "crypto/master_key.h"
#include "store/records.h"
#include "vault/vault_error.h"

namespace tessary::vault {

// The KDF choice of stored or received settings (a profile's kdf_* columns,
// a pre-login or sign-in answer); values out of range are Crypto.
[[nodiscard]] std::expected<crypto::KdfConfig, VaultError> kdf_from(std::int64_t type, std::int64_t iterations,
                                                                    std::optional<std::int64_t> memory,
                                                                    std::optional<std::int64_t> parallelism);

// Derives the profile's master key from `password` (a full key derivation:
// run on the blocking pool) and checks it against the local verifier, else
// WrongPassword.
[[nodiscard]] std::expected<crypto::MasterKey, VaultError> derive_verified_master_key(const store::Profile& profile,
                                                                                      std::string_view password);

}  // namespace tessary::vault
