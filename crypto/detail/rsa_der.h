#pragma once
// Strict reading of RSA keys from DER: SubjectPublicKeyInfo (RFC 5280) and
// PKCS#8 PrivateKeyInfo (RFC 5208/5958) holding a two-prime PKCS#1 key
// (RFC 8017 A.1). Errors are CryptoError::rsa with the texts callers show.
// Internal to crypto/.

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "crypto/crypto_error.h"
#include "crypto/detail/openssl.h"

namespace tessary::crypto::detail {

using DerBytes = std::span<const std::uint8_t>;

// Keys the system accepts from outside are at least this large; every key it
// makes has exactly this size.
inline constexpr std::size_t kRsaMinModulusBits = 2048;
inline constexpr std::size_t kRsaMaxModulusBits = 4096;

// The public-key checks: modulus odd, min_bits..4096 bits; exponent odd,
// >= 3, < 2^33, < modulus. `n` and `e` are big-endian magnitudes.
bool rsa_public_numbers_ok(DerBytes n, DerBytes e, std::size_t min_bits);

// An RSA SubjectPublicKeyInfo that passes the public-key checks with a
// 2048-bit minimum.
[[nodiscard]] std::expected<Pkey, CryptoError> parse_rsa_spki(DerBytes der);

struct ParsedPrivateKey {
  Pkey key;
  bool public_part_ok = false;  // the public-key checks, without the minimum size
};

// A PKCS#8 RSA private key whose numbers form a valid two-prime key.
[[nodiscard]] std::expected<ParsedPrivateKey, CryptoError> parse_rsa_pkcs8(DerBytes der);

// SubjectPublicKeyInfo DER of the key's public part.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, CryptoError> encode_spki(EVP_PKEY* key);

}  // namespace tessary::crypto::detail
