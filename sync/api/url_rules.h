#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tessary::api {

// "localhost", "127.0.0.1" or "[::1]" exactly (percent-encoded forms do
// not count).
[[nodiscard]] bool is_loopback_host(std::string_view encoded_host);
// An absolute URL whose host is a loopback host.
[[nodiscard]] bool is_loopback_url(std::string_view url);
// An absolute "http" URL with a loopback host (test and development set-ups).
[[nodiscard]] bool is_loopback_http_url(std::string_view url);

// Checks an address the program is about to contact: absolute, with a host,
// "https", or "http" when the host is loopback and plain http to loopback
// is allowed. Gives the scheme to restrict the transfer to, or the reason
// for refusing it.
[[nodiscard]] std::expected<std::string, std::string> check_server_url(std::string_view url, bool allow_loopback_http);

}  // namespace tessary::api
