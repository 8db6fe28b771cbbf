#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/models/json_error.h"
#include "store/models/json_text_reader.h"
#include "store/models/json_writer.h"

namespace tessary::store {

// The card part of an item, under the payload key "Card". Every field is a
// text (EncString text once sealed), the expiry month and year included.
struct CardData {
  std::optional<std::string> cardholder_name;
  std::optional<std::string> brand;
  std::optional<std::string> number;
  std::optional<std::string> exp_month;
  std::optional<std::string> exp_year;
  std::optional<std::string> code;

  // Reads the value under "Card"; null gives no card part.
  [[nodiscard]] static JsonResult<std::optional<CardData>> from_value(nlohmann::json&& value);
  [[nodiscard]] static JsonResult<std::optional<CardData>> from_str(JsonTextReader& reader);
  // Writes the member "Card" with all six keys.
  void serialize(JsonWriter& writer) const;

  bool operator==(const CardData&) const = default;
};

// The secure-note part, under the payload key "SecureNote": its kind, a
// plain integer that is 0 when not given.
struct SecureNoteData {
  std::int64_t type = 0;

  [[nodiscard]] static JsonResult<std::optional<SecureNoteData>> from_value(nlohmann::json&& value);
  [[nodiscard]] static JsonResult<std::optional<SecureNoteData>> from_str(JsonTextReader& reader);
  // Writes the member "SecureNote".
  void serialize(JsonWriter& writer) const;

  bool operator==(const SecureNoteData&) const = default;
};

// The card keys in field order and the field of each position.
[[nodiscard]] const std::array<std::string_view, 6>& card_data_keys();
[[nodiscard]] std::optional<std::string> CardData::* card_data_field(std::size_t index);

// "CardholderName" 0, "Brand" 1, "Number" 2, "ExpMonth" 3, "ExpYear" 4,
// "Code" 5; exact bytes, case-sensitive; every other key is ignored.
[[nodiscard]] std::optional<std::size_t> card_data_field_key(std::string_view key);

}  // namespace tessary::store
