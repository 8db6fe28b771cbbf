#pragma once
// Values that cross the SQL layer: bound parameters and fetched column values.
//
// Parameters are numbered $1, $2, ... in the SQL text on both back ends and
// bound as text, bytes, a 64-bit integer or a NULL typed as one of those.
// Fetched values keep the kind the back end delivered; nothing converts
// between kinds (a text holding digits is no integer).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessary::store::sql {

using Bytes = std::vector<std::uint8_t>;

// --- parameters -------------------------------------------------------------

enum class ParamType { Text, Bytes, Int64 };

struct Param {
  ParamType type = ParamType::Text;
  bool is_null = false;
  std::string text;
  std::int64_t int64 = 0;
  // A view: the bytes must stay alive until the statement has run.
  std::span<const std::uint8_t> bytes;
};

using Params = std::vector<Param>;

[[nodiscard]] Param text(std::string value);
[[nodiscard]] Param opt_text(const std::optional<std::string>& value);
[[nodiscard]] Param int64(std::int64_t value);
[[nodiscard]] Param opt_int64(const std::optional<std::int64_t>& value);
[[nodiscard]] Param bytes(std::span<const std::uint8_t> value);
[[nodiscard]] Param null(ParamType type);

// --- fetched values ---------------------------------------------------------

// LentText: a text left in the back end's own storage, from a visit that
// lends its rows' texts (Executor::for_each_row_lent); valid during that
// visit only. Read it through row_text_view or row_opt_text_view.
enum class ValueKind { Null, Bool, Int16, Int32, Int64, Float32, Float64, Text, Bytes, LentText };

[[nodiscard]] const char* value_kind_name(ValueKind kind);

struct LentText {
  std::string_view text;
  bool operator==(const LentText&) const = default;
};

using Value = std::variant<std::monostate, bool, std::int16_t, std::int32_t, std::int64_t, float, double, std::string,
                           Bytes, LentText>;

[[nodiscard]] inline ValueKind kind_of(const Value& value) { return static_cast<ValueKind>(value.index()); }

// One fetched row; columns by position, in the order of the SELECT list.
struct Row {
  std::vector<Value> columns;
};

using Rows = std::vector<Row>;

}  // namespace tessary::store::sql
