/*
 * Converts an item's payload between JSON and its record. The reads all end in read_cipher, which
 * matches keys against cipher_layout and passes each position to read_cipher_field. The slot type
 * selects the overload that takes from a parsed value or from a text reader, so one switch serves
 * both. Reads from text must then pass finish(), while reads of parsed values into secret texts
 * end by wiping the JSON tree. Writing follows the order of the key table, with each part adding
 * its own key.
 */
#include "store/models/cipher_data.h"

#include <array>

#include "store/models/json_struct_reader.h"
#include "store/models/key_capitalization.h"
#include "store/models/part_layouts.h"

namespace tessary::store {
namespace {

// Positions are a contract with the switch in read_cipher_field and with the summary reader, which
// switches on the same layout. A key inserted before "Login" would shift case 5 and everything
// after it in both places.
constexpr std::array<std::string_view, 13> cipher_keys = {
    "Type", "Name",     "Notes",         "Favorite", "Reprompt",        "Login", "SecureNote",
    "Card", "Identity", "Authenticator", "Fields",   "PasswordHistory", "Edit"};
constexpr StructLayout cipher_layout{"struct CipherData", cipher_keys, 0b11};

template <class Part>
auto read_part(ValueSlot slot) {
  // Passed as an rvalue so the part may take its strings out instead of copying them; the JSON
  // tree given to a read must therefore be one that may be altered.
  return Part::from_value(std::move(slot.value));
}
template <class Part>
auto read_part(TextSlot slot) {
  return Part::from_str(slot.reader);
}

template <class Text>
auto read_fields(ValueSlot slot) {
  return read_field_list<Text>(std::move(slot.value));
}
template <class Text>
auto read_fields(TextSlot slot) {
  return read_field_list<Text>(slot.reader);
}
template <class Text>
auto read_history(ValueSlot slot) {
  return read_password_history_list<Text>(std::move(slot.value));
}
template <class Text>
auto read_history(TextSlot slot) {
  return read_password_history_list<Text>(slot.reader);
}

template <class Text, class Slot>
JsonResult<void> read_cipher_field(BasicCipherData<Text>& data, std::size_t index, Slot value) {
  switch (index) {
    case 0: return assign(data.type, read_i64(value));
    case 1: return assign(data.name, read_text_as<Text>(value));
    case 2: return assign(data.notes, read_opt_text_as<Text>(value));
    case 3: return assign(data.favorite, read_bool(value));
    case 4: return assign(data.reprompt, read_i64(value));
    case 5: return assign(data.login, read_part<BasicLoginData<Text>>(value));
    case 6: return assign(data.secure_note, read_part<SecureNoteData>(value));
    case 7: return assign(data.card, read_part<BasicCardData<Text>>(value));
    case 8: return assign(data.identity, read_part<BasicIdentityData<Text>>(value));
    case 9: return assign(data.authenticator, read_part<BasicAuthenticatorData<Text>>(value));
    case 10: return assign(data.fields, read_fields<Text>(value));
    case 11: return assign(data.password_history, read_history<Text>(value));
    // The default stands for index 12, "Edit". A fourteenth key without a case of its own would
    // land here and overwrite edit.
    default: return assign(data.edit, read_opt_bool(value));
  }
}

template <class Text, class Slot>
JsonResult<BasicCipherData<Text>> read_cipher(Slot slot) {
  return read_struct<BasicCipherData<Text>>(
      slot, cipher_layout,
      [](BasicCipherData<Text>& data, std::size_t index, Slot value) { return read_cipher_field(data, index, value); });
}

}  // namespace

template <class Text>
JsonResult<BasicCipherData<Text>> BasicCipherData<Text>::from_value(const nlohmann::json& value) {
  // The copy serves two needs: the caller's value is const, and the read below moves texts out of
  // whatever tree it is given.
  nlohmann::json copy = capitalize_object_keys(value);
  // The result is held rather than returned at once so that the wipe also runs after a failed
  // read, when texts not yet reached are still in the copy.
  auto data = read_cipher<Text>(ValueSlot{copy});
  // The texts read were wiped one by one; this takes those of ignored keys too.
  if constexpr (!std::is_same_v<Text, std::string>) wipe_texts(copy);
  return data;
}

template <class Text>
JsonResult<BasicCipherData<Text>> BasicCipherData<Text>::from_exact_value(nlohmann::json& value) {
  auto data = read_cipher<Text>(ValueSlot{value});
  // Here the wipe alters the caller's own value, after a failed read too. For std::string records
  // the branch is dropped at compile time.
  if constexpr (!std::is_same_v<Text, std::string>) wipe_texts(value);
  return data;
}

template <class Text>
JsonResult<BasicCipherData<Text>> BasicCipherData<Text>::from_str(std::string_view text) {
  JsonTextReader reader(text);
  auto data = read_cipher<Text>(TextSlot{reader});
  if (!data) return data;
  // read_cipher ends with the object's closing brace, so this step is what refuses trailing
  // content: {...} {...} fails even when the first object reads well.
  if (auto end = reader.finish(); !end) return std::unexpected(std::move(end.error()));
  return data;
}

template <class Text>
void BasicCipherData<Text>::serialize(JsonWriter& writer) const {
  writer.begin_object();
  writer.key("Type");
  writer.i64(type);
  writer.key("Name");
  writer.string(std::string_view(name));
  writer.key("Notes");
  writer.opt_string(notes);
  writer.key("Favorite");
  writer.boolean(favorite);
  writer.key("Reprompt");
  writer.i64(reprompt);
  // A part's serialize writes its key along with its value, so an absent part has to be skipped as
  // a whole. "Notes" differs: its key is written even when it is unset.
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

template <class Text>
BasicCipherData<Text> BasicCipherData<Text>::clone() const {
  // Filled member by member because secret texts are copied only through clone_text and clone(). A
  // member added to the record must be added here too, or clones would silently hold its default.
  BasicCipherData copy;
  copy.type = type;
  copy.name = clone_text(name);
  copy.notes = clone_text(notes);
  copy.favorite = favorite;
  copy.reprompt = reprompt;
  if (login) copy.login = login->clone();
  copy.secure_note = secure_note;
  if (card) copy.card = card->clone();
  if (identity) copy.identity = identity->clone();
  if (authenticator) copy.authenticator = authenticator->clone();
  copy.fields = clone_list(fields);
  copy.password_history = clone_list(password_history);
  copy.edit = edit;
  return copy;
}

template struct BasicCipherData<std::string>;
template struct BasicCipherData<crypto::SecretText>;
// As views: an export's items are read from their rows and written opened.
template void BasicCipherData<std::string_view>::serialize(JsonWriter&) const;

JsonResult<CipherDataView> read_cipher_data_view(std::string_view text, std::string& decoded) {
  // No decoded string is longer than its text: the views into `decoded` never move.
  decoded.clear();
  decoded.reserve(text.size());
  JsonTextReader reader(text);
  // Has to come before the first read: the reader is local, so strings it decodes must go to the
  // caller's buffer for their views to outlive this function.
  reader.keep_strings_in(decoded);
  auto data = read_cipher<std::string_view>(TextSlot{reader});
  if (!data) return data;
  if (auto end = reader.finish(); !end) return std::unexpected(std::move(end.error()));
  return data;
}

std::string cipher_data_to_json(const CipherData& data) {
  std::string out;
  // Only a starting capacity; the string grows past it for longer records.
  out.reserve(256);
  JsonWriter writer(out);
  data.serialize(writer);
  return out;
}

std::optional<std::size_t> cipher_data_field_key(std::string_view key) { return cipher_layout.index_of(key); }

const StructLayout& cipher_data_layout() { return cipher_layout; }

}  // namespace tessary::store
