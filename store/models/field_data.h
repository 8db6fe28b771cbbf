#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crypto/secret_text.h"
#include "store/models/item_text.h"
#include "store/models/json_error.h"
#include "store/models/json_text_reader.h"
#include "store/models/json_writer.h"

namespace tessary::store {

// One custom field of an item: name and value (EncString text once sealed),
// a plain type code (0 when not given) and an optional linked id.
template <class Text>
struct BasicFieldData {
  std::optional<Text> name;
  std::optional<Text> value;
  std::int64_t type = 0;
  std::optional<std::int64_t> linked_id;

  [[nodiscard]] BasicFieldData clone() const { return {clone_text(name), clone_text(value), type, linked_id}; }
  bool operator==(const BasicFieldData&) const = default;
};

// One password the item no longer uses, with the plain time it stopped
// being used.
template <class Text>
struct BasicPasswordHistoryData {
  std::optional<Text> password;
  std::optional<std::string> last_used_date;

  [[nodiscard]] BasicPasswordHistoryData clone() const { return {clone_text(password), last_used_date}; }
  bool operator==(const BasicPasswordHistoryData&) const = default;
};

using FieldData = BasicFieldData<std::string>;
using PasswordHistoryData = BasicPasswordHistoryData<std::string>;
using OpenedFieldData = BasicFieldData<crypto::SecretText>;
using OpenedPasswordHistoryData = BasicPasswordHistoryData<crypto::SecretText>;

// The value under "Fields" / "PasswordHistory": null gives the empty list.
// Defined for std::string and crypto::SecretText.
template <class Text>
[[nodiscard]] JsonResult<std::vector<BasicFieldData<Text>>> read_field_list(nlohmann::json&& value);
template <class Text>
[[nodiscard]] JsonResult<std::vector<BasicFieldData<Text>>> read_field_list(JsonTextReader& reader);
template <class Text>
[[nodiscard]] JsonResult<std::vector<BasicPasswordHistoryData<Text>>> read_password_history_list(
    nlohmann::json&& value);
template <class Text>
[[nodiscard]] JsonResult<std::vector<BasicPasswordHistoryData<Text>>> read_password_history_list(
    JsonTextReader& reader);

// Write the members "Fields" and "PasswordHistory", the empty list as [].
template <class Text>
void write_field_list(JsonWriter& writer, const std::vector<BasicFieldData<Text>>& fields);
template <class Text>
void write_password_history_list(JsonWriter& writer, const std::vector<BasicPasswordHistoryData<Text>>& history);

}  // namespace tessary::store
