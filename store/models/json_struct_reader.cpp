/*
 * Reads single values of a fixed type for the record readers, from two sources with the same
 * rules. A ValueSlot refers to an already parsed value, whose strings and subtrees are moved out;
 * its errors carry no position. A TextSlot refers to a running reader: the kind is peeked first,
 * then the value is consumed, and errors come from the reader. The optional forms test for null
 * and otherwise hand over to the plain form.
 */
#include "store/models/json_struct_reader.h"

#include <limits>

namespace tessary::store {
namespace {

// Held as unsigned so that it compares with a std::uint64_t without a sign conversion.
constexpr auto i64_max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

JsonError value_type_error(const nlohmann::json& value, std::string_view expectation) {
  return JsonError{"invalid type: " + describe_json_value(value) + ", expected " + std::string(expectation)};
}

std::string out_of_i64(std::uint64_t n) { return "invalid value: integer `" + std::to_string(n) + "`, expected i64"; }

}  // namespace

JsonResult<bool> slot_is_null(ValueSlot slot) { return slot.value.is_null(); }

// Consumes the null when it finds one, but leaves any other value unread for the next call. After
// true the caller must not read this slot again, as the reader is already past it.
JsonResult<bool> slot_is_null(TextSlot slot) {
  auto kind = slot.reader.peek_kind();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind != JsonKind::null) return false;
  if (auto r = slot.reader.read_null(); !r) return std::unexpected(std::move(r.error()));
  return true;
}

// Moves the string out of the parsed document, so a slot can be read for its text only once.
JsonResult<std::string> read_text(ValueSlot slot) {
  if (!slot.value.is_string()) return std::unexpected(value_type_error(slot.value, expect::string));
  return std::move(slot.value.get_ref<std::string&>());
}

JsonResult<std::string> read_text(TextSlot slot) {
  auto kind = slot.reader.peek_kind();
  if (!kind) return std::unexpected(std::move(kind.error()));
  // Checked before reading so that a wrong type is reported with what was expected.
  if (*kind != JsonKind::string) return std::unexpected(slot.reader.invalid_type(expect::string));
  return slot.reader.read_string();
}

JsonResult<std::optional<std::string>> read_opt_text(ValueSlot slot) {
  if (slot.value.is_null()) return std::nullopt;
  return read_text(slot);
}

JsonResult<std::optional<std::string>> read_opt_text(TextSlot slot) {
  auto null = slot_is_null(slot);
  if (!null) return std::unexpected(std::move(null.error()));
  if (*null) return std::nullopt;
  return read_text(slot);
}

// Gives a view instead of an owned string. The reader must have been set up with storage for kept
// strings, since the pointer is dereferenced here, and the view must not outlive that storage or
// the text being read.
JsonResult<std::string_view> read_kept_text(TextSlot slot) {
  auto kind = slot.reader.peek_kind();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind != JsonKind::string) return std::unexpected(slot.reader.invalid_type(expect::string));
  return slot.reader.read_string_kept(*slot.reader.kept_strings());
}

JsonResult<std::optional<std::string_view>> read_opt_kept_text(TextSlot slot) {
  auto null = slot_is_null(slot);
  if (!null) return std::unexpected(std::move(null.error()));
  if (*null) return std::nullopt;
  return read_kept_text(slot);
}

JsonResult<std::int64_t> read_i64(ValueSlot slot) {
  const nlohmann::json& value = slot.value;
  // In nlohmann::json, is_number_integer is also true for unsigned numbers, so both tests are
  // needed to single out the signed ones. A parsed 5 is unsigned and takes the branch below; a
  // parsed -5 takes this one.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    return value.get<std::int64_t>();
  }
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    // 9223372036854775807 still fits; 9223372036854775808 would turn negative in the cast, so it
    // is refused.
    if (n > i64_max) return std::unexpected(JsonError{out_of_i64(n)});
    return static_cast<std::int64_t>(n);
  }
  return std::unexpected(value_type_error(value, expect::i64));
}

