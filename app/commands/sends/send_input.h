#pragma once
// What send_save receives and the checks it makes before anything leaves the
// computer: reading the input record, the field rules in their fixed order,
// the dates, the recipients and the request bodies built from the checked
// values.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/error.h"
#include "crypto/secret_text.h"
#include "store/models/json_error.h"

namespace tessary::app::commands {

struct DeliveryInput {
  std::string mode;
  std::optional<std::string> scheduled_at;
  std::optional<std::string> recurring_every;
};

struct SendInput {
  std::int64_t send_type = 0;
  std::string name;
  std::optional<std::string> notes;
  std::optional<std::string> text;
  bool hidden = false;
  std::optional<std::string> file_path;
  std::optional<crypto::SecretText> password;  // the access code as typed
  std::optional<std::int64_t> max_access_count;
  std::optional<std::string> expiration_date;
  std::string deletion_date;
  bool disabled = false;
  bool hide_email = false;
  std::vector<std::string> recipients;
  bool keep_delivery = false;
  std::optional<DeliveryInput> delivery;
};

// Required: sendType, name, deletionDate (and mode inside delivery); the
// booleans and recipients may be absent but not null.
[[nodiscard]] store::JsonResult<SendInput> read_send_input(nlohmann::json& value);

using SendTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// An RFC 3339 date-time ("T", "t" or a blank between date and time, an
// optional fraction, "Z", "z" or ±hh:mm, second 60 taken as a leap second)
// as a UTC instant; else INVALID_INPUT "{label} inválida".
[[nodiscard]] AppResult<SendTime> parse_send_date(std::string_view text, std::string_view label);
// UTC with exactly three (truncated) fraction digits and "Z".
[[nodiscard]] std::string format_send_date(SendTime when);

// The fields shared by every Send body, checked and normalized.
struct SendFields {
  std::string name;
  std::optional<std::string> notes;
  std::optional<std::int64_t> max_access_count;
  std::optional<std::string> expiration;
  std::string deletion;
  std::vector<std::string> recipients;
  std::optional<nlohmann::json> delivery;  // only with recipients and a given delivery
};

// The checks that need no account, in order: the id, name, notes, maximum
// accesses, dates against `now`, recipients and their delivery.
[[nodiscard]] AppResult<SendFields> check_send_fields(const std::optional<std::string>& id, const SendInput& input,
                                                      SendTime now);

// The access code trimmed (blank: none); over 255 characters refused.
[[nodiscard]] AppResult<std::optional<crypto::SecretText>> check_access_code(const SendInput& input);

// {"text": as given, "hidden"} for a text that is not blank; a blank one is
// refused when `required`, else none.
[[nodiscard]] AppResult<std::optional<nlohmann::json>> build_send_text(const SendInput& input, bool required);

// The recipient address check (already trimmed and lower-cased).
[[nodiscard]] bool is_recipient_address(std::string_view address);

// The content type of a file Send, from its name's extension.
[[nodiscard]] std::string guess_content_type(std::string_view file_name);

// Largest Send file: 100 MiB.
inline constexpr std::uint64_t kMaxSendFileBytes = 104'857'600;

// The Send body's keys that every request carries, plus "password" when an
// access code remains.
[[nodiscard]] nlohmann::json send_body(const SendFields& fields, bool hide_email,
                                       const std::optional<crypto::SecretText>& access_code);

}  // namespace tessary::app::commands
