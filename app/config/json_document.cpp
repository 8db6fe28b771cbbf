/*
 * Builds a nlohmann tree by pulling values one at a time from a store::JsonTextReader, which lets
 * repeated keys be refused while the text is read. read_value looks at the next kind and hands
 * over to the matching reader; objects and arrays call back into it for what they hold. A failure
 * at any depth travels up as nullopt through every level, so no partial tree gets out.
 */
#include "app/config/json_document.h"

#include <limits>
#include <set>
#include <string>

#include "store/models/json_text_reader.h"

namespace tessary::app {
namespace {

using store::JsonKind;
using store::JsonNumber;
using store::JsonTextReader;

std::optional<nlohmann::json> read_value(JsonTextReader& reader);

// Keeps the kind the reader found, because json_u32 later tests it: 10 is stored as unsigned, -10
// as signed and 10.0 as floating, so only the first can pass there.
std::optional<nlohmann::json> read_number(JsonTextReader& reader) {
  auto number = reader.read_number();
  if (!number) return std::nullopt;
  switch (number->kind) {
    case JsonNumber::Kind::unsigned_integer: return nlohmann::json(number->u);
    case JsonNumber::Kind::negative_integer: return nlohmann::json(number->i);
    case JsonNumber::Kind::floating: return nlohmann::json(number->f);
  }
  return std::nullopt;
}

std::optional<nlohmann::json> read_object(JsonTextReader& reader) {
  if (!reader.begin_object()) return std::nullopt;
  nlohmann::json object = nlohmann::json::object();
  std::set<std::string, std::less<>> seen;
  while (true) {
    auto key = reader.next_key();
    if (!key) return std::nullopt;
    // The outer optional is empty on a fault, the inner one at the end of the object.
    if (!*key) return object;
    // The set belongs to this object alone, so a nested object may reuse a name. {"a":1,"a":2}
    // stops at the second "a", before its value is read.
    auto [slot, fresh] = seen.emplace(**key);
    if (!fresh) return std::nullopt;
    auto member = read_value(reader);
    if (!member) return std::nullopt;
    object[*slot] = std::move(*member);
  }
}

std::optional<nlohmann::json> read_array(JsonTextReader& reader) {
  if (!reader.begin_array()) return std::nullopt;
  nlohmann::json array = nlohmann::json::array();
  while (true) {
    auto more = reader.next_element();
    if (!more) return std::nullopt;
    if (!*more) return array;
    auto element = read_value(reader);
    if (!element) return std::nullopt;
    array.push_back(std::move(*element));
  }
}

// The reader refuses nesting beyond its depth limit, so this recursion is
// bounded whatever the file holds.
std::optional<nlohmann::json> read_value(JsonTextReader& reader) {
  auto kind = reader.peek_kind();
  if (!kind) return std::nullopt;
  switch (*kind) {
    case JsonKind::null:
      if (!reader.read_null()) return std::nullopt;
      return nlohmann::json(nullptr);
    case JsonKind::boolean: {
      auto b = reader.read_bool();
      if (!b) return std::nullopt;
      return nlohmann::json(*b);
    }
    case JsonKind::number: return read_number(reader);
    case JsonKind::string: {
      auto s = reader.read_string();
      if (!s) return std::nullopt;
      return nlohmann::json(std::move(*s));
    }
    case JsonKind::array: return read_array(reader);
    case JsonKind::object: return read_object(reader);
  }
  return std::nullopt;
}

}  // namespace

std::optional<nlohmann::json> parse_settings_json(std::string_view text) {
  JsonTextReader reader(text);
  auto value = read_value(reader);
  // A complete value is not enough: finish() must also accept what follows it.
  if (!value || !reader.finish()) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> json_u32(const nlohmann::json& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  // Read at 64 bits first, since nlohmann's get narrows without a check: 4294967296 taken directly
  // as 32 bits would become 0.
  const auto n = value.get<std::uint64_t>();
  if (n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

}  // namespace tessary::app
