#include "store/models/cipher_data.h"

#include <array>

#include <openssl/crypto.h>

#include "store/models/json_struct_reader.h"
#include "store/models/key_capitalization.h"

namespace tessary::store {
namespace {

constexpr std::array<std::string_view, 13> cipher_keys = {
    "Type",     "Name",          "Notes",  "Favorite",       "Reprompt",
    "Login",    "SecureNote",    "Card",   "Identity",       "Authenticator",
    "Fields",   "PasswordHistory", "Edit"};
constexpr StructSpec cipher_spec{"struct CipherData", cipher_keys, 0b11};

template <class Part>
auto read_part(ValueSlot slot) {
  return Part::from_value(std::move(slot.value));
}
template <class Part>
auto read_part(TextSlot slot) {
  return Part::from_str(slot.reader);
}

auto read_fields(ValueSlot slot) { return read_field_list(std::move(slot.value)); }
auto read_fields(TextSlot slot) { return read_field_list(slot.reader); }
auto read_history(ValueSlot slot) { return read_password_history_list(std::move(slot.value)); }
auto read_history(TextSlot slot) { return read_password_history_list(slot.reader); }

template <class Slot>
JsonResult<void> read_cipher_field(CipherData& data, std::size_t index, Slot value) {
  switch (index) {
    case 0: return assign(data.type, read_i64(value));
    case 1: return assign(data.name, read_text(value));
    case 2: return assign(data.notes, read_opt_text(value));
    case 3: return assign(data.favorite, read_bool(value));
    case 4: return assign(data.reprompt, read_i64(value));
    case 5: return assign(data.login, read_part<LoginData>(value));
    case 6: return assign(data.secure_note, read_part<SecureNoteData>(value));
    case 7: return assign(data.card, read_part<CardData>(value));
    case 8: return assign(data.identity, read_part<IdentityData>(value));
    case 9: return assign(data.authenticator, read_part<AuthenticatorData>(value));
    case 10: return assign(data.fields, read_fields(value));
    case 11: return assign(data.password_history, read_history(value));
    default: return assign(data.edit, read_opt_bool(value));
  }
}

template <class Slot>
JsonResult<CipherData> read_cipher(Slot slot) {
  return read_struct<CipherData>(slot, cipher_spec, [](CipherData& data, std::size_t index, Slot value) {
    return read_cipher_field(data, index, value);
  });
}

void wipe(std::string& text) { OPENSSL_cleanse(text.data(), text.capacity()); }

void wipe(std::optional<std::string>& text) {
  if (text) wipe(*text);
}

void wipe(LoginData& login) {
  wipe(login.username);
  wipe(login.password);
  wipe(login.totp);
  for (UriData& uri : login.uris) wipe(uri.uri);
  wipe(login.password_revision_date);
}

void wipe(CardData& card) {
  for (std::size_t i = 0; i < card_data_keys().size(); ++i) wipe(card.*card_data_field(i));
}

void wipe(IdentityData& identity) {
  for (std::size_t i = 0; i < identity_data_keys().size(); ++i) {
    wipe(identity.*identity_data_field(i));
  }
}

void wipe(AuthenticatorData& part) {
  wipe(part.totp);
  wipe(part.issuer);
  wipe(part.account_name);
  wipe(part.algorithm);
}

}  // namespace

CipherData::~CipherData() {
  wipe(name);
  wipe(notes);
  if (login) wipe(*login);
  if (card) wipe(*card);
  if (identity) wipe(*identity);
  if (authenticator) wipe(*authenticator);
  for (FieldData& field : fields) {
    wipe(field.name);
    wipe(field.value);
  }
  for (PasswordHistoryData& entry : password_history) {
    wipe(entry.password);
    wipe(entry.last_used_date);
  }
}

JsonResult<CipherData> CipherData::from_value(const nlohmann::json& value) {
  nlohmann::json copy = capitalize_object_keys(value);
  return read_cipher(ValueSlot{copy});
}

JsonResult<CipherData> CipherData::from_str(std::string_view text) {
  JsonTextReader reader(text);
  auto data = read_cipher(TextSlot{reader});
  if (!data) return data;
  if (auto end = reader.finish(); !end) return std::unexpected(std::move(end.error()));
  return data;
}

void CipherData::serialize(JsonWriter& writer) const {
  writer.begin_object();
  writer.key("Type");
  writer.i64(type);
  writer.key("Name");
  writer.string(name);
  writer.key("Notes");
  writer.opt_string(notes);
  writer.key("Favorite");
  writer.boolean(favorite);
  writer.key("Reprompt");
  writer.i64(reprompt);
  if (login) login->serialize(writer);
  if (secure_note) secure_note->serialize(writer);
  if (card) card->serialize(writer);
  if (identity) identity->serialize(writer);
  if (authenticator) authenticator->serialize(writer);
  write_field_list(writer, fields);
  write_password_history_list(writer, password_history);
  if (edit) {
    writer.key("Edit");
    writer.boolean(*edit);
  }
  writer.end_object();
}

std::string cipher_data_to_json(const CipherData& data) {
  std::string out;
  out.reserve(256);
  JsonWriter writer(out);
  data.serialize(writer);
  return out;
}

std::optional<std::size_t> cipher_data_field_key(std::string_view key) {
  return cipher_spec.index_of(key);
}

}  // namespace tessary::store
