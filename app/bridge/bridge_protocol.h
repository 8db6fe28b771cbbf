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
  nlohmann::json args = nlohmann::json::object();  // any other value is kept for the command to refuse
  bool bytes_payload = false;                      // "bytes": true, the page sent raw bytes instead of arguments
};

// Reads a posted message (its JSON text). Fails with a plain text when the
// message is not an object with a text "cmd".
[[nodiscard]] std::expected<BridgeRequest, std::string> parse_bridge_message(std::string_view json_text);

// The reply to a page call, as the bridge script reads it:
//   a JSON text        the call resolves with its value (the command's answer as written);
//   "!" and a JSON text  it rejects with that value (an error object or a plain text);
//   "#" and a token    it resolves with the value the web process's answer
//                      extension parsed from the file sent with the token.
// A command's answer never starts with "!" or "#", as no JSON text does.
// An answer at least this long is handed to the answer extension when it is
// loaded. Measured on one loaded core (bench/shell_bench.sh), an answer of
// 256 KiB took 2-4 ms handed against 7-8 ms in the reply, one of 64 KiB the
// same either way; 1 MiB and 4 MiB took 17 and 81-86 ms handed, 47-79 and
// 408-460 ms in the reply. Handed, it leaves no script string of itself in
// the program.
inline constexpr std::size_t kHandedAnswerSize = 64 * 1024;
[[nodiscard]] inline bool is_handed_answer(std::string_view json_text) { return json_text.size() >= kHandedAnswerSize; }
std::string reject_reply(const nlohmann::json& error);
std::string handed_reply(std::string_view token);
// The name of the message that carries a large answer's file to the answer extension, with "(s)" its token.
inline constexpr const char* kAnswerMessage = "tessary-answer";
// The name of the message the answer extension sends to the view from each
// web process it is loaded in, when the process makes the view's page.
inline constexpr const char* kAnswerExtensionLoadedMessage = "tessary-answer-extension-loaded";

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
