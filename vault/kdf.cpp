/*
 * Checks KDF numbers into a crypto::KdfConfig and uses it to derive a profile's master key again
 * from a typed password. The derived key is returned only once it matches the profile's local
 * verifier. A bad setting or a failed derivation comes back as a crypto error, apart from a wrong
 * password.
 */
#include "vault/kdf.h"

namespace tessary::vault {

std::expected<crypto::KdfConfig, VaultError> kdf_from(std::int64_t type, std::int64_t iterations,
                                                      std::optional<std::int64_t> memory,
                                                      std::optional<std::int64_t> parallelism) {
  // Keeps an absent value absent instead of making it 0. A negative one wraps, so -1 becomes
  // 18446744073709551615, and from_params has to refuse it.
  auto widen = [](std::optional<std::int64_t> v) -> std::optional<std::uint64_t> {
    if (!v) return std::nullopt;
    return static_cast<std::uint64_t>(*v);
  };
  auto kdf = crypto::KdfConfig::from_params(static_cast<std::uint64_t>(type), static_cast<std::uint64_t>(iterations),
                                            widen(memory), widen(parallelism));
  if (!kdf) return std::unexpected(VaultError::crypto(kdf.error()));
  return *kdf;
}

std::expected<crypto::MasterKey, VaultError> derive_verified_master_key(const store::Profile& profile,
                                                                        std::string_view password) {
  auto kdf = kdf_from(profile.kdf_type, profile.kdf_iterations, profile.kdf_memory, profile.kdf_parallelism);
  if (!kdf) return std::unexpected(kdf.error());
  auto master_key = crypto::derive_master_key(password, profile.email, *kdf);
  if (!master_key) return std::unexpected(VaultError::crypto(master_key.error()));
  if (!crypto::local_unlock_verifier_matches(*master_key, profile.local_verifier)) {
    return std::unexpected(VaultError::wrong_password());
  }
  return std::move(*master_key);
}

}  // namespace tessary::vault
