#pragma once
// EncString: an encrypted value in its text form "<type>.<part>|<part>...".
//
//   type 0  AES-256-CBC, no MAC (legacy)   "0." B64(iv) "|" B64(data)
//   type 2  AES-256-CBC + HMAC-SHA256      "2." B64(iv) "|" B64(data) "|" B64(mac)
//   type 4  RSA-OAEP                       "4." B64(data)
//
// The parts hold ciphertext only, so they live in plain containers. Sealing
// and opening are in crypto/symmetric.h (types 0 and 2), crypto/rsa_keys.h
// and crypto/org_keys.h (type 4).

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "crypto/crypto_error.h"
#include "crypto/random.h"

namespace tessary::crypto {

class SymmetricKey;

inline constexpr std::size_t kIvSize = 16;
inline constexpr std::size_t kMacSize = 32;

// Type 0: data is a non-empty multiple of 16 bytes when read from text.
struct AesCbc256 {
  std::array<std::uint8_t, kIvSize> iv{};
  std::vector<std::uint8_t> data;
  bool operator==(const AesCbc256&) const = default;
};

// Type 2: data is non-empty when read from text (its block alignment is
// checked when it is opened, after the MAC).
struct AesCbc256HmacSha256 {
  std::array<std::uint8_t, kIvSize> iv{};
  std::vector<std::uint8_t> data;
  std::array<std::uint8_t, kMacSize> mac{};
  bool operator==(const AesCbc256HmacSha256&) const = default;
};

// Type 4: the RSA-OAEP ciphertext, non-empty when read from text.
struct RsaOaepSha1 {
  std::vector<std::uint8_t> data;
  bool operator==(const RsaOaepSha1&) const = default;
};

class EncString {
 public:
  using Form = std::variant<AesCbc256, AesCbc256HmacSha256, RsaOaepSha1>;

  explicit EncString(Form form) : form_(std::move(form)) {}

  // Reads the text form. Surrounding Unicode White_Space is ignored, and so
  // is white space around each part. A one- or two-digit prefix before the
  // first "." is the type ("02." is 2); without one the whole text is a
  // type-0 body. Fails with NotEncString (shape: part count, sizes, empty
  // text), InvalidBase64 (a part, checked in order) or UnsupportedType (any
  // other type number; no part is decoded). Type 4 reads its first part only.
  [[nodiscard]] static std::expected<EncString, CryptoError> parse(std::string_view text);

  // Seals `plaintext` as type 2 under `key`: fresh random IV, AES-256-CBC with
  // PKCS#7 padding under the encryption half, HMAC-SHA256 over IV || ciphertext
  // under the MAC half. Fails only with Internal (random source).
  [[nodiscard]] static std::expected<EncString, CryptoError> encrypt(std::span<const std::uint8_t> plaintext,
                                                                     const SymmetricKey& key,
                                                                     RandomSource& rng = system_random());

  // The canonical text: prefix without leading zeros, padded Base64 parts.
  std::string fmt() const;

  // 0, 2 or 4.
  std::uint8_t type() const noexcept;

  const Form& form() const noexcept { return form_; }
  const AesCbc256* as_type0() const noexcept { return std::get_if<AesCbc256>(&form_); }
  const AesCbc256HmacSha256* as_type2() const noexcept { return std::get_if<AesCbc256HmacSha256>(&form_); }
  const RsaOaepSha1* as_type4() const noexcept { return std::get_if<RsaOaepSha1>(&form_); }

  bool operator==(const EncString&) const = default;

 private:
  Form form_;
};

}  // namespace tessary::crypto
