#pragma once
// Opening a new account and its workspace on the account server.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/http_client.h"

namespace tessary::api {

// A new account as the register endpoint takes it. The texts go as they are
// given (the caller trims them); the keys are sealed already, so nothing here
// is secret but the hash, which the server stores.
struct RegisterRequest {
  std::string_view email;
  std::string_view name;
  std::string_view master_password_hash;
  std::optional<std::string_view> hint;  // left out of the body when absent
  std::string_view key;
  std::string_view public_key;
  std::string_view encrypted_private_key;
  std::int64_t kdf = 0;
  std::int64_t kdf_iterations = 0;
  std::string_view tenant_name;
  std::string_view tenant_slug;
};

// POST "/api/accounts/register" without token or tenant, the body
// {"email","name","masterPasswordHash",["masterPasswordHint",]"key",
//  "keys":{"publicKey","encryptedPrivateKey"},"kdf","kdfIterations",
//  "tenantName","tenantSlug"}. The status is the caller's to read.
[[nodiscard]] std::expected<HttpResponse, ApiError> register_account(const ApiClient& client,
                                                                     const RegisterRequest& request);

}  // namespace tessary::api
