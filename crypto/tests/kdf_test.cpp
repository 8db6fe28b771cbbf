/*
 * Checks which raw parameters KdfConfig::from_params accepts and which error it gives for the
 * rest. A table runs through type 0 (PBKDF2), type 1 (Argon2id) and unknown types, with values on
 * both sides of the limits. Compile-time checks then show that a config cannot be built around
 * from_params, and the accessors are read on a config made through it.
 */
#include "crypto/kdf_config.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace tessary::crypto {
namespace {

using std::nullopt;

// 4294967296 is 2^32, the first value too large for 32 bits. The rows also fix the order of
// checks: with type 0 it is reported as out of range for KdfIterations, not with the PBKDF2
// limits, and with type 1 it is reported before the absent memory.
TEST(KdfConfig, FromParamsAcceptsAndRefuses) {
  struct Case {
    std::uint64_t type, iterations;
    // nullopt means the parameter was not given, which differs from 0: type 1 accepts 0 for both
    // but refuses an absent one as "ausente".
    std::optional<std::uint64_t> memory, parallelism;
    std::expected<KdfConfig::Form, CryptoError> result;
  };
  auto invalid = [](const char* t) { return std::unexpected(CryptoError::invalid_kdf(t)); };
  const Case cases[] = {
      {0, 100'000, nullopt, nullopt, Pbkdf2Params{100'000}},
      {0, 10'000'000, 5, 7, Pbkdf2Params{10'000'000}},  // memory/parallelism ignored
      {0, 600'000, nullopt, nullopt, Pbkdf2Params{600'000}},
      {0, 99'999, nullopt, nullopt, invalid("PBKDF2 com 99999 iterações (aceito: 100.000 a 10.000.000)")},
      {0, 10'000'001, nullopt, nullopt, invalid("PBKDF2 com 10000001 iterações (aceito: 100.000 a 10.000.000)")},
      {0, 0, nullopt, nullopt, invalid("PBKDF2 com 0 iterações (aceito: 100.000 a 10.000.000)")},
      {0, 4'294'967'296, nullopt, nullopt, invalid("KdfIterations fora da faixa: 4294967296")},
      {1, 3, 65536, 4, Argon2idParams{3, 65536, 4}},
      {1, 0, 0, 0, Argon2idParams{0, 0, 0}},
      {1, 3, nullopt, 4, invalid("KdfMemory ausente")},
      {1, 3, 64, nullopt, invalid("KdfParallelism ausente")},
      {1, 4'294'967'296, nullopt, nullopt, invalid("KdfIterations fora da faixa: 4294967296")},
      {1, 3, 4'294'967'296, nullopt, invalid("KdfMemory fora da faixa: 4294967296")},
      {1, 3, 1, 18'446'744'073'709'551'615ull, invalid("KdfParallelism fora da faixa: 18446744073709551615")},
      {2, 600'000, nullopt, nullopt, std::unexpected(CryptoError::unsupported_kdf("tipo 2"))},
      {18'446'744'073'709'551'615ull, 1, nullopt, nullopt,
       std::unexpected(CryptoError::unsupported_kdf("tipo 18446744073709551615"))},
  };
  for (const auto& c : cases) {
    auto r = KdfConfig::from_params(c.type, c.iterations, c.memory, c.parallelism);
    // Reports a row where one side succeeded and the other failed. The branches below run only
    // when both agree, so neither reads a value or error that is not there.
    EXPECT_EQ(r.has_value(), c.result.has_value()) << c.type << "/" << c.iterations;
    if (r && c.result) {
      EXPECT_EQ(r->form(), *c.result);
    } else if (!r && !c.result) {
      EXPECT_EQ(r.error(), c.result.error()) << r.error().debug();
    }
  }
}

// Only from_params makes a config, so a PBKDF2 count of 0 (or any other
// unchecked value) cannot exist.
TEST(KdfConfig, ZeroIterationsCannotBeMade) {
  // These fail the build, not the run, if a public constructor for any of these argument types
  // appears.
  static_assert(!std::is_constructible_v<KdfConfig, Pbkdf2Params>);
  static_assert(!std::is_constructible_v<KdfConfig, Argon2idParams>);
  static_assert(!std::is_constructible_v<KdfConfig, KdfConfig::Form>);
  static_assert(!std::is_default_constructible_v<KdfConfig>);
  EXPECT_EQ(KdfConfig::from_params(0, 0, nullopt, nullopt).error(),
            CryptoError::invalid_kdf("PBKDF2 com 0 iterações (aceito: 100.000 a 10.000.000)"));
  const auto made = KdfConfig::from_params(0, 100'000, nullopt, nullopt);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->type(), 0);
  EXPECT_EQ(made->iterations(), 100'000u);
  ASSERT_NE(made->pbkdf2(), nullptr);
  // The accessor of the form not in use returns null, so callers can tell the two forms apart by
  // testing the pointer.
  EXPECT_EQ(made->argon2id(), nullptr);
}

TEST(KdfConfig, DisplayOfRangeErrorCarriesPrefix) {
  EXPECT_EQ(KdfConfig::from_params(1, 3, nullopt, 1).error().message(),
            "parâmetros de KDF inválidos: KdfMemory ausente");
}

}  // namespace
}  // namespace tessary::crypto
