#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessary::app {

// A page call as the injected bridge script posts it: {token, cmd, args}.
struct BridgeRequest {
  std::string token;
  std::string command;
  nlohmann::json args;         // an object; any other value is kept for the command to refuse
  bool bytes_payload = false;  // "bytes": true, the page sent raw bytes instead of arguments
};

// Reads a posted message (its JSON text). Fails with a plain text when the
// message is not an object with a text "cmd".
[[nodiscard]] std::expected<BridgeRequest, std::string> parse_bridge_message(std::string_view json_text);

// Envelopes the bridge script unwraps: {"ok":true,"value":…} resolves the
// promise with the value, {"ok":false,"error":…} rejects it with the error.
std::string resolve_envelope(std::string_view result_json_text);
std::string reject_envelope(const nlohmann::json& error);

// "invalid args `{key}` for command `{command}`: {fault}"
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view fault);

// The arguments of "plugin:event|listen": {event, target, handler}.
struct ListenArgs {
  std::string event;
  std::optional<std::string> window_label;  // nullopt: events from any target
  std::uint32_t handler = 0;
};
[[nodiscard]] std::expected<ListenArgs, std::string> parse_listen_args(const nlohmann::json& args);

// The arguments of "plugin:event|unlisten": {event, eventId}.
struct UnlistenArgs {
  std::string event;
  std::uint32_t event_id = 0;
};
[[nodiscard]] std::expected<UnlistenArgs, std::string> parse_unlisten_args(const nlohmann::json& args);

// Event names: non-empty, letters, digits, "-", "/", ":" and "_" only.
bool valid_event_name(std::string_view name);

// The script that hands an event to a page-side handler.
// `payload_json` is one JSON value as text, inserted as written.
std::string event_delivery_script(std::uint32_t handler, std::string_view event, std::uint32_t id,
                                  std::string_view payload_json);

}  // namespace tessary::app
