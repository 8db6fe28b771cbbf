/*
 * Reads typed arguments out of the JSON a command was called with and words the faults when they
 * don't fit. Typed getters first look the key up as required or optional, then hand the value to a
 * reader from the store models, whose error is wrapped with the command and key. The arguments are
 * owned by the object, and lookups return pointers into them that are valid only while it lives.
 */
#include "app/commands/args.h"

#include <fmt/format.h>

#include "app/bridge/bridge_protocol.h"
#include "store/models/item_text.h"
#include "store/models/json_struct_reader.h"
#include "store/models/json_text_reader.h"

namespace tessary::app::commands {

using nlohmann::json;

std::string missing_key_fault(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string bytes_payload_fault(std::string_view command, std::string_view key) {
  return fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key);
}

// Null is refused before the list reader sees it, with a text that names the expected sequence.
store::JsonResult<std::vector<std::string>> read_text_list(json& value) {
  if (value.is_null()) {
    return std::unexpected(store::JsonError{"invalid type: null, expected " + std::string(store::expect::sequence)});
  }
  return store::read_list(store::ValueSlot{value}, [](store::ValueSlot slot) { return store::read_text(slot); });
}

CommandArgs::CommandArgs(std::string_view command, json args, bool bytes_payload)
    : command_(command), args_(std::move(args)), bytes_payload_(bytes_payload) {}

// Wipes the texts still held in the arguments, since passwords and other secrets arrive through
// them.
CommandArgs::~CommandArgs() { store::wipe_texts(args_); }

ArgFault CommandArgs::refused(std::string_view key, std::string_view fault) const {
  return invalid_args_text(key, command_, fault);
}

// Arguments that aren't an object hold no keys, so the result is null, the same as for an absent
// key.
json* CommandArgs::find(std::string_view key) {
  if (!args_.is_object()) return nullptr;
  const auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

ArgResult<json*> CommandArgs::required_value(std::string_view key) {
  // Checked before the lookup, so a bytes payload is reported as such and not as a missing key.
  if (bytes_payload_) return std::unexpected(refused(key, bytes_payload_fault(command_, key)));
  json* value = find(key);
  // A null value is the reader's to refuse, with its own text.
  if (value == nullptr) return std::unexpected(refused(key, missing_key_fault(command_, key)));
  return value;
}

// Has three outcomes: a fault for a bytes payload, a null pointer for an absent key or a JSON
// null, and otherwise the value. Callers must test the pointer before using it.
ArgResult<json*> CommandArgs::optional_value(std::string_view key) {
  if (bytes_payload_) return std::unexpected(refused(key, bytes_payload_fault(command_, key)));
  json* value = find(key);
  if (value == nullptr || value->is_null()) return nullptr;
  return value;
}

ArgResult<std::string> CommandArgs::text(std::string_view key) {
  auto value = required_value(key);
  if (!value) return std::unexpected(std::move(value.error()));
  // The first star takes the pointer out of the result and the second reaches the value it points
  // to.
  return converted(key, store::read_text(store::ValueSlot{**value}));
}

ArgResult<crypto::SecretText> CommandArgs::secret(std::string_view key) {
  auto value = required_value(key);
  if (!value) return std::unexpected(std::move(value.error()));
  // Reads like text() but delivers the result as SecretText, keeping the same faults.
  return converted(key, store::as_text<crypto::SecretText>(store::read_text(store::ValueSlot{**value})));
}

ArgResult<std::optional<std::string>> CommandArgs::opt_text(std::string_view key) {
  auto value = optional_value(key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (*value == nullptr) return std::optional<std::string>();
  return converted(key, store::read_opt_text(store::ValueSlot{**value}));
}

ArgResult<std::vector<std::string>> CommandArgs::texts(std::string_view key) { return record(key, read_text_list); }

ArgResult<bool> CommandArgs::boolean(std::string_view key) {
  auto value = required_value(key);
  if (!value) return std::unexpected(std::move(value.error()));
  return converted(key, store::read_bool(store::ValueSlot{**value}));
}

ArgResult<std::int64_t> CommandArgs::i64(std::string_view key) {
  auto value = required_value(key);
  if (!value) return std::unexpected(std::move(value.error()));
  return converted(key, store::read_i64(store::ValueSlot{**value}));
}

ArgResult<std::optional<json>> CommandArgs::opt_any(std::string_view key) {
  auto value = optional_value(key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (*value == nullptr) return std::optional<json>();
  // Moves the value out of the arguments, which leaves a null behind. A second read of the same
  // key would therefore find it absent.
  return std::optional<json>(std::move(**value));
}

}  // namespace tessary::app::commands
