#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace tessary::store {

// The one error value of every JSON reader of the item data model: what went
// wrong and, for JSON text, where the reader stopped (line counted from 1,
// column = bytes consumed on that line). A parsed value gives no position,
// shown as line 0.
struct JsonError {
  std::string description;
  std::size_t line = 0;
  std::size_t column = 0;

  [[nodiscard]] bool has_position() const { return line != 0; }

  // The description followed by " at line {line} column {column}" when the
  // error carries a position, the description alone otherwise.
  [[nodiscard]] std::string message() const;

  bool operator==(const JsonError&) const = default;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;

}  // namespace tessary::store
