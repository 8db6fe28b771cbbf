/*
 * Turns the JSON text a page posts into checked requests, and builds the reply and script texts
 * that go back to it. parse_bridge_message splits a message into command, token and arguments; for
 * the two event commands, the arguments then go through parse_listen_args or parse_unlisten_args.
 * These share small readers that return either a value or the finished error text, so the first
 * faulty argument decides what the page is told. No state is kept between calls.
 */
#include "app/bridge/bridge_protocol.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include <fmt/format.h>

#include "app/bridge/wiped_json.h"
#include "store/models/secret_body.h"

namespace tessary::app {
namespace {

constexpr std::string_view kListen = "plugin:event|listen";
constexpr std::string_view kUnlisten = "plugin:event|unlisten";

// For "handler" the fault part reads "command plugin:event|listen missing required key handler",
// which invalid_args_text then wraps with the key and command once more.
std::string missing_key(std::string_view command, std::string_view key) {
  return invalid_args_text(key, command, fmt::format("command {} missing required key {}", command, key));
}

std::expected<std::string, std::string> read_event(const nlohmann::json& args, std::string_view command) {
  // The key is looked for before it is indexed, because operator[] on a const JSON object must not
  // be given a missing key. Arguments that are not an object are reported as a missing event.
  if (!args.is_object() || !args.contains("event")) return std::unexpected(missing_key(command, "event"));
  const auto& value = args["event"];
  if (!value.is_string() || !valid_event_name(value.get_ref<const std::string&>())) {
    return std::unexpected(invalid_args_text(
        "event", command, "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
  }
  return value.get<std::string>();
}

std::expected<std::uint32_t, std::string> read_id(const nlohmann::json& args, std::string_view key,
                                                  std::string_view command) {
  if (!args.contains(key)) return std::unexpected(missing_key(command, key));
  const auto& value = args[std::string(key)];
  // The range is checked in 64 bits before the cast, which would turn 4294967296 into 0. Negative
  // numbers and fractions fail the type test; 0 passes.
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(invalid_args_text(key, command, "expected an unsigned 32-bit integer"));
  }
  return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

// A missing target, null and kind "any" all give nullopt, meaning no window filter. {kind:
// "label", label: "main"} gives "main"; any other shape is an error rather than a silent "any".
std::expected<std::optional<std::string>, std::string> read_target(const nlohmann::json& args) {
  if (!args.contains("target") || args["target"].is_null()) return std::optional<std::string>{};
  const auto& target = args["target"];
  const auto bad =
      std::unexpected(invalid_args_text("target", kListen, "expected {kind: \"any\"} or {kind: \"label\", label}"));
  if (!target.is_object() || !target.contains("kind") || !target["kind"].is_string()) return bad;
  const auto& kind = target["kind"].get_ref<const std::string&>();
  if (kind == "any") return std::optional<std::string>{};
  if (kind == "label" && target.contains("label") && target["label"].is_string()) {
    return std::optional<std::string>{target["label"].get<std::string>()};
  }
  return bad;
}

}  // namespace

std::expected<BridgeRequest, std::string> parse_bridge_message(std::string_view json_text) {
  // The message may carry passwords: whatever is not handed on is wiped.
  store::SecretBody parsed(read_wiped_json(json_text));
  auto& message = *parsed.value;
  if (message.is_discarded() || !message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    return std::unexpected(std::string("invalid IPC message: expected an object with a command name"));
  }
  BridgeRequest request;
  request.command = message["cmd"].get<std::string>();
  // A missing token, or one that is not text, leaves the field empty instead of failing the parse.
  if (message.contains("token") && message["token"].is_string()) request.token = message["token"].get<std::string>();
  // Only the JSON value true counts, not 1 or "true". Such a call keeps the default empty
  // arguments object, even if the message also has "args".
  const bool bytes = message.contains("bytes") && message["bytes"] == true;
  if (bytes) request.bytes_payload = true;
  else if (message.contains("args")) request.args = std::move(message["args"]);
  return request;
}

std::string reject_reply(const nlohmann::json& error) {
  // The replace handler puts U+FFFD in place of invalid UTF-8, where the default would throw. A
  // plain text x becomes !"x", quotes included.
  return "!" + error.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string handed_reply(std::string_view token) { return "#" + std::string(token); }

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view fault) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, fault);
}

bool valid_event_name(std::string_view name) {
  // The empty test is needed because all_of is true for an empty range. Taking unsigned char keeps
  // bytes above 127 from reaching isalnum as negative values, which is undefined.
  return !name.empty() && std::ranges::all_of(name, [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

std::expected<ListenArgs, std::string> parse_listen_args(const nlohmann::json& args) {
  ListenArgs out;
  auto event = read_event(args, kListen);
  if (!event) return std::unexpected(event.error());
  out.event = std::move(*event);
  auto target = read_target(args);
  if (!target) return std::unexpected(target.error());
  out.window_label = std::move(*target);
  auto handler = read_id(args, "handler", kListen);
  if (!handler) return std::unexpected(handler.error());
  out.handler = *handler;
  return out;
}

std::expected<UnlistenArgs, std::string> parse_unlisten_args(const nlohmann::json& args) {
  UnlistenArgs out;
  auto event = read_event(args, kUnlisten);
  if (!event) return std::unexpected(event.error());
  out.event = std::move(*event);
  auto id = read_id(args, "eventId", kUnlisten);
  if (!id) return std::unexpected(id.error());
  out.event_id = *id;
  return out;
}

// The name is written as a JSON string, so quotes in it cannot end the literal early, but the
// payload must already be valid JSON. Handler 7, event "sends-changed", id 3 and payload null give
// window.__TESSARY__.__deliver(7, {"event":"sends-changed","id":3,"payload":null});
std::string event_delivery_script(std::uint32_t handler, std::string_view event, std::uint32_t id,
                                  std::string_view payload_json) {
  const std::string name = nlohmann::json(event).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return fmt::format(R"(window.__TESSARY__.__deliver({}, {{"event":{},"id":{},"payload":{}}});)", handler, name, id,
                     payload_json);
}

}  // namespace tessary::app
