#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "api/api_error.h"
#include "api/http_client.h"

namespace tessary::api {

// One server client: the account server's base address and the shared HTTP
// client. Access token and tenant are passed with every call, never kept.
// Cheap to copy; copies share the HTTP client and its connections.
class ApiClient {
 public:
  // Every trailing '/' of the base address is removed.
  ApiClient(std::string_view base_address, std::shared_ptr<const HttpClient> http);

  // A client with an HTTP client of its own.
  [[nodiscard]] static std::expected<ApiClient, ApiError> create(std::string_view base_address,
                                                                 HttpClientOptions options = {});

  [[nodiscard]] const std::string& base_address() const { return base_address_; }
  [[nodiscard]] const HttpClient& http() const { return *http_; }
  [[nodiscard]] const std::shared_ptr<const HttpClient>& http_handle() const { return http_; }
  // True when the account server itself is plain http on a loopback host
  // (test and development set-ups); only then may storage targets be too.
  [[nodiscard]] bool loopback_http() const { return loopback_http_; }

 private:
  std::string base_address_;
  std::shared_ptr<const HttpClient> http_;
  bool loopback_http_ = false;
};

}  // namespace tessary::api
