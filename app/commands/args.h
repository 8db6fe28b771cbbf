#pragma once
// The arguments of one command call and their readers. Every argument is
// read once, by its camelCase key, in the order the command lists them; the
// first fault ends the call with the plain text
//   "invalid args `{key}` for command `{command}`: {fault}"
// (not an AppError), and the command body does not run.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "crypto/secret_text.h"
#include "store/models/json_error.h"

namespace tessary::app::commands {

// An argument fault, as the call is rejected with it.
using ArgFault = std::string;
template <class T>
using ArgResult = std::expected<T, ArgFault>;

// "command {command} missing required key {key}"
[[nodiscard]] std::string missing_key_fault(std::string_view command, std::string_view key);
// "command {command} expected a value for key {key} but the IPC call used a bytes payload"
[[nodiscard]] std::string bytes_payload_fault(std::string_view command, std::string_view key);

// A record reader: takes the parsed value over (texts are moved out) and
// gives the record or the JSON reader's refusal.
template <class Read>
using RecordOf = typename std::invoke_result_t<Read, nlohmann::json&>::value_type;

class CommandArgs {
 public:
  // `args` is the call's arguments object (any other value has no keys);
  // `bytes_payload` marks a call that sent raw bytes instead.
  CommandArgs(std::string_view command, nlohmann::json args, bool bytes_payload = false);
  // The arguments may hold passwords: every text left in them is wiped.
  ~CommandArgs();
  CommandArgs(const CommandArgs&) = delete;
  CommandArgs& operator=(const CommandArgs&) = delete;

  [[nodiscard]] std::string_view command() const { return command_; }

  // A JSON string.
  [[nodiscard]] ArgResult<std::string> text(std::string_view key);
  // A JSON string that is a secret (a password, a code): held where it is
  // wiped on every path, the argument's own copy wiped at once.
  [[nodiscard]] ArgResult<crypto::SecretText> secret(std::string_view key);
  // A JSON string; absent or null give none (an empty string stays empty).
  [[nodiscard]] ArgResult<std::optional<std::string>> opt_text(std::string_view key);
  // A JSON array of strings (null refused).
  [[nodiscard]] ArgResult<std::vector<std::string>> texts(std::string_view key);
  [[nodiscard]] ArgResult<bool> boolean(std::string_view key);
  // A JSON integer of the signed 64-bit range; 1.0, 1e3, 1.5 and integers
  // beyond the range are refused.
  [[nodiscard]] ArgResult<std::int64_t> i64(std::string_view key);
  // Any JSON value; absent or null give none.
  [[nodiscard]] ArgResult<std::optional<nlohmann::json>> opt_any(std::string_view key);

  // A named record read by `read` (nlohmann::json& -> JsonResult<Record>).
  template <class Read>
  [[nodiscard]] ArgResult<RecordOf<Read>> record(std::string_view key, Read&& read) {
    auto value = required_value(key);
    if (!value) return std::unexpected(std::move(value.error()));
    return converted(key, read(**value));
  }
  // As `record`; absent or null give none.
  template <class Read>
  [[nodiscard]] ArgResult<std::optional<RecordOf<Read>>> opt_record(std::string_view key, Read&& read) {
    auto value = optional_value(key);
    if (!value) return std::unexpected(std::move(value.error()));
    if (*value == nullptr) return std::optional<RecordOf<Read>>();
    auto record = converted(key, read(**value));
    if (!record) return std::unexpected(std::move(record.error()));
    return std::optional<RecordOf<Read>>(std::move(*record));
  }

 private:
  // The member `key` of the arguments object; null when there is none.
  [[nodiscard]] nlohmann::json* find(std::string_view key);
  // The value of a required key, or its fault.
  [[nodiscard]] ArgResult<nlohmann::json*> required_value(std::string_view key);
  // The value of an optional key; null when it is absent or JSON null.
  [[nodiscard]] ArgResult<nlohmann::json*> optional_value(std::string_view key);
  [[nodiscard]] ArgFault refused(std::string_view key, std::string_view fault) const;

  template <class T>
  [[nodiscard]] ArgResult<T> converted(std::string_view key, store::JsonResult<T>&& read) const {
    if (!read) return std::unexpected(refused(key, read.error().message()));
    return std::move(*read);
  }

  std::string command_;
  nlohmann::json args_;
  bool bytes_payload_;
};

// Readers of the argument kinds over one parsed value, for records that
// hold such members.
// A JSON array of strings; anything else, null included, refused naming "a sequence".
[[nodiscard]] store::JsonResult<std::vector<std::string>> read_text_list(nlohmann::json& value);

}  // namespace tessary::app::commands
