/*
 * Sets up a server client around a trimmed base address and an HTTP client, either handed in or,
 * in create, made from options, whose failure is passed on.
 */
#include "api/api_client.h"

#include "api/url_rules.h"

namespace tessary::api {

ApiClient::ApiClient(std::string_view base_address, std::shared_ptr<const HttpClient> http) : http_(std::move(http)) {
  while (base_address.ends_with('/')) base_address.remove_suffix(1);
  base_address_ = std::string(base_address);
  loopback_http_ = is_loopback_http(base_address_);
}

std::expected<ApiClient, ApiError> ApiClient::create(std::string_view base_address, HttpClientOptions options) {
  auto http = HttpClient::create(std::move(options));
  if (!http) return std::unexpected(http.error());
  return ApiClient(base_address, std::move(*http));
}

}  // namespace tessary::api
