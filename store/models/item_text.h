#pragma once
// The text type of an item record: std::string for a sealed item (EncString
// texts, nothing to hide) and crypto::SecretText for an opened one (wiped when
// released, copied only through clone()). The record readers and writers are
// written once over the text type with these helpers.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "crypto/secret_text.h"
#include "crypto/wipe.h"
#include "store/models/json_error.h"

namespace tessary::store {

// An explicit copy of a text, whatever its type.
template <class Text>
[[nodiscard]] Text clone_text(const Text& text) {
  if constexpr (std::is_copy_constructible_v<Text>) return text;
  else return text.clone();
}
template <class Text>
[[nodiscard]] std::optional<Text> clone_text(const std::optional<Text>& text) {
  if (!text) return std::nullopt;
  return clone_text(*text);
}
// An explicit copy of a list of records (each with clone()).
template <class Record>
[[nodiscard]] std::vector<Record> clone_list(const std::vector<Record>& list) {
  std::vector<Record> out;
  out.reserve(list.size());
  for (const Record& entry : list) out.push_back(entry.clone());
  return out;
}

// A text just read as std::string, as `Text`: a SecretText takes a copy and
// the read string is wiped at once.
template <class Text>
[[nodiscard]] JsonResult<Text> as_text(JsonResult<std::string>&& read) {
  if constexpr (std::is_same_v<Text, std::string>) {
    return std::move(read);
  } else {
    if (!read) return std::unexpected(std::move(read.error()));
    Text text(*read);
    crypto::wipe(*read);
    return text;
  }
}
template <class Text>
[[nodiscard]] JsonResult<std::optional<Text>> as_opt_text(JsonResult<std::optional<std::string>>&& read) {
  if constexpr (std::is_same_v<Text, std::string>) {
    return std::move(read);
  } else {
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read) return std::optional<Text>();
    std::optional<Text> text(std::in_place, **read);
    crypto::wipe(**read);
    return text;
  }
}

// Wipes every string value inside `value` (keys are left: they are the
// format's names), for a parsed document that held plain item texts.
void wipe_texts(nlohmann::json& value);

}  // namespace tessary::store
