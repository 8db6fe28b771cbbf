#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "crypto/secret_text.h"
#include "store/models/item_text.h"
#include "store/models/json_error.h"
#include "store/models/json_text_reader.h"
#include "store/models/json_writer.h"

namespace tessary::store {

// The card part of an item, under the payload key "Card". Every field is a
// text (EncString text once sealed), the expiry month and year included.
template <class Text>
struct BasicCardData {
  std::optional<Text> cardholder_name;
  std::optional<Text> brand;
  std::optional<Text> number;
  std::optional<Text> exp_month;
  std::optional<Text> exp_year;
  std::optional<Text> code;

  // Reads the value under "Card"; null gives no card part.
  [[nodiscard]] static JsonResult<std::optional<BasicCardData>> from_value(nlohmann::json&& value);
  [[nodiscard]] static JsonResult<std::optional<BasicCardData>> from_str(JsonTextReader& reader);
  // Writes the member "Card" with all six keys.
  void serialize(JsonWriter& writer) const;

  [[nodiscard]] BasicCardData clone() const {
    return {clone_text(cardholder_name), clone_text(brand),    clone_text(number),
            clone_text(exp_month),       clone_text(exp_year), clone_text(code)};
  }
  bool operator==(const BasicCardData&) const = default;
};

using CardData = BasicCardData<std::string>;
using OpenedCardData = BasicCardData<crypto::SecretText>;
extern template struct BasicCardData<std::string>;
extern template struct BasicCardData<crypto::SecretText>;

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
template <class Text>
[[nodiscard]] std::optional<Text> BasicCardData<Text>::*card_data_field(std::size_t index) {
  using Card = BasicCardData<Text>;
  static constexpr std::optional<Text> Card::*fields[] = {&Card::cardholder_name, &Card::brand,    &Card::number,
                                                          &Card::exp_month,       &Card::exp_year, &Card::code};
  return fields[index];
}

// "CardholderName" 0, "Brand" 1, "Number" 2, "ExpMonth" 3, "ExpYear" 4,
// "Code" 5; exact bytes, case-sensitive; every other key is ignored.
[[nodiscard]] std::optional<std::size_t> card_data_field_key(std::string_view key);

}  // namespace tessary::store
