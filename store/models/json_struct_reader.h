#pragma once

// Shared machinery for reading records from JSON, from either of two
// sources with one set of rules:
//   - a parsed value (ValueSlot): members taken in the value's key order,
//     no positions in errors, texts moved out of the value;
//   - JSON text (TextSlot): members in document order, a repeated known key
//     is an error, errors carry line and column.
// A record reader is written once as a generic function over the slot type
// and gets objects, array forms, unknown keys, repeated keys, missing
// required keys and the exact error texts from read_struct.

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/models/item_text.h"
#include "store/models/json_error.h"
#include "store/models/json_text_reader.h"

namespace tessary::store {

// One JSON value about to be read from a parsed value (taken over).
struct ValueSlot {
  nlohmann::json& value;
};

// One JSON value about to be read at the text reader's position.
struct TextSlot {
  JsonTextReader& reader;
};

namespace expect {
inline constexpr std::string_view string = "a string";
inline constexpr std::string_view boolean = "a boolean";
inline constexpr std::string_view i64 = "i64";
inline constexpr std::string_view u64 = "u64";
inline constexpr std::string_view sequence = "a sequence";
}  // namespace expect

// A record's keys in field order (the order of its array form) and which
// of them must be given (bit i for field i).
struct StructLayout {
  std::string_view name;  // as in messages: "struct LoginData"
  std::span<const std::string_view> keys;
  std::uint64_t required = 0;

  // Exact, case-sensitive match of a decoded key; nothing for unknown keys.
  [[nodiscard]] std::optional<std::size_t> index_of(std::string_view key) const {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key) return i;
    }
    return std::nullopt;
  }
  // The same, trying `likely` first: the texts this program writes hold
  // their keys in field order, so the field after the last one met is
  // nearly always the next.
  [[nodiscard]] std::optional<std::size_t> index_of(std::string_view key, std::size_t likely) const {
    if (likely < keys.size() && keys[likely] == key) return likely;
    return index_of(key);
  }
};

// Primitive readers; each consumes exactly the one value of the slot.
[[nodiscard]] JsonResult<bool> slot_is_null(ValueSlot slot);
[[nodiscard]] JsonResult<bool> slot_is_null(TextSlot slot);
[[nodiscard]] JsonResult<std::string> read_text(ValueSlot slot);
[[nodiscard]] JsonResult<std::string> read_text(TextSlot slot);
[[nodiscard]] JsonResult<std::optional<std::string>> read_opt_text(ValueSlot slot);
[[nodiscard]] JsonResult<std::optional<std::string>> read_opt_text(TextSlot slot);
// A string as a view that outlives the reader's next call: into the text,
// or for a string with an escape into the reader's kept_strings(), which
// must be set.
[[nodiscard]] JsonResult<std::string_view> read_kept_text(TextSlot slot);
[[nodiscard]] JsonResult<std::optional<std::string_view>> read_opt_kept_text(TextSlot slot);
// A text member in the record's text type: std::string, crypto::SecretText
// (copied and the read string wiped), or std::string_view (kept, from text only).
template <class Text, class Slot>
[[nodiscard]] JsonResult<Text> read_text_as(Slot slot) {
  if constexpr (std::is_same_v<Text, std::string_view>) return read_kept_text(slot);
  else return as_text<Text>(read_text(slot));
}
template <class Text, class Slot>
[[nodiscard]] JsonResult<std::optional<Text>> read_opt_text_as(Slot slot) {
  if constexpr (std::is_same_v<Text, std::string_view>) return read_opt_kept_text(slot);
  else return as_opt_text<Text>(read_opt_text(slot));
}
[[nodiscard]] JsonResult<std::int64_t> read_i64(ValueSlot slot);
[[nodiscard]] JsonResult<std::int64_t> read_i64(TextSlot slot);
[[nodiscard]] JsonResult<std::optional<std::int64_t>> read_opt_i64(ValueSlot slot);
[[nodiscard]] JsonResult<std::optional<std::int64_t>> read_opt_i64(TextSlot slot);
// A non-negative integer of the unsigned 64-bit range ("u64"); a negative
// integer is an invalid value, a fraction or an exponent an invalid type.
[[nodiscard]] JsonResult<std::uint64_t> read_u64(ValueSlot slot);
[[nodiscard]] JsonResult<bool> read_bool(ValueSlot slot);
[[nodiscard]] JsonResult<bool> read_bool(TextSlot slot);
[[nodiscard]] JsonResult<std::optional<bool>> read_opt_bool(ValueSlot slot);
[[nodiscard]] JsonResult<std::optional<bool>> read_opt_bool(TextSlot slot);
// Any JSON value, kept as is; null gives nothing.
[[nodiscard]] JsonResult<std::optional<nlohmann::json>> read_opt_any(ValueSlot slot);
[[nodiscard]] JsonResult<std::optional<nlohmann::json>> read_opt_any(TextSlot slot);

