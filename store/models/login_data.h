#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "crypto/secret_text.h"
#include "store/models/item_text.h"
#include "store/models/json_error.h"
#include "store/models/json_text_reader.h"
#include "store/models/json_writer.h"

namespace tessary::store {

// One website address of a login: the address (EncString text once sealed)
// and its plain match code.
template <class Text>
struct BasicUriData {
  std::optional<Text> uri;
  std::optional<std::int64_t> match;

  [[nodiscard]] BasicUriData clone() const { return {clone_text(uri), match}; }
  bool operator==(const BasicUriData&) const = default;
};

// The login part of an item, under the payload key "Login".
template <class Text>
struct BasicLoginData {
  std::optional<Text> username;
  std::optional<Text> password;
  std::optional<Text> totp;
  std::vector<BasicUriData<Text>> uris;
  std::optional<std::string> password_revision_date;  // plain RFC 3339 text

  // Reads the value under "Login" from a parsed value (already key
  // capitalised), taking it over. Null gives no login part.
  [[nodiscard]] static JsonResult<std::optional<BasicLoginData>> from_value(nlohmann::json&& value);
  // The same from JSON text at the reader's position.
  [[nodiscard]] static JsonResult<std::optional<BasicLoginData>> from_str(JsonTextReader& reader);
  // Writes the member "Login" into the payload object being written.
  void serialize(JsonWriter& writer) const;

  [[nodiscard]] BasicLoginData clone() const {
    return {clone_text(username), clone_text(password), clone_text(totp), clone_list(uris), password_revision_date};
  }
  bool operator==(const BasicLoginData&) const = default;
};

using UriData = BasicUriData<std::string>;
using LoginData = BasicLoginData<std::string>;
using OpenedUriData = BasicUriData<crypto::SecretText>;
using OpenedLoginData = BasicLoginData<crypto::SecretText>;
extern template struct BasicLoginData<std::string>;
extern template struct BasicLoginData<crypto::SecretText>;

// The value under "Uris": null gives the empty list.
[[nodiscard]] JsonResult<std::vector<UriData>> read_uri_list(nlohmann::json&& value);
[[nodiscard]] JsonResult<std::vector<UriData>> read_uri_list(JsonTextReader& reader);

// "Username" 0, "Password" 1, "Totp" 2, "Uris" 3, "PasswordRevisionDate" 4;
// exact bytes, case-sensitive; every other key is ignored.
[[nodiscard]] std::optional<std::size_t> login_data_field_key(std::string_view key);

}  // namespace tessary::store
