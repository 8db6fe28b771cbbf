#pragma once
// Random identifiers made by the vault core.

#include <expected>
#include <string>

#include "crypto/random.h"
#include "vault/vault_error.h"

namespace tessary::vault {

// A random UUID version 4, lower-case and hyphenated (36 characters).
[[nodiscard]] std::expected<std::string, VaultError> new_uuid_v4(
    crypto::RandomSource& random = crypto::system_random());

}  // namespace tessary::vault