// Stores a successful result into a field, or passes the error on.
template <class Field, class T>
[[nodiscard]] JsonResult<void> assign(Field& field, JsonResult<T>&& result) {
  if (!result) return std::unexpected(std::move(result.error()));
  field = std::move(*result);
  return {};
}

namespace detail {
[[nodiscard]] inline std::optional<std::size_t> first_required_from(const StructLayout& layout, std::uint64_t seen,
                                                                    std::size_t from) {
  // The lowest bit that is required, not seen, at `from` or after and within the keys.
  const auto below = [](std::size_t n) { return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; };
  const std::uint64_t missing = layout.required & ~seen & below(layout.keys.size()) & ~below(from);
  if (missing == 0) return std::nullopt;
  return static_cast<std::size_t>(std::countr_zero(missing));
}
inline std::string missing_field(const StructLayout& layout, std::size_t index) {
  return "missing field `" + std::string(layout.keys[index]) + "`";
}
inline std::string short_array(const StructLayout& layout, std::size_t n) {
  return "invalid length " + std::to_string(n) + ", expected " + std::string(layout.name) + " with " +
         std::to_string(layout.keys.size()) + " elements";
}
}  // namespace detail

// Reads a record from an object (keys matched by `layout`) or from its array
// form. `read_field(record, index, slot)` reads the value of field `index`.
template <class Record, class ReadField>
[[nodiscard]] JsonResult<Record> read_struct(ValueSlot slot, const StructLayout& layout, ReadField&& read_field) {
  Record record{};
  std::uint64_t seen = 0;
  nlohmann::json& value = slot.value;
  if (value.is_object()) {
    for (auto& [key, member] : value.get_ref<nlohmann::json::object_t&>()) {
      const auto index = layout.index_of(key);
      if (!index) continue;
      seen |= std::uint64_t{1} << *index;
      if (auto r = read_field(record, *index, ValueSlot{member}); !r) {
        return std::unexpected(std::move(r.error()));
      }
    }
    if (auto missing = detail::first_required_from(layout, seen, 0)) {
      return std::unexpected(JsonError{detail::missing_field(layout, *missing)});
    }
    return record;
  }
  if (value.is_array()) {
    auto& elements = value.get_ref<nlohmann::json::array_t&>();
    const std::size_t n = elements.size();
    for (std::size_t i = 0; i < n && i < layout.keys.size(); ++i) {
      if (auto r = read_field(record, i, ValueSlot{elements[i]}); !r) {
        return std::unexpected(std::move(r.error()));
      }
    }
    if (n > layout.keys.size()) {
      return std::unexpected(JsonError{"invalid length " + std::to_string(n) + ", expected fewer elements in array"});
    }
    if (detail::first_required_from(layout, 0, n)) {
      return std::unexpected(JsonError{detail::short_array(layout, n)});
    }
    return record;
  }
  return std::unexpected(
      JsonError{"invalid type: " + describe_json_value(value) + ", expected " + std::string(layout.name)});
}

// read_struct into a record the caller holds: each member met is read into
// it, the others keep what they hold. On an error the record holds part of
// the value.
template <class Record, class ReadField>
[[nodiscard]] JsonResult<void> read_struct_into(TextSlot slot, const StructLayout& layout, Record& record,
                                                ReadField&& read_field) {
  JsonTextReader& reader = slot.reader;
  auto kind = reader.peek_kind();
  if (!kind) return std::unexpected(std::move(kind.error()));
  std::uint64_t seen = 0;
  if (*kind == JsonKind::object) {
    if (auto r = reader.begin_object(); !r) return std::unexpected(std::move(r.error()));
    std::size_t next = 0;  // the field after the last one met
    while (true) {
      auto key = reader.next_key();
      if (!key) return std::unexpected(std::move(key.error()));
      if (!*key) break;
      const auto index = layout.index_of(**key, next);
      if (!index) {
        if (auto r = reader.skip_value(); !r) return std::unexpected(std::move(r.error()));
        continue;
      }
      next = *index + 1;
      const std::uint64_t bit = std::uint64_t{1} << *index;
      if ((seen & bit) != 0) {
        return std::unexpected(reader.error("duplicate field `" + std::string(layout.keys[*index]) + "`"));
      }
      seen |= bit;
      if (auto r = read_field(record, *index, slot); !r) {
        return std::unexpected(std::move(r.error()));
      }
    }
    if (auto missing = detail::first_required_from(layout, seen, 0)) {
      return std::unexpected(reader.error(detail::missing_field(layout, *missing)));
    }
    return {};
  }
  if (*kind == JsonKind::array) {
    if (auto r = reader.begin_array(); !r) return std::unexpected(std::move(r.error()));
    std::size_t n = 0;
    while (true) {
      auto more = reader.next_element();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      if (n == layout.keys.size()) return std::unexpected(reader.error("trailing characters"));
      if (auto r = read_field(record, n, slot); !r) return std::unexpected(std::move(r.error()));
      ++n;
    }
    if (detail::first_required_from(layout, 0, n)) {
      return std::unexpected(reader.error(detail::short_array(layout, n)));
    }
    return {};
  }
  return std::unexpected(reader.invalid_type(layout.name));
}

