#pragma once
// Reading one member of a parsed JSON answer without trusting its shape.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tessary::store {

// The member `key` of `value` when `value` is an object and the member is a
// string; nothing otherwise (absent, null, another type, or not an object).
[[nodiscard]] inline std::optional<std::string> string_member(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace tessary::store
