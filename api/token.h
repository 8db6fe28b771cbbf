#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/http_client.h"
#include "crypto/secret_text.h"

namespace tessary::api {

// The identity endpoint's token answer (password login, single sign-on
// code exchange, renewal). Null and absent optional members both read as
// absent; a repeated known key, a missing required one or a value of the
// wrong JSON kind makes the whole answer unreadable. Both tokens are held in
// wiping texts from the moment they are read; copies are explicit (clone()).
struct TokenResponse {
  crypto::SecretText access_token;
  std::int64_t expires_in = 0;
  crypto::SecretText refresh_token;
  std::optional<std::string> key;          // "Key": protected user key
  std::optional<std::string> private_key;  // "PrivateKey"
  std::optional<std::int64_t> kdf;
  std::optional<std::int64_t> kdf_iterations;
  std::optional<std::int64_t> kdf_memory;
  std::optional<std::int64_t> kdf_parallelism;
  std::optional<std::string> two_factor_token;
  std::optional<std::string> tenant_id;
  std::optional<std::string> tenant_slug;

  [[nodiscard]] TokenResponse clone() const;
  friend bool operator==(const TokenResponse&, const TokenResponse&) = default;
};

// Reads a token answer from JSON text; Decode with the reader's message.
[[nodiscard]] std::expected<TokenResponse, ApiError> parse_token_response(std::string_view text);
// Reads the body of a 2xx answer of the token endpoint.
[[nodiscard]] std::expected<TokenResponse, ApiError> read_token_response(const HttpResponse& response);

// Renews the access token at "/identity/connect/token" with a refresh token.
// Unauthorized when the server refuses the refresh token ("invalid_grant");
// the tenant header is sent only for a non-empty tenant.
[[nodiscard]] std::expected<TokenResponse, ApiError> refresh_access_token(
    const ApiClient& client, std::string_view refresh_token, std::optional<std::string_view> tenant = std::nullopt);

// Adds the tenant header of the token endpoint: none for an absent or empty
// tenant, else X-Tenant-ID for a canonical UUID and X-Tenant-Slug otherwise.
void add_token_tenant_header(HttpRequest& request, std::optional<std::string_view> tenant);

}  // namespace tessary::api
