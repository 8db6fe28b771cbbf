/*
 * Reads login records and their URI lists from a parsed value or straight from JSON text, and
 * writes a login back as a member of an open object. One set of templates serves both sources
 * through a slot type, and the text type decides how the strings are held. The key tables tie
 * names to positions, which the field callbacks turn into assignments.
 */
#include "store/models/login_data.h"

#include <array>

#include "store/models/json_struct_reader.h"
#include "store/models/part_layouts.h"

namespace tessary::store {
namespace {

// The order is part of the code: a key's position is the index that read_login() switches on, from
// 0 for Username to 4 for PasswordRevisionDate. Moving or inserting a name means changing the
// cases as well.
constexpr std::array<std::string_view, 5> login_keys = {"Username", "Password", "Totp", "Uris", "PasswordRevisionDate"};
constexpr StructLayout login_layout{"struct LoginData", login_keys};

constexpr std::array<std::string_view, 2> uri_keys = {"Uri", "Match"};
constexpr StructLayout uri_layout{"struct UriData", uri_keys};

template <class Text, class Slot>
JsonResult<BasicUriData<Text>> read_uri(Slot slot) {
  return read_struct<BasicUriData<Text>>(slot, uri_layout, [](BasicUriData<Text>& uri, std::size_t index, Slot value) {
    // Index 0 is Uri in uri_keys, and the only other index is 1, Match.
    if (index == 0) return assign(uri.uri, read_opt_text_as<Text>(value));
    return assign(uri.match, read_opt_i64(value));
  });
}

template <class Text, class Slot>
JsonResult<std::vector<BasicUriData<Text>>> read_uris(Slot slot) {
  return read_list(slot, [](Slot entry) { return read_uri<Text>(entry); });
}

template <class Text, class Slot>
JsonResult<BasicLoginData<Text>> read_login(Slot slot) {
  return read_struct<BasicLoginData<Text>>(
      slot, login_layout, [](BasicLoginData<Text>& login, std::size_t index, Slot value) -> JsonResult<void> {
        switch (index) {
          case 0: return assign(login.username, read_opt_text_as<Text>(value));
          case 1: return assign(login.password, read_opt_text_as<Text>(value));
          case 2: return assign(login.totp, read_opt_text_as<Text>(value));
          case 3: return assign(login.uris, read_uris<Text>(value));
          // Index 4, the revision date. It is read without the Text parameter, so its form does
          // not follow the text type chosen for the other strings.
          default: return assign(login.password_revision_date, read_opt_text(value));
        }
      });
}

}  // namespace

// The result has three outcomes: an error, an empty optional, or a login. The value is taken as an
// rvalue, so a caller has to give it up.
template <class Text>
JsonResult<std::optional<BasicLoginData<Text>>> BasicLoginData<Text>::from_value(nlohmann::json&& value) {
  return read_optional(ValueSlot{value}, [](ValueSlot s) { return read_login<Text>(s); });
}

// Differs from from_value() only in the slot, so both sources share the same keys and field rules.
// With views as the text type, the text being read and any storage for decoded strings must
// outlive the login.
template <class Text>
JsonResult<std::optional<BasicLoginData<Text>>> BasicLoginData<Text>::from_str(JsonTextReader& reader) {
  return read_optional(TextSlot{reader}, [](TextSlot s) { return read_login<Text>(s); });
}

// Starts with a key, so the writer must stand inside an open object. Absent texts are written as
// null and an empty list as []: a login with only the username ann gives
// "Login":{"Username":"ann","Password":null,"Totp":null,"Uris":[]}.
template <class Text>
void BasicLoginData<Text>::serialize(JsonWriter& writer) const {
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
  for (const BasicUriData<Text>& entry : uris) {
    writer.begin_object();
    writer.key("Uri");
    writer.opt_string(entry.uri);
    writer.key("Match");
    writer.opt_i64(entry.match);
    writer.end_object();
  }
  writer.end_array();
  // Unlike the other fields, an absent date leaves out the whole member instead of writing null.
  if (password_revision_date) {
    writer.key("PasswordRevisionDate");
    writer.string(*password_revision_date);
  }
  writer.end_object();
}

// These two get every member function, while the view form below gets only from_str() and
// serialize().
template struct BasicLoginData<std::string>;
template struct BasicLoginData<crypto::SecretText>;
// As views: an export's items are read from their rows and written opened.
template JsonResult<std::optional<BasicLoginData<std::string_view>>> BasicLoginData<std::string_view>::from_str(
    JsonTextReader&);
template void BasicLoginData<std::string_view>::serialize(JsonWriter&) const;

// Reads a list that stands on its own, with the same entry rules as the Uris member of a login.
JsonResult<std::vector<UriData>> read_uri_list(nlohmann::json&& value) {
  return read_uris<std::string>(ValueSlot{value});
}

JsonResult<std::vector<UriData>> read_uri_list(JsonTextReader& reader) {
  return read_uris<std::string>(TextSlot{reader});
}

std::optional<std::size_t> login_data_field_key(std::string_view key) { return login_layout.index_of(key); }

// Both layouts have static storage, so the returned references stay valid while the program runs.
const StructLayout& login_data_layout() { return login_layout; }
const StructLayout& uri_data_layout() { return uri_layout; }

}  // namespace tessary::store
