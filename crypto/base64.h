#pragma once
// Base64 of RFC 4648 (standard alphabet) as the whole core uses it.
//
// Encoding always writes "=" padding and no line breaks. Decoding is strict:
// surrounding Unicode White_Space is trimmed, padding is optional, "=" may
// only end the text after at least two symbols of the last group, and a final
// symbol with non-zero unused bits is refused, so each byte string has exactly
// one accepted spelling up to padding. OpenSSL's EVP_DecodeBlock accepts more
// than that, hence this decoder.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/crypto_error.h"
#include "crypto/secure_buffer.h"

namespace tessary::crypto {

// Padded standard Base64 of `bytes`.
std::string base64_encode(std::span<const std::uint8_t> bytes);
// The same text, held in a SecureBuffer (for the Base64 form of key bytes).
SecureBuffer base64_encode_secret(std::span<const std::uint8_t> bytes);

// The decoded bytes of `text`, or InvalidBase64. The empty text (after
// trimming) decodes to zero bytes.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, CryptoError> base64_decode(std::string_view text);
// The same decoding into a SecureBuffer, for texts that carry key material.
[[nodiscard]] std::expected<SecureBuffer, CryptoError> base64_decode_secret(std::string_view text);

// Base64 with the URL-safe alphabet of RFC 4648 section 5 ("-" and "_" in
// place of "+" and "/"), without padding.
std::string base64url_encode(std::span<const std::uint8_t> bytes);
// The same text, held in a SecureBuffer (for a random secret's text form).
SecureBuffer base64url_encode_secret(std::span<const std::uint8_t> bytes);
// Strict decoding of that form: no padding, no white space, only the URL-safe
// alphabet, a length that is not 1 modulo 4 and zero unused bits in the last
// symbol, so each byte string has exactly one accepted spelling. Any other
// text gives InvalidBase64.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, CryptoError> base64url_decode(std::string_view text);
// Why a canonical decoding refused its text.
struct Base64Fault {
  enum class Kind : std::uint8_t {
    InvalidSymbol,      // `symbol` at `offset` is outside the alphabet, or a misplaced "="
    InvalidLength,      // `offset` is the text's length: one symbol too many
    InvalidLastSymbol,  // `symbol` at `offset` carries non-zero unused bits
    InvalidPadding,     // the "=" padding is not the canonical one
  };
  Kind kind;
  std::size_t offset = 0;
  std::uint8_t symbol = 0;

  // "Invalid symbol 45, offset 3.", "Invalid input length: 5",
  // "Invalid last symbol 66, offset 1.", "Invalid padding".
  [[nodiscard]] std::string message() const;
  bool operator==(const Base64Fault&) const = default;
};

// Canonical decoding for stored values: nothing is trimmed, the padding must
// be exactly the one base64_encode writes, and the unused bits of the last
// symbol must be zero. When a text has several faults the one reported is
// the first found in this order: a foreign last byte of a text whose length
// leaves one symbol over, a bad symbol before the last group (left to
// right), a bad symbol or misplaced "=" in the last group, the length, the
// padding, the unused bits.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, Base64Fault> base64_decode_canonical(std::string_view text);

}  // namespace tessary::crypto
