#pragma once
// The one rule by which a server address is accepted: https, or plain http
// only to a loopback host.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::api {

// An absolute URL whose host, in normal form (names lower-cased, IPv4 in
// dotted decimal, IPv6 in brackets), is "localhost", "127.0.0.1" or "[::1]".
// Percent-encoded host names do not count.
[[nodiscard]] bool is_loopback_url(std::string_view url);
// An absolute "http" URL (any letter case) with a loopback host; the port
// does not matter. A text that does not parse is not.
[[nodiscard]] bool is_loopback_http(std::string_view url);

// A server address typed by a user, stored in a profile or read from the
// configuration: Unicode White_Space trimmed at both ends and every trailing
// "/" removed, then accepted when it is an absolute https URL (or loopback
// http) with a host and without user name or password. Gives the cleaned
// text otherwise exactly as typed (case, port, path and query kept).
[[nodiscard]] std::optional<std::string> normalize_server_url(std::string_view text);

// Checks an address the program is about to contact: absolute, with a host,
// "https", or "http" when `is_loopback_http` holds and plain http to
// loopback is allowed. Gives the scheme to restrict the transfer to, or the
// reason for refusing it.
[[nodiscard]] std::expected<std::string, std::string> check_server_url(std::string_view url, bool allow_loopback_http);

}  // namespace tessary::api
