/*
 * Builds the parameters that statements bind, each with its type and the one field that goes with
 * it, and gives value kinds a printable name.
 */
#include "store/sql/value.h"

namespace tessary::store::sql {

Param text(std::string value) {
  Param p;
  p.type = ParamType::Text;
  p.text = std::move(value);
  return p;
}

// Only an absent value becomes NULL; a present empty string stays a text.
Param opt_text(const std::optional<std::string>& value) { return value ? text(*value) : null(ParamType::Text); }

Param int64(std::int64_t value) {
  Param p;
  p.type = ParamType::Int64;
  p.int64 = value;
  return p;
}

Param opt_int64(const std::optional<std::int64_t>& value) { return value ? int64(*value) : null(ParamType::Int64); }

Param bytes(std::span<const std::uint8_t> value) {
  Param p;
  p.type = ParamType::Bytes;
  p.bytes = value;
  return p;
}

// The type is kept beside the null flag, so a NULL still says which kind of parameter it stands
// for.
Param null(ParamType type) {
  Param p;
  p.type = type;
  p.is_null = true;
  return p;
}

const char* value_kind_name(ValueKind kind) {
  switch (kind) {
    case ValueKind::Null: return "NULL";
    case ValueKind::Bool: return "BOOLEAN";
    case ValueKind::Int16: return "INT2";
    case ValueKind::Int32: return "INT4";
    case ValueKind::Int64: return "INT8";
    case ValueKind::Float32: return "FLOAT4";
    case ValueKind::Float64: return "FLOAT8";
    case ValueKind::Text: return "TEXT";
    case ValueKind::Bytes: return "BYTES";
    // Lent and owned texts share a name, since they differ only in where the characters are
    // stored.
    case ValueKind::LentText: return "TEXT";
  }
  return "?";
}

}  // namespace tessary::store::sql
