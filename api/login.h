#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/http_client.h"
#include "store/models/error_body.h"

namespace tessary::api {

using store::Membership;

// The account's key-derivation settings, asked for before sign-in. Values
// are not range-checked here; the KDF configuration does that.
struct PreloginResponse {
  std::int64_t kdf = 0;
  std::int64_t kdf_iterations = 0;
  std::optional<std::int64_t> kdf_memory;
  std::optional<std::int64_t> kdf_parallelism;

  friend bool operator==(const PreloginResponse&, const PreloginResponse&) = default;
};

[[nodiscard]] std::expected<PreloginResponse, ApiError> parse_prelogin_response(std::string_view text);

// POST "/api/accounts/prelogin" {"email": email} without token or tenant.
// The status is not examined: whatever body comes back is read, so an
// error page is a Decode error.
[[nodiscard]] std::expected<PreloginResponse, ApiError> prelogin(const ApiClient& client, std::string_view email);

// This computer's name for token requests, so the account's device list
// tells the user's computers apart: the machine's host name when it is set
// and valid UTF-8, else "Computador".
[[nodiscard]] std::string device_name();
// The same rule over a given host name (nothing: none could be read).
[[nodiscard]] std::string device_name_from(std::optional<std::string_view> host_name);

// Why the identity endpoint refused a sign-in.
struct TwoFactorRequired {
  std::vector<std::int64_t> providers;
  std::optional<std::string> email_hint;
  friend bool operator==(const TwoFactorRequired&, const TwoFactorRequired&) = default;
};
struct TenantSelectionRequired {
  std::vector<Membership> memberships;
  friend bool operator==(const TenantSelectionRequired&, const TenantSelectionRequired&) = default;
};
struct EmailNotVerified {
  friend bool operator==(const EmailNotVerified&, const EmailNotVerified&) = default;
};
struct InvalidCredentials {
  std::string text;
  friend bool operator==(const InvalidCredentials&, const InvalidCredentials&) = default;
};
struct TenantAccessDenied {
  std::string text;
  friend bool operator==(const TenantAccessDenied&, const TenantAccessDenied&) = default;
};
struct SsoRequired {
  friend bool operator==(const SsoRequired&, const SsoRequired&) = default;
};

struct LoginError {
  using Reason = std::variant<TwoFactorRequired, TenantSelectionRequired, EmailNotVerified, InvalidCredentials,
                              TenantAccessDenied, SsoRequired, ApiError>;
  Reason reason;

  template <class T>
  [[nodiscard]] bool is() const {
    return std::holds_alternative<T>(reason);
  }
  template <class T>
  [[nodiscard]] const T& as() const {
    return std::get<T>(reason);
  }

  // The message the user sees.
  [[nodiscard]] std::string message() const;

  friend bool operator==(const LoginError&, const LoginError&) = default;
};

// Turns an unsuccessful answer of the token endpoint into its LoginError;
// never fails (an unreadable body counts as an empty one).
[[nodiscard]] LoginError map_login_error(const HttpResponse& response);

}  // namespace tessary::api
