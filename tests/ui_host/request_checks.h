#pragma once
// The test host's rules for what reaches it: the exact loopback Host and
// Origin of this run, the run's token in a request header, the content-
// security policy it serves, and the fresh data folder it insists on.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::test_host {

// Header of a command call that carries the run's token.
inline constexpr std::string_view kTokenHeader = "X-Tessary-Token";
// A WebSocket offers the token as one of its subprotocols, this prefix then
// the token, beside kEventsProtocol, the one the host answers with.
inline constexpr std::string_view kTokenProtocolPrefix = "tessary-token.";
inline constexpr std::string_view kEventsProtocol = "tessary-events";

enum class Refusal { none, wrong_host, wrong_origin, wrong_token };

// What identifies this run to a request: the port it listens on and its token.
struct HostIdentity {
  std::uint16_t port = 0;
  std::string token;

  [[nodiscard]] std::string host() const;    // "127.0.0.1:{port}"
  [[nodiscard]] std::string origin() const;  // "http://127.0.0.1:{port}"
};

// The headers of one request the checks read; nullopt for an absent header.
struct RequestHeaders {
  std::optional<std::string_view> host;
  std::optional<std::string_view> origin;
  std::optional<std::string_view> token;      // kTokenHeader
  std::optional<std::string_view> protocols;  // Sec-WebSocket-Protocol
};

// A page asset: the Host must be exact; an Origin, when sent, must be ours.
[[nodiscard]] Refusal check_asset_request(const HostIdentity& id, const RequestHeaders& h);
// A command call: exact Host, exact Origin (required) and the token header.
[[nodiscard]] Refusal check_call_request(const HostIdentity& id, const RequestHeaders& h);
// The event socket: exact Host, exact Origin, and the token among the offered subprotocols.
[[nodiscard]] Refusal check_socket_request(const HostIdentity& id, const RequestHeaders& h);

[[nodiscard]] std::string_view refusal_text(Refusal r);

// Fresh token material: 32 random bytes as 64 lower-case hex digits.
[[nodiscard]] std::string make_token();
// A token the host accepts from its caller: 64 hex digits or more.
[[nodiscard]] bool acceptable_token(std::string_view token);

// The production policy with its connect-src replaced by this host's own
// origin (HTTP and WebSocket) and nothing else; every other directive as is.
[[nodiscard]] std::string host_policy(std::string_view production_policy, std::uint16_t port);

// Why `dir` is not a fresh data folder (an existing, empty directory of
// ours under the system's temporary folder, not a link); nullopt when it is.
[[nodiscard]] std::optional<std::string> data_dir_problem(const std::filesystem::path& dir);

}  // namespace tessary::test_host
