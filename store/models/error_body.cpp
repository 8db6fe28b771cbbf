/*
 * Turns the text of a failed server answer into an ErrorBody. read_error_body opens a reader on
 * the text, and read_struct hands the index of a known key, with its value's slot, to
 * read_error_field, which stores the value. Memberships go the same way one level down. The index
 * alone ties a key to its field, so key lists and switches must keep one order.
 */
#include "store/models/error_body.h"

#include <array>

#include "store/models/json_struct_reader.h"

namespace tessary::store {
namespace {

constexpr std::array<std::string_view, 3> membership_keys = {"id", "name", "slug"};
// The set bit is bit 2, the index of "slug", the one key that must be present; it has to move if
// the keys are reordered.
constexpr StructLayout membership_layout{"struct Membership", membership_keys, 0b100};

constexpr std::array<std::string_view, 7> error_keys = {
    "error", "error_description", "message", "TwoFactorProviders", "TwoFactorProviders2", "memberships", "cipher"};
constexpr StructLayout error_layout{"struct ErrorBody", error_keys};

JsonResult<Membership> read_membership(TextSlot slot) {
  return read_struct<Membership>(slot, membership_layout,
                                 [](Membership& membership, std::size_t index, TextSlot value) -> JsonResult<void> {
                                   switch (index) {
                                     case 0: return assign(membership.id, read_opt_text(value));
                                     case 1: return assign(membership.name, read_opt_text(value));
                                     // read_text has no null case, so a null slug is a type error,
                                     // unlike a null id or name.
                                     default: return assign(membership.slug, read_text(value));
                                   }
                                 });
}

JsonResult<void> read_error_field(ErrorBody& body, std::size_t index, TextSlot value) {
  switch (index) {
    case 0: return assign(body.error, read_opt_text(value));
    case 1: return assign(body.error_description, read_opt_text(value));
    case 2: return assign(body.message, read_opt_text(value));
    // The lambda picks the TextSlot overload of read_i64, as the bare name would be ambiguous
    // here.
    case 3: return assign(body.two_factor_providers, read_opt_list(value, [](TextSlot s) { return read_i64(s); }));
    case 4: return assign(body.two_factor_providers2, read_opt_any(value));
    case 5: return assign(body.memberships, read_opt_list(value, read_membership));
    default: return assign(body.cipher, read_opt_any(value));
  }
}

}  // namespace

JsonResult<ErrorBody> read_error_body(std::string_view text) {
  JsonTextReader reader(text);
  auto body = read_struct<ErrorBody>(TextSlot{reader}, error_layout, read_error_field);
  if (!body) return body;
  // Without this check, text after the closing bracket would be accepted.
  if (auto end = reader.finish(); !end) return std::unexpected(std::move(end.error()));
  return body;
}

}  // namespace tessary::store
