#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/http_client.h"
#include "crypto/secret_text.h"

namespace tessary::api {

// The answer cap of the sign-in and account endpoints (token, prelogin,
// profile, two-step): their answers are a few kilobytes, so 1 MiB leaves a
// margin of some hundred times and still keeps a flood far from memory.
inline constexpr std::size_t small_answer_max_bytes = 1024u * 1024u;

// small_answer_max_bytes for those endpoints' paths; none (the client's own
// cap) for every other.
[[nodiscard]] std::optional<std::size_t> answer_limit_for(std::string_view path);

// A request for `method` at the client's base address followed by `path`,
// without headers, its answer capped by answer_limit_for. A path that fails the screening (logged once, the path
// itself is not), an address that does not parse or is not https (plain
// http only to a loopback host) gives a request marked failed, which fails
// with Network when sent. Used bare for the unauthenticated endpoints.
[[nodiscard]] HttpRequest new_api_request(const ApiClient& client, Method method, std::string_view path);

// new_api_request plus "Authorization: Bearer {token}" and exactly one
// tenant header (X-Tenant-ID for a canonical UUID, else X-Tenant-Slug, also
// when the tenant is empty). The token is taken only as a wiping text, so no
// caller holds it in a plain string on the way here.
[[nodiscard]] HttpRequest build_api_request(const ApiClient& client, Method method, std::string_view path,
                                            const crypto::SecretText& access_token, std::string_view tenant);

// "X-Tenant-ID" for a canonical UUID, else "X-Tenant-Slug".
[[nodiscard]] std::string_view tenant_header_name(std::string_view tenant);

// Sets a compact JSON body and "Content-Type: application/json".
void set_json_body(HttpRequest& request, const nlohmann::json& body);
void set_json_body_text(HttpRequest& request, std::string body);

using FormField = std::pair<std::string_view, std::string_view>;
// application/x-www-form-urlencoded text of the fields, in the given order.
[[nodiscard]] std::string form_encode(std::span<const FormField> fields);
// Sets a form body and its content type.
void set_form_body(HttpRequest& request, std::span<const FormField> fields);

// Sends the request once: the answer whatever its status, or Network.
[[nodiscard]] std::expected<HttpResponse, ApiError> send_request(const HttpRequest& request);

// A 2xx answer unchanged; any other answer mapped to its ApiError.
[[nodiscard]] std::expected<HttpResponse, ApiError> check_status(HttpResponse response);
// The ApiError of a refused answer (401, 404, 409 conflict, 429, others).
[[nodiscard]] ApiError status_error(const HttpResponse& response);

// The whole body of a checked answer as one JSON value; an empty or
// unreadable body gives Decode.
[[nodiscard]] std::expected<nlohmann::json, ApiError> read_json(const HttpResponse& response);

// The complete authenticated call for endpoints that answer JSON: JSON null
// for an empty body; Decode naming line and column for a body that is not
// JSON.
[[nodiscard]] std::expected<nlohmann::json, ApiError> request_json(
    const ApiClient& client, Method method, std::string_view path, const crypto::SecretText& access_token,
    std::string_view tenant, const std::optional<nlohmann::json>& body = std::nullopt);

// Moves one item to the server's trash (deleted) or back out of it.
[[nodiscard]] std::expected<void, ApiError> set_cipher_deleted(const ApiClient& client,
                                                               const crypto::SecretText& access_token,
                                                               std::string_view tenant, std::string_view id,
                                                               bool deleted);

}  // namespace tessary::api
