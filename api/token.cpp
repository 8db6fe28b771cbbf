/*
 * Turns the token endpoint's JSON into a TokenResponse and renews a session with a refresh token.
 * Decoding is table driven: the layout lists the keys, and the field reader gets a key's index and
 * fills the matching member. A renewal builds a form request, adds the tenant header if there is
 * one and sends it, then decodes the body or sorts the refusal into an ApiError.
 */
#include "api/token.h"

#include <array>

#include "api/decode.h"
#include "api/request.h"
#include "store/models/error_body.h"
#include "store/models/item_text.h"
#include "store/models/json_struct_reader.h"

namespace tessary::api {
namespace {

using store::TextSlot;

// A key's position here is its case number in read_token_field, so both must change together:
// "tenant_id" is entry 10 and case 10, and the last entry, 11, falls to the default case.
constexpr std::array<std::string_view, 12> token_keys{
    "access_token", "expires_in",     "refresh_token",  "Key",       "PrivateKey", "Kdf", "KdfIterations",
    "KdfMemory",    "KdfParallelism", "TwoFactorToken", "tenant_id", "tenant_slug"};
// Bits 0, 1 and 2 line up with access_token, expires_in and refresh_token, the three fields read
// without an optional reader.
constexpr store::StructLayout token_layout{"struct TokenResponse", token_keys, 0b111};

store::JsonResult<void> read_token_field(TokenResponse& t, std::size_t index, TextSlot slot) {
  using store::assign;
  switch (index) {
    case 0: return assign(t.access_token, store::as_text<crypto::SecretText>(store::read_text(slot)));
    case 1: return assign(t.expires_in, store::read_i64(slot));
    case 2: return assign(t.refresh_token, store::as_text<crypto::SecretText>(store::read_text(slot)));
    case 3: return assign(t.key, store::read_opt_text(slot));
    case 4: return assign(t.private_key, store::read_opt_text(slot));
    case 5: return assign(t.kdf, store::read_opt_i64(slot));
    case 6: return assign(t.kdf_iterations, store::read_opt_i64(slot));
    case 7: return assign(t.kdf_memory, store::read_opt_i64(slot));
    case 8: return assign(t.kdf_parallelism, store::read_opt_i64(slot));
    case 9: return assign(t.two_factor_token, store::read_opt_text(slot));
    case 10: return assign(t.tenant_id, store::read_opt_text(slot));
    default: return assign(t.tenant_slug, store::read_opt_text(slot));
  }
}

ApiError refresh_refusal(const HttpResponse& response) {
  // The status decides before the body is read, so a 429 counts as rate limiting even if its body
  // says "invalid_grant".
  if (response.status == 429) return rate_limited_error();
  auto body = store::read_error_body(response.body);
  // An unreadable error body becomes empty fields, not a separate failure: a 503 with such a body
  // gives status 503, an empty code and the default sentence.
  store::ErrorBody fields = body ? std::move(*body) : store::ErrorBody{};
  if (fields.error == "invalid_grant") return ApiError::unauthorized();
  return ApiError::status(response.status, fields.error.value_or(""),
                          fields.error_description.value_or("Falha ao renovar a sessão"));
}

}  // namespace

TokenResponse TokenResponse::clone() const {
  // The two secret texts need explicit clones; the other members copy plainly. A member added to
  // the struct but left out here would still compile and take its default in the copy.
  return {.access_token = access_token.clone(),
          .expires_in = expires_in,
          .refresh_token = refresh_token.clone(),
          .key = key,
          .private_key = private_key,
          .kdf = kdf,
          .kdf_iterations = kdf_iterations,
          .kdf_memory = kdf_memory,
          .kdf_parallelism = kdf_parallelism,
          .two_factor_token = two_factor_token,
          .tenant_id = tenant_id,
          .tenant_slug = tenant_slug};
}

std::expected<TokenResponse, ApiError> parse_token_response(std::string_view text) {
  return decode_answer<TokenResponse>(text, token_layout, read_token_field);
}

// Does not look at the status, so the caller checks success() first, as refresh_access_token does.
std::expected<TokenResponse, ApiError> read_token_response(const HttpResponse& response) {
  return parse_token_response(response.body);
}

void add_token_tenant_header(HttpRequest& request, std::optional<std::string_view> tenant) {
  if (!tenant || tenant->empty()) return;
  request.add_header(tenant_header_name(*tenant), *tenant);
}

std::expected<TokenResponse, ApiError> refresh_access_token(const ApiClient& client, std::string_view refresh_token,
                                                            std::optional<std::string_view> tenant) {
  HttpRequest request = new_api_request(client, Method::Post, "/identity/connect/token");
  const FormField fields[] = {
      {"grant_type", "refresh_token"}, {"refresh_token", refresh_token}, {"client_id", "desktop"}};
  set_form_body(request, fields);
  add_token_tenant_header(request, tenant);
  auto response = send_request(request);
  if (!response) return std::unexpected(response.error());
  if (!response->success()) return std::unexpected(refresh_refusal(*response));
  return read_token_response(*response);
}

}  // namespace tessary::api
