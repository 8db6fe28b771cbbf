#pragma once
// VaultError: the error of every vault-core operation.
//
// The kinds keep their fixed order (the position is the discriminant);
// `message()` is the Portuguese text the interface shows, `debug()` the log
// form (kind name, carried value in parentheses).

#include <cstdint>
#include <string>
#include <variant>

#include "api/api_error.h"
#include "api/login.h"
#include "crypto/crypto_error.h"
#include "store/store_error.h"

namespace tessary::vault {

enum class VaultErrorKind : std::uint8_t {
  WrongPassword,
  ReadOnly,      // text
  InvalidInput,  // text
  NotFound,
  MissingOrgKey,
  OrgKeyChanged,
  UntrustedKey,  // text
  Crypto,        // crypto::CryptoError
  Store,         // the store's error
  Api,           // the account server client's error
  Login,         // the account login's error
};

class VaultError {
 public:
  static VaultError wrong_password() { return VaultError(VaultErrorKind::WrongPassword); }
  static VaultError read_only(std::string text) { return VaultError(VaultErrorKind::ReadOnly, std::move(text)); }
  static VaultError invalid_input(std::string text) {
    return VaultError(VaultErrorKind::InvalidInput, std::move(text));
  }
  static VaultError not_found() { return VaultError(VaultErrorKind::NotFound); }
  static VaultError missing_org_key() { return VaultError(VaultErrorKind::MissingOrgKey); }
  static VaultError org_key_changed() { return VaultError(VaultErrorKind::OrgKeyChanged); }
  static VaultError untrusted_key(std::string text) {
    return VaultError(VaultErrorKind::UntrustedKey, std::move(text));
  }
  static VaultError crypto(crypto::CryptoError error) { return VaultError(VaultErrorKind::Crypto, std::move(error)); }
  static VaultError store(store::StoreError error) { return VaultError(VaultErrorKind::Store, std::move(error)); }
  static VaultError api(api::ApiError error) { return VaultError(VaultErrorKind::Api, std::move(error)); }
  static VaultError login(api::LoginError error) { return VaultError(VaultErrorKind::Login, std::move(error)); }

  VaultErrorKind kind() const noexcept { return kind_; }
  bool is(VaultErrorKind kind) const noexcept { return kind_ == kind; }
  // The detail text of ReadOnly, InvalidInput and UntrustedKey (empty for others).
  [[nodiscard]] const std::string& detail() const noexcept;
  // The wrapped error, or null when the kind carries another.
  const crypto::CryptoError* crypto_error() const noexcept { return std::get_if<crypto::CryptoError>(&payload_); }
  const store::StoreError* store_error() const noexcept { return std::get_if<store::StoreError>(&payload_); }
  const api::ApiError* api_error() const noexcept { return std::get_if<api::ApiError>(&payload_); }
  const api::LoginError* login_error() const noexcept { return std::get_if<api::LoginError>(&payload_); }

  // Display text, e.g. "o cofre está somente leitura: {}".
  std::string message() const;
  // Log form, e.g. `InvalidInput("Dê um nome ao item")`.
  std::string debug() const;

 private:
  using Payload =
      std::variant<std::monostate, std::string, crypto::CryptoError, store::StoreError, api::ApiError, api::LoginError>;
  explicit VaultError(VaultErrorKind kind, Payload payload = {}) : kind_(kind), payload_(std::move(payload)) {}

  VaultErrorKind kind_;
  Payload payload_;
};

}  // namespace tessary::vault
