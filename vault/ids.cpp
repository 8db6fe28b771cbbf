/*
 * Hands out UUID strings from the random source and turns its failure into a VaultError.
 */
#include "vault/ids.h"

#include <utility>

namespace tessary::vault {

std::expected<std::string, VaultError> new_uuid_v4(crypto::RandomSource& random) {
  auto id = crypto::random_uuid_v4(random);
  if (!id) return std::unexpected(VaultError::crypto(id.error()));
  return std::move(*id);
}

}  // namespace tessary::vault
