/*
 * Turns loosely typed KDF settings into a checked KdfConfig. The type number picks a builder,
 * which narrows the 64-bit inputs to 32 bits and applies that type's own rules. The first failing
 * check ends the work, and its error travels unchanged to the caller of from_params.
 */
#include "crypto/kdf_config.h"

#include <limits>
#include <string>

namespace tessary::crypto {

namespace {

// First value that no longer fits: 4294967295 passes and 4294967296 is refused. The shift is done
// in 64 bits because it would overflow a 32-bit type.
constexpr std::uint64_t kU32Limit = std::uint64_t{1} << 32;

std::expected<std::uint32_t, CryptoError> bounded(const char* name, std::uint64_t value) {
  if (value >= kU32Limit) {
    return std::unexpected(CryptoError::invalid_kdf(std::string(name) + " fora da faixa: " + std::to_string(value)));
  }
  return static_cast<std::uint32_t>(value);
}

// Absent and zero differ here: a missing value is an error, while a present 0 goes on to bounded
// and passes.
std::expected<std::uint32_t, CryptoError> required(const char* name, std::optional<std::uint64_t> value) {
  if (!value) return std::unexpected(CryptoError::invalid_kdf(std::string(name) + " ausente"));
  return bounded(name, *value);
}

std::expected<KdfConfig::Form, CryptoError> pbkdf2_from(std::uint64_t iterations) {
  auto it = bounded("KdfIterations", iterations);
  if (!it) return std::unexpected(it.error());
  // Both limits are inclusive. The 32-bit check comes first and decides the message: 5000000000 is
  // reported as out of range, 50000 as an unaccepted PBKDF2 count.
  if (*it < kPbkdf2MinIterations || *it > kPbkdf2MaxIterations) {
    return std::unexpected(
        CryptoError::invalid_kdf("PBKDF2 com " + std::to_string(*it) + " iterações (aceito: 100.000 a 10.000.000)"));
  }
  return Pbkdf2Params{*it};
}

std::expected<KdfConfig::Form, CryptoError> argon2id_from(std::uint64_t iterations, std::optional<std::uint64_t> memory,
                                                          std::optional<std::uint64_t> parallelism) {
  // Checked in the order iterations, memory, parallelism, so with several bad values the first of
  // these is the one reported.
  auto it = bounded("KdfIterations", iterations);
  if (!it) return std::unexpected(it.error());
  auto mem = required("KdfMemory", memory);
  if (!mem) return std::unexpected(mem.error());
  auto par = required("KdfParallelism", parallelism);
  if (!par) return std::unexpected(par.error());
  return Argon2idParams{*it, *mem, *par};
}

std::expected<KdfConfig::Form, CryptoError> form_from(std::uint64_t type, std::uint64_t iterations,
                                                      std::optional<std::uint64_t> memory,
                                                      std::optional<std::uint64_t> parallelism) {
  // Switches on the full 64-bit number, so a type of 2^32 is refused and not cut down to 0.
  switch (type) {
    case 0: return pbkdf2_from(iterations);
    case 1: return argon2id_from(iterations, memory, parallelism);
    default: return std::unexpected(CryptoError::unsupported_kdf("tipo " + std::to_string(type)));
  }
}

}  // namespace

std::expected<KdfConfig, CryptoError> KdfConfig::from_params(std::uint64_t type, std::uint64_t iterations,
                                                             std::optional<std::uint64_t> memory,
                                                             std::optional<std::uint64_t> parallelism) {
  auto form = form_from(type, iterations, memory, parallelism);
  if (!form) return std::unexpected(form.error());
  return KdfConfig(*form);
}

std::uint32_t KdfConfig::iterations() const noexcept {
  // One generic lambda serves both parameter structs, so any alternative added to Form needs an
  // iterations member.
  return std::visit([](const auto& p) { return p.iterations; }, form_);
}

}  // namespace tessary::crypto
