#pragma once
// CryptoError: the error of every operation of the cryptographic core.
//
// The kinds are declared in their fixed order; `message()` is the Portuguese
// text shown to the user (other layers wrap it), `debug()` the form written to
// logs. Neither ever contains secret bytes.

#include <cstdint>
#include <string>

namespace tessary::crypto {

enum class CryptoErrorKind : std::uint8_t {
  NotEncString,
  UnsupportedType,  // number: the type number or the first buffer byte
  InvalidBase64,
  InvalidMac,
  MissingMac,
  DecryptionFailed,
  InvalidKeyLength,  // number: length in bytes
  InvalidUtf8,
  UnsupportedKdf,  // text
  InvalidKdf,      // text
  InvalidRecoveryCode,
  Rsa,  // text
  // The system random source failed. Never made from input; the operation
  // is abandoned rather than continuing with weak or missing randomness.
  Internal,  // text
};

class CryptoError {
 public:
  static CryptoError not_enc_string() { return CryptoError(CryptoErrorKind::NotEncString); }
  static CryptoError unsupported_type(std::uint8_t type) { return CryptoError(CryptoErrorKind::UnsupportedType, type); }
  static CryptoError invalid_base64() { return CryptoError(CryptoErrorKind::InvalidBase64); }
  static CryptoError invalid_mac() { return CryptoError(CryptoErrorKind::InvalidMac); }
  static CryptoError missing_mac() { return CryptoError(CryptoErrorKind::MissingMac); }
  static CryptoError decryption_failed() { return CryptoError(CryptoErrorKind::DecryptionFailed); }
  static CryptoError invalid_key_length(std::uint64_t len) {
    return CryptoError(CryptoErrorKind::InvalidKeyLength, len);
  }
  static CryptoError invalid_utf8() { return CryptoError(CryptoErrorKind::InvalidUtf8); }
  static CryptoError unsupported_kdf(std::string text) {
    return CryptoError(CryptoErrorKind::UnsupportedKdf, 0, std::move(text));
  }
  static CryptoError invalid_kdf(std::string text) {
    return CryptoError(CryptoErrorKind::InvalidKdf, 0, std::move(text));
  }
  static CryptoError invalid_recovery_code() { return CryptoError(CryptoErrorKind::InvalidRecoveryCode); }
  static CryptoError rsa(std::string text) { return CryptoError(CryptoErrorKind::Rsa, 0, std::move(text)); }
  static CryptoError internal(std::string text) { return CryptoError(CryptoErrorKind::Internal, 0, std::move(text)); }

  CryptoErrorKind kind() const noexcept { return kind_; }
  // The number field of UnsupportedType and InvalidKeyLength (0 for others).
  std::uint64_t number() const noexcept { return number_; }
  // The detail text of UnsupportedKdf, InvalidKdf, Rsa and Internal (empty for others).
  [[nodiscard]] const std::string& detail() const noexcept { return text_; }

  // Display text, e.g. "tamanho de chave inválido: 48 bytes".
  std::string message() const;
  // Log form, e.g. `InvalidKeyLength(48)`, `Rsa("message too long")`.
  std::string debug() const;

  bool operator==(const CryptoError&) const = default;

 private:
  explicit CryptoError(CryptoErrorKind kind, std::uint64_t number = 0, std::string text = {})
      : kind_(kind), number_(number), text_(std::move(text)) {}

  CryptoErrorKind kind_;
  std::uint64_t number_;
  std::string text_;
};

}  // namespace tessary::crypto