JsonResult<std::int64_t> read_i64(TextSlot slot) {
  JsonTextReader& reader = slot.reader;
  auto kind = reader.peek_kind();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind != JsonKind::number) return std::unexpected(reader.invalid_type(expect::i64));
  auto number = reader.read_number();
  if (!number) return std::unexpected(std::move(number.error()));
  switch (number->kind) {
    case JsonNumber::Kind::negative_integer: return number->i;
    case JsonNumber::Kind::unsigned_integer:
      if (number->u > i64_max) return std::unexpected(reader.error(out_of_i64(number->u)));
      return static_cast<std::int64_t>(number->u);
    // A number with a fraction or exponent is not rounded or converted, even if its value is
    // whole: 1.0 ends in the type error below.
    case JsonNumber::Kind::floating: break;
  }
  return std::unexpected(
      reader.error("invalid type: " + describe_json_number(*number) + ", expected " + std::string(expect::i64)));
}

JsonResult<std::optional<std::int64_t>> read_opt_i64(ValueSlot slot) {
  if (slot.value.is_null()) return std::nullopt;
  return read_i64(slot);
}

JsonResult<std::optional<std::int64_t>> read_opt_i64(TextSlot slot) {
  auto null = slot_is_null(slot);
  if (!null) return std::unexpected(std::move(null.error()));
  if (*null) return std::nullopt;
  return read_i64(slot);
}

JsonResult<std::uint64_t> read_u64(ValueSlot slot) {
  const nlohmann::json& value = slot.value;
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Signed but not negative happens for values built in code from an int; parsed ones are unsigned
  // and returned above. A -3 is reported as an invalid value, not as a wrong type.
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n >= 0) return static_cast<std::uint64_t>(n);
    return std::unexpected(
        JsonError{"invalid value: integer `" + std::to_string(n) + "`, expected " + std::string(expect::u64)});
  }
  return std::unexpected(value_type_error(value, expect::u64));
}

// Nothing is converted: 0, 1 and "true" are type errors.
JsonResult<bool> read_bool(ValueSlot slot) {
  if (!slot.value.is_boolean()) return std::unexpected(value_type_error(slot.value, expect::boolean));
  return slot.value.get<bool>();
}

JsonResult<bool> read_bool(TextSlot slot) {
  auto kind = slot.reader.peek_kind();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind != JsonKind::boolean) return std::unexpected(slot.reader.invalid_type(expect::boolean));
  return slot.reader.read_bool();
}

JsonResult<std::optional<bool>> read_opt_bool(ValueSlot slot) {
  if (slot.value.is_null()) return std::nullopt;
  // Unwrapped by hand because an optional<bool> can also be constructed from the result object
  // itself, through its test for holding a value, which is not the bool that was read.
  auto value = read_bool(slot);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::optional<bool>(*value);
}

JsonResult<std::optional<bool>> read_opt_bool(TextSlot slot) {
  auto null = slot_is_null(slot);
  if (!null) return std::unexpected(std::move(null.error()));
  if (*null) return std::nullopt;
  auto value = read_bool(slot);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::optional<bool>(*value);
}

// Moves the whole subtree out of the document. A null at the top becomes an empty optional, so a
// stored value is never null itself, though nulls inside it are kept.
JsonResult<std::optional<nlohmann::json>> read_opt_any(ValueSlot slot) {
  if (slot.value.is_null()) return std::nullopt;
  return std::optional<nlohmann::json>(std::move(slot.value));
}

JsonResult<std::optional<nlohmann::json>> read_opt_any(TextSlot slot) {
  auto null = slot_is_null(slot);
  if (!null) return std::unexpected(std::move(null.error()));
  if (*null) return std::nullopt;
  // The null test has left the reader in front of the value, so read_value takes it whole.
  auto value = slot.reader.read_value();
  if (!value) return std::unexpected(std::move(value.error()));
  return std::optional<nlohmann::json>(std::move(*value));
}

}  // namespace tessary::store
