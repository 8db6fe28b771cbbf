#pragma once
// The notifications hub's wire texts (SignalR JSON hub protocol, version 1,
// the small part of it the desktop needs), the hub address, the one-time
// ticket, and the notices a received text asks for. No state, no I/O except
// the ticket request.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_client.h"
#include "api/api_error.h"
#include "crypto/secret_text.h"

namespace tessary::clients {

// Ends every record the client sends; received texts are cut at it.
inline constexpr char kHubRecordSeparator = '\x1e';
// Sent once, right after the WebSocket opened (32 bytes).
inline constexpr std::string_view kHubHandshake = "{\"protocol\":\"json\",\"version\":1}\x1e";
// Sent at every keep-alive tick (11 bytes).
inline constexpr std::string_view kHubKeepAlive = "{\"type\":6}\x1e";

// What one received record asks the desktop to do.
enum class HubNotice : std::uint8_t { Sync, SendsChanged, SessionRevoked };

// The notices of one received text message, in the order of its records.
// Never fails: a record that is not JSON, not an invocation of
// "ReceiveMessage" or of an unknown argument type is skipped.
[[nodiscard]] std::vector<HubNotice> parse_hub_message(std::string_view text);

// The hub address of an account server: every trailing '/' removed,
// "https://" → "wss://", "http://" → "ws://" (case-sensitive prefixes; any
// other text unchanged), then "/notifications/hub".
[[nodiscard]] std::string hub_url(std::string_view base_address);

// Reads the ticket answer: {"ticket": text} (other keys ignored) or a
// one-element array holding the text. Anything else is Decode.
[[nodiscard]] std::expected<std::string, api::ApiError> read_hub_ticket(std::string_view body);

// POST "/notifications/hub/ticket" without body, authorised with the access
// token and tenant: the one-time ticket of one connection attempt.
[[nodiscard]] std::expected<std::string, api::ApiError> request_hub_ticket(const api::ApiClient& client,
                                                                           const crypto::SecretText& access_token,
                                                                           std::string_view tenant);

}  // namespace tessary::clients
