#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "crypto/secret_text.h"
#include "store/models/authenticator_data.h"
#include "store/models/card_data.h"
#include "store/models/field_data.h"
#include "store/models/identity_data.h"
#include "store/models/json_error.h"
#include "store/models/json_writer.h"
#include "store/models/login_data.h"

namespace tessary::store {

// The payload of one vault item in its PascalCase JSON form, over its text
// type: CipherData holds EncString texts once the vault core has sealed the
// item (ciphertext, so it copies freely and needs no wiping), OpenedCipherData
// the opened texts (SecretText: wiped when released, copied only through
// clone()). The record carries every text unchanged and checks nothing of the
// type number or of which parts are present.
template <class Text>
struct BasicCipherData {
  std::int64_t type = 0;  // 1 login, 2 secure note, 3 card, 4 identity, 5 authenticator
  Text name;
  std::optional<Text> notes;
  bool favorite = false;
  std::int64_t reprompt = 0;
  std::optional<BasicLoginData<Text>> login;
  std::optional<SecureNoteData> secure_note;
  std::optional<BasicCardData<Text>> card;
  std::optional<BasicIdentityData<Text>> identity;
  std::optional<BasicAuthenticatorData<Text>> authenticator;
  std::vector<BasicFieldData<Text>> fields;
  std::vector<BasicPasswordHistoryData<Text>> password_history;
  std::optional<bool> edit;

  // Reads a parsed value (a server item object, an import item) after
  // capitalising the first letter of every key of a copy; the caller's value
  // is left unchanged (an opened read wipes the texts of its copy). Errors
  // carry no position.
  [[nodiscard]] static JsonResult<BasicCipherData> from_value(const nlohmann::json& value);
  // Reads a parsed value with its keys as they stand (the interface's item
  // data): only the exact PascalCase keys count. The texts are moved out of
  // `value`, and an opened read wipes what is left in it. Errors carry no
  // position.
  [[nodiscard]] static JsonResult<BasicCipherData> from_exact_value(nlohmann::json& value);
  // Reads JSON text holding exactly one value (white space around it
  // allowed); keys count only in their exact PascalCase form, a repeated
  // known key is an error, errors carry line and column.
  [[nodiscard]] static JsonResult<BasicCipherData> from_str(std::string_view text);
  // Writes the record as one compact object at the writer's position.
  void serialize(JsonWriter& writer) const;

  [[nodiscard]] BasicCipherData clone() const;
  bool operator==(const BasicCipherData&) const = default;
};

using CipherData = BasicCipherData<std::string>;
using OpenedCipherData = BasicCipherData<crypto::SecretText>;
extern template struct BasicCipherData<std::string>;
extern template struct BasicCipherData<crypto::SecretText>;

// Texts as views into storage the record does not own: the sealed texts of
// a stored row, the opened texts of an export's item. serialize() is defined
// for it, and the reader below.
using CipherDataView = BasicCipherData<std::string_view>;

// JSON text read as from_str reads it (the same keys, rules and errors), its
// texts as views: into `text`, or for a string with an escape into
// `decoded`, which is emptied and given room for the whole text first. The
// views last while `text` and `decoded` do, until the next read into `decoded`.
[[nodiscard]] JsonResult<CipherDataView> read_cipher_data_view(std::string_view text, std::string& decoded);

// The record as compact JSON text in the declared key order.
[[nodiscard]] std::string cipher_data_to_json(const CipherData& data);

// "Type" 0, "Name" 1, "Notes" 2, "Favorite" 3, "Reprompt" 4, "Login" 5,
// "SecureNote" 6, "Card" 7, "Identity" 8, "Authenticator" 9, "Fields" 10,
// "PasswordHistory" 11, "Edit" 12; every other key is ignored.
[[nodiscard]] std::optional<std::size_t> cipher_data_field_key(std::string_view key);

}  // namespace tessary::store
