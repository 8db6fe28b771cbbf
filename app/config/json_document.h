#pragma once
// The strict JSON reading shared by the settings files.

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessary::app {

// One JSON document (RFC 8259, UTF-8) with only JSON white space around it;
// nothing for a byte-order mark, trailing text, or a key given twice in any
// object at any depth. Numbers keep their kind: unsigned integers, negative
// integers, and everything with a fraction or exponent as floating point.
[[nodiscard]] std::optional<nlohmann::json> parse_settings_json(std::string_view text);

// The value when it is a whole number 0..4294967295 written without
// fraction, exponent or sign.
[[nodiscard]] std::optional<std::uint32_t> json_u32(const nlohmann::json& value);

}  // namespace tessary::app