template <class Record, class ReadField>
[[nodiscard]] JsonResult<Record> read_struct(TextSlot slot, const StructLayout& layout, ReadField&& read_field) {
  Record record{};
  if (auto read = read_struct_into(slot, layout, record, std::forward<ReadField>(read_field)); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return record;
}

// A record that may be absent: null gives nothing, anything else is read
// by `read` (a function of the slot returning JsonResult<Record>).
template <class Slot, class Read>
[[nodiscard]] auto read_optional(Slot slot, Read&& read)
    -> JsonResult<std::optional<typename std::invoke_result_t<Read, Slot>::value_type>> {
  using Record = typename std::invoke_result_t<Read, Slot>::value_type;
  auto null = slot_is_null(slot);
  if (!null) return std::unexpected(std::move(null.error()));
  if (*null) return std::optional<Record>();
  auto record = read(slot);
  if (!record) return std::unexpected(std::move(record.error()));
  return std::optional<Record>(std::move(*record));
}

// A list: null gives nothing, an array one entry per element (read by
// `read_element`, a function of the slot), any other value is an error
// expecting "a sequence".
template <class Read>
[[nodiscard]] auto read_opt_list(ValueSlot slot, Read&& read_element)
    -> JsonResult<std::optional<std::vector<typename std::invoke_result_t<Read, ValueSlot>::value_type>>> {
  using Entry = typename std::invoke_result_t<Read, ValueSlot>::value_type;
  using List = std::vector<Entry>;
  nlohmann::json& value = slot.value;
  if (value.is_null()) return std::optional<List>();
  if (!value.is_array()) {
    return std::unexpected(
        JsonError{"invalid type: " + describe_json_value(value) + ", expected " + std::string(expect::sequence)});
  }
  List list;
  auto& elements = value.get_ref<nlohmann::json::array_t&>();
  list.reserve(elements.size());
  for (auto& element : elements) {
    auto entry = read_element(ValueSlot{element});
    if (!entry) return std::unexpected(std::move(entry.error()));
    list.push_back(std::move(*entry));
  }
  return std::optional<List>(std::move(list));
}

// The elements of a list one at a time: null gives none (and false), an
// array calls `read_element(slot)` (a JsonResult<void>) for each element
// (and gives true), any other value is an error expecting "a sequence".
template <class Read>
[[nodiscard]] JsonResult<bool> read_each(TextSlot slot, Read&& read_element) {
  JsonTextReader& reader = slot.reader;
  auto kind = reader.peek_kind();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == JsonKind::null) {
    if (auto r = reader.read_null(); !r) return std::unexpected(std::move(r.error()));
    return false;
  }
  if (*kind != JsonKind::array) return std::unexpected(reader.invalid_type(expect::sequence));
  if (auto r = reader.begin_array(); !r) return std::unexpected(std::move(r.error()));
  while (true) {
    auto more = reader.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return true;
    if (auto entry = read_element(slot); !entry) return std::unexpected(std::move(entry.error()));
  }
}

template <class Read>
[[nodiscard]] auto read_opt_list(TextSlot slot, Read&& read_element)
    -> JsonResult<std::optional<std::vector<typename std::invoke_result_t<Read, TextSlot>::value_type>>> {
  using Entry = typename std::invoke_result_t<Read, TextSlot>::value_type;
  using List = std::vector<Entry>;
  List list;
  auto read = read_each(slot, [&](TextSlot element) -> JsonResult<void> {
    auto entry = read_element(element);
    if (!entry) return std::unexpected(std::move(entry.error()));
    list.push_back(std::move(*entry));
    return {};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  if (!*read) return std::optional<List>();
  return std::optional<List>(std::move(list));
}

// A list that is never absent: null and a missing key give the empty list.
template <class Slot, class Read>
[[nodiscard]] auto read_list(Slot slot, Read&& read_element)
    -> JsonResult<std::vector<typename std::invoke_result_t<Read, Slot>::value_type>> {
  auto list = read_opt_list(slot, std::forward<Read>(read_element));
  if (!list) return std::unexpected(std::move(list.error()));
  if (!*list) return {};
  return std::move(**list);
}

}  // namespace tessary::store
