#include "store/models/login_data.h"

#include <array>

#include "store/models/json_struct_reader.h"

namespace tessary::store {
namespace {

constexpr std::array<std::string_view, 5> login_keys = {"Username", "Password", "Totp", "Uris",
                                                        "PasswordRevisionDate"};
constexpr StructSpec login_spec{"struct LoginData", login_keys};

constexpr std::array<std::string_view, 2> uri_keys = {"Uri", "Match"};
constexpr StructSpec uri_spec{"struct UriData", uri_keys};

template <class Slot>
JsonResult<UriData> read_uri(Slot slot) {
  return read_struct<UriData>(slot, uri_spec, [](UriData& uri, std::size_t index, Slot value) {
    if (index == 0) return assign(uri.uri, read_opt_text(value));
    return assign(uri.match, read_opt_i64(value));
  });
}

template <class Slot>
JsonResult<std::vector<UriData>> read_uris(Slot slot) {
  return read_list(slot, [](Slot entry) { return read_uri(entry); });
}

template <class Slot>
JsonResult<LoginData> read_login(Slot slot) {
  return read_struct<LoginData>(
      slot, login_spec, [](LoginData& login, std::size_t index, Slot value) -> JsonResult<void> {
        switch (index) {
          case 0: return assign(login.username, read_opt_text(value));
          case 1: return assign(login.password, read_opt_text(value));
          case 2: return assign(login.totp, read_opt_text(value));
          case 3: return assign(login.uris, read_uris(value));
          default: return assign(login.password_revision_date, read_opt_text(value));
        }
      });
}

}  // namespace

JsonResult<std::optional<LoginData>> LoginData::from_value(nlohmann::json&& value) {
  return read_optional(ValueSlot{value}, [](ValueSlot s) { return read_login(s); });
}

JsonResult<std::optional<LoginData>> LoginData::from_str(JsonTextReader& reader) {
  return read_optional(TextSlot{reader}, [](TextSlot s) { return read_login(s); });
}

JsonResult<std::vector<UriData>> read_uri_list(nlohmann::json&& value) {
  return read_uris(ValueSlot{value});
}

JsonResult<std::vector<UriData>> read_uri_list(JsonTextReader& reader) {
  return read_uris(TextSlot{reader});
}

std::optional<std::size_t> login_data_field_key(std::string_view key) {
  return login_spec.index_of(key);
}

void LoginData::serialize(JsonWriter& writer) const {
  writer.key("Login");
  writer.begin_object();
  writer.key("Username");
  writer.opt_string(username);
  writer.key("Password");
  writer.opt_string(password);
  writer.key("Totp");
  writer.opt_string(totp);
  writer.key("Uris");
  writer.begin_array();
  for (const UriData& entry : uris) {
    writer.begin_object();
    writer.key("Uri");
    writer.opt_string(entry.uri);
    writer.key("Match");
    writer.opt_i64(entry.match);
    writer.end_object();
  }
  writer.end_array();
  if (password_revision_date) {
    writer.key("PasswordRevisionDate");
    writer.string(*password_revision_date);
  }
  writer.end_object();
}

}  // namespace tessary::store
