#pragma once
// KdfConfig: how hard the master key is to derive, as a profile or the
// server's pre-login answer states it ("Kdf", "KdfIterations", "KdfMemory",
// "KdfParallelism").

#include <cstdint>
#include <expected>
#include <optional>
#include <variant>

#include "crypto/crypto_error.h"

namespace tessary::crypto {

inline constexpr std::uint32_t kPbkdf2MinIterations = 100'000;
inline constexpr std::uint32_t kPbkdf2MaxIterations = 10'000'000;

struct Pbkdf2Params {
  std::uint32_t iterations = 0;
  bool operator==(const Pbkdf2Params&) const = default;
};

// Accepted as a setting; derive_master_key refuses it.
struct Argon2idParams {
  std::uint32_t iterations = 0;
  std::uint32_t memory = 0;
  std::uint32_t parallelism = 0;
  bool operator==(const Argon2idParams&) const = default;
};

// Made only by from_params, so a value always holds checked parameters
// (a PBKDF2 count of 0, for one, cannot exist).
class KdfConfig {
 public:
  using Form = std::variant<Pbkdf2Params, Argon2idParams>;

  // Type 0 (PBKDF2): iterations below 2^32 and within 100,000..10,000,000;
  // memory and parallelism ignored. Type 1 (Argon2id): iterations, memory
  // and parallelism each present (the last two) and below 2^32, zero allowed.
  // Other types: UnsupportedKdf("tipo N"). Range faults: InvalidKdf with
  // "<Name> fora da faixa: <value>", "PBKDF2 com N iterações (aceito:
  // 100.000 a 10.000.000)", "KdfMemory ausente", "KdfParallelism ausente".
  [[nodiscard]] static std::expected<KdfConfig, CryptoError> from_params(std::uint64_t type, std::uint64_t iterations,
                                                                         std::optional<std::uint64_t> memory,
                                                                         std::optional<std::uint64_t> parallelism);

  // 0 for PBKDF2, 1 for Argon2id.
  std::uint8_t type() const noexcept { return static_cast<std::uint8_t>(form_.index()); }
  std::uint32_t iterations() const noexcept;
  const Form& form() const noexcept { return form_; }
  const Pbkdf2Params* pbkdf2() const noexcept { return std::get_if<Pbkdf2Params>(&form_); }
  const Argon2idParams* argon2id() const noexcept { return std::get_if<Argon2idParams>(&form_); }

  bool operator==(const KdfConfig&) const = default;

 private:
  explicit KdfConfig(Form form) : form_(form) {}

  Form form_;
};

}  // namespace tessary::crypto
