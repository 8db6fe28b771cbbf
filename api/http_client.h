#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/api_error.h"
#include "api/product_version.h"
#include "crypto/secret_text.h"

namespace tessary::api {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

enum class Method : std::uint8_t { Get, Post, Put, Delete };
[[nodiscard]] std::string_view method_name(Method method);

// Largest answer body read into memory unless a request sets its own limit;
// a full sync of a large vault fits with room to spare.
inline constexpr std::size_t default_max_response_bytes = 256u * 1024u * 1024u;

struct HttpClientOptions {
  std::string user_agent = default_user_agent();
  // Whole-request limit of ordinary calls.
  std::chrono::milliseconds request_timeout{30'000};
  std::chrono::milliseconds connect_timeout{5'000};
  // Long transfers (storage uploads) are bounded by inactivity instead:
  // they fail when no byte moves in either direction for this long.
  std::chrono::milliseconds idle_timeout{30'000};
  // PEM file of the certificate authorities to trust instead of the
  // system store; empty for the system store. Verification is always on.
  std::string ca_file;
  std::size_t max_response_bytes = default_max_response_bytes;
};

class HttpClient;

// A request ready to be sent. One that could not be built carries the
// reason in `failure` and is never put on the wire.
struct HttpRequest {
  std::shared_ptr<const HttpClient> client;
  Method method = Method::Get;
  std::string url;
  HeaderList headers;
  // The "Authorization" value ("Bearer {token}"), sent before `headers`; kept
  // apart from them so the credential is only ever in a wiping text.
  crypto::SecretText authorization;
  std::string body;
  // When not empty, sent in order as the body instead of `body`, so large
  // payloads travel without being copied into one buffer.
  std::vector<std::string> body_parts;
  std::optional<std::string> failure;
  // "https", or "http" for an address already checked to be loopback.
  std::string protocol = "https";
  // True for transfers bounded by inactivity rather than total time.
  bool idle_bounded = false;
  std::optional<std::size_t> max_response_bytes;
  // Error reported when the answer is larger than allowed; a Network
  // error naming the limit when unset.
  std::optional<ApiError> too_large_error;

  HttpRequest() = default;
  HttpRequest(HttpRequest&&) noexcept = default;
  HttpRequest& operator=(HttpRequest&&) noexcept = default;
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;
  // Bodies may carry credentials (login form, refresh token).
  ~HttpRequest();

  // Adds a header; a value with a control character other than tab, or
  // a bad name, marks the request failed instead.
  void add_header(std::string_view name, std::string_view value);
  // Sets `authorization` to "{scheme} {credentials}", checked as add_header
  // checks a value.
  void set_authorization(std::string_view scheme, std::string_view credentials);
  void fail(std::string reason);
  [[nodiscard]] bool failed() const { return failure.has_value(); }
};

struct HttpResponse {
  std::uint16_t status = 0;
  HeaderList headers;
  std::string body;

  HttpResponse() = default;
  HttpResponse(HttpResponse&&) noexcept = default;
  HttpResponse& operator=(HttpResponse&&) noexcept = default;
  HttpResponse(const HttpResponse&) = delete;
  HttpResponse& operator=(const HttpResponse&) = delete;
  // Answers may carry tokens and keys.
  ~HttpResponse();

  [[nodiscard]] bool success() const { return status >= 200 && status <= 299; }
  // Last value of a header, names compared without regard to ASCII case.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

// The HTTP client behind every ApiClient of one server: user agent,
// time-outs, trust store and a pool of libcurl handles, so that connections
// are reused. Safe to use from several threads at once; each call blocks
// its thread until the exchange ends. Redirects are never followed (a 3xx
// is an answer like any other) and nothing is ever logged.
class HttpClient {
 public:
  [[nodiscard]] static std::expected<std::shared_ptr<HttpClient>, ApiError> create(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  [[nodiscard]] const HttpClientOptions& options() const { return options_; }

  // Sends the request once. Network when no answer arrived or the request
  // was marked failed; otherwise the answer, whatever its status.
  [[nodiscard]] std::expected<HttpResponse, ApiError> perform(const HttpRequest& request) const;

 private:
  struct Pool;
  explicit HttpClient(HttpClientOptions options);
  HttpClientOptions options_;
  std::unique_ptr<Pool> pool_;
};

}  // namespace tessary::api
