/*
 * Reads and writes the authenticator part of an item as JSON. Parsed values and streamed text go
 * through one field reader, which matches keys against a fixed layout, and serialize writes the
 * same six keys back in the same order.
 */
#include "store/models/authenticator_data.h"

#include <array>

#include "store/models/json_struct_reader.h"
#include "store/models/part_layouts.h"

namespace tessary::store {
namespace {

// A key's position is the index the switch below receives, so reordering needs both changed:
// "Digits" is 4 and fills part.digits.
constexpr std::array<std::string_view, 6> authenticator_keys = {"Totp",      "Issuer", "AccountName",
                                                                "Algorithm", "Digits", "Period"};
constexpr StructLayout authenticator_layout{"struct AuthenticatorData", authenticator_keys};

// Slot hides the source, so from_value and from_str share the same field rules.
template <class Text, class Slot>
JsonResult<BasicAuthenticatorData<Text>> read_authenticator(Slot slot) {
  return read_struct<BasicAuthenticatorData<Text>>(
      slot, authenticator_layout,
      [](BasicAuthenticatorData<Text>& part, std::size_t index, Slot value) -> JsonResult<void> {
        switch (index) {
          case 0: return assign(part.totp, read_opt_text_as<Text>(value));
          case 1: return assign(part.issuer, read_opt_text_as<Text>(value));
          case 2: return assign(part.account_name, read_opt_text_as<Text>(value));
          // Read as ordinary text whatever Text is, unlike the three fields above.
          case 3: return assign(part.algorithm, read_opt_text(value));
          case 4: return assign(part.digits, read_opt_i64(value));
          default: return assign(part.period, read_opt_i64(value));
        }
      });
}

}  // namespace

template <class Text>
JsonResult<std::optional<BasicAuthenticatorData<Text>>> BasicAuthenticatorData<Text>::from_value(
    nlohmann::json&& value) {
  return read_optional(ValueSlot{value}, [](ValueSlot s) { return read_authenticator<Text>(s); });
}

template <class Text>
JsonResult<std::optional<BasicAuthenticatorData<Text>>> BasicAuthenticatorData<Text>::from_str(JsonTextReader& reader) {
  return read_optional(TextSlot{reader}, [](TextSlot s) { return read_authenticator<Text>(s); });
}

template <class Text>
void BasicAuthenticatorData<Text>::serialize(JsonWriter& writer) const {
  // Writes its own key, so the caller must already have an object open.
  writer.key("Authenticator");
  writer.begin_object();
  writer.key("Totp");
  writer.opt_string(totp);
  writer.key("Issuer");
  writer.opt_string(issuer);
  writer.key("AccountName");
  writer.opt_string(account_name);
  writer.key("Algorithm");
  writer.opt_string(algorithm);
  writer.key("Digits");
  writer.opt_i64(digits);
  writer.key("Period");
  writer.opt_i64(period);
  writer.end_object();
}

// The template bodies live in this source file, so a text type needs an instantiation here to
// link. string_view gets only from_str and serialize, not from_value.
template struct BasicAuthenticatorData<std::string>;
template struct BasicAuthenticatorData<crypto::SecretText>;
// As views: an export's items are read from their rows and written opened.
template JsonResult<std::optional<BasicAuthenticatorData<std::string_view>>>
BasicAuthenticatorData<std::string_view>::from_str(JsonTextReader&);
template void BasicAuthenticatorData<std::string_view>::serialize(JsonWriter&) const;

std::optional<std::size_t> authenticator_data_field_key(std::string_view key) {
  return authenticator_layout.index_of(key);
}

const StructLayout& authenticator_data_layout() { return authenticator_layout; }

}  // namespace tessary::store
