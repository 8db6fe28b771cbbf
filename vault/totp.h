#pragma once
// TOTP seeds (otpauth://totp/ addresses and bare Base32 keys) and RFC 6238 codes.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "crypto/secure_buffer.h"
#include "vault/vault_error.h"

namespace tessary::vault {

enum class TotpAlgorithm : std::uint8_t { Sha1 = 0, Sha256 = 1, Sha512 = 2 };

inline constexpr std::uint32_t kTotpDefaultDigits = 6;
inline constexpr std::uint64_t kTotpDefaultPeriod = 30;

// A readable seed. The secret is the shared HMAC key.
struct TotpParams {
  crypto::SecureBuffer secret;
  std::optional<std::string> issuer;
  std::optional<std::string> account_name;
  std::uint64_t period = kTotpDefaultPeriod;
  std::uint32_t digits = kTotpDefaultDigits;
  TotpAlgorithm algorithm = TotpAlgorithm::Sha1;
};

struct TotpCode {
  std::string code;
  std::uint64_t remaining = 0;
  std::uint64_t period = 0;
};

// Reads a seed text. The algorithm, digits and period apply to a bare key only;
// an address carries its own. Fails with InvalidInput "Segredo TOTP inválido"
// for an unreadable or missing key or number, "Parâmetros TOTP inválidos" for
// digits outside 6..10 or a period outside 1..300.
[[nodiscard]] std::expected<TotpParams, VaultError> parse_totp(std::string_view text,
                                                               std::optional<std::string_view> algorithm,
                                                               std::optional<std::uint32_t> digits,
                                                               std::optional<std::uint64_t> period);

// RFC 4648 Base32, lenient: white space, '=' and '-' are dropped anywhere,
// lower case is accepted, trailing bits are dropped. Nothing when the text is
// not Base32 or yields no whole byte.
[[nodiscard]] std::optional<crypto::SecureBuffer> base32_decode(std::string_view text);

// RFC 4648 Base32 in upper case without padding.
[[nodiscard]] std::string base32_encode(std::span<const std::uint8_t> bytes);

// "SHA256" and "SHA512" (trimmed, any ASCII case); every other name is SHA-1.
[[nodiscard]] TotpAlgorithm totp_algorithm_from_name(std::string_view name);

// "SHA1", "SHA256" or "SHA512".
[[nodiscard]] std::string_view totp_algorithm_name(TotpAlgorithm algorithm);

// RFC 6238 code at time t (seconds since the epoch) and the seconds it stays valid.
[[nodiscard]] TotpCode totp_code(const TotpParams& params, std::uint64_t t);

}  // namespace tessary::vault
