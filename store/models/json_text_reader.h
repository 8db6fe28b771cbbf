#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "crypto/secret_text.h"
#include "store/models/json_error.h"

namespace tessary::store {

enum class JsonKind { null, boolean, number, string, array, object };

// A JSON number as the reader classifies it: an integer without fraction or
// exponent that fits in i64 (negative) or u64 (non-negative), and every other
// number (fraction, exponent, or an integer beyond those ranges) as a double.
struct JsonNumber {
  enum class Kind { unsigned_integer, negative_integer, floating };
  Kind kind = Kind::unsigned_integer;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
};

// A pull reader over one JSON text (RFC 8259, UTF-8). It keeps document
// order, lets the caller see each object key before its value (so repeated
// keys can be caught), reports line and column, and refuses to nest more
// than `max_depth - 1` arrays and objects (or a limit the caller gives, up to
// `depth_capacity`), so outside input can never exhaust the stack. Decoded
// strings may be opened secrets: its scratch buffer wipes every block it
// frees.
//
// Usage: peek_kind() tells what stands next; then exactly one of the read_*
// calls, begin_object()/next_key() or begin_array()/next_element() consumes
// it. finish() checks that only white space follows the value.
class JsonTextReader {
 public:
  static constexpr std::size_t max_depth = 128;
  // The deepest limit a reader may be given (a page's call nests up to 512).
  static constexpr std::size_t depth_capacity = 513;

  explicit JsonTextReader(std::string_view text) : text_(text) {}
  // `depth_limit` at most `depth_capacity`.
  JsonTextReader(std::string_view text, std::size_t depth_limit)
      : text_(text), depth_limit_(std::min(depth_limit, depth_capacity)) {}
  JsonTextReader(const JsonTextReader&) = delete;
  JsonTextReader& operator=(const JsonTextReader&) = delete;

  // Skips white space and classifies the next value; fails on the end of
  // the text and on a character that cannot start a value.
  [[nodiscard]] JsonResult<JsonKind> peek_kind();

  [[nodiscard]] JsonResult<void> read_null();
  [[nodiscard]] JsonResult<bool> read_bool();
  [[nodiscard]] JsonResult<JsonNumber> read_number();
  [[nodiscard]] JsonResult<std::string> read_string();
  // The decoded string; the view stays valid until the next call.
  [[nodiscard]] JsonResult<std::string_view> read_string_view();
  // The decoded string as a view that outlives the next call: into the text
  // when the string holds no escape, else into `decoded`, where it is
  // appended. `decoded` must have room for it (reserve the text's length,
  // which no decoded string exceeds): growing would move the earlier views.
  [[nodiscard]] JsonResult<std::string_view> read_string_kept(std::string& decoded);
  // The storage of the kept strings of record readers that take their texts
  // as views (the same rules: give it room for the whole text first).
  void keep_strings_in(std::string& decoded) { kept_ = &decoded; }
  [[nodiscard]] std::string* kept_strings() const { return kept_; }

  // Consumes "{"; then call next_key() until it gives no key ("}" read).
  // After each key, exactly one value must be consumed.
  [[nodiscard]] JsonResult<void> begin_object();
  // The decoded key (valid until the next call) with its ":" consumed, or
  // nothing at the closing brace.
  [[nodiscard]] JsonResult<std::optional<std::string_view>> next_key();

  // Consumes "["; then call next_element() until it gives false ("]" read).
  // Each true must be followed by consuming exactly one value.
  [[nodiscard]] JsonResult<void> begin_array();
  [[nodiscard]] JsonResult<bool> next_element();

  // Consumes one well-formed value of any shape without keeping it.
  [[nodiscard]] JsonResult<void> skip_value();
  // Consumes one value into a parsed value; of a repeated key the last
  // member is kept. The texts of what it drops (an earlier member of a
  // repeated key, a value cut short by an error) are wiped.
  [[nodiscard]] JsonResult<nlohmann::json> read_value();
  // Succeeds when only white space is left.
  [[nodiscard]] JsonResult<void> finish();

  // An error with the given description at the current position.
  [[nodiscard]] JsonError error(std::string description) const;
  // An "invalid type" error for the value that stands next, which is
  // consumed when that is needed to describe it (strings and numbers).
  [[nodiscard]] JsonError invalid_type(std::string_view expectation);

 private:
  [[nodiscard]] bool at_end() const { return pos_ >= text_.size(); }
  [[nodiscard]] char current() const { return text_[pos_]; }
  // Compact text, the common case, has none: one test for it, inline.
  void skip_whitespace() {
    if (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > ' ') return;
    skip_whitespace_run();
  }
  void skip_whitespace_run();
  [[nodiscard]] JsonResult<void> expect_literal(std::string_view literal);
  [[nodiscard]] JsonResult<void> enter();
  [[nodiscard]] JsonResult<void> decode_escape(crypto::SecretText& out);
  [[nodiscard]] JsonResult<std::uint32_t> read_hex4();
  [[nodiscard]] JsonResult<void> copy_utf8(crypto::SecretText* out);
  [[nodiscard]] JsonResult<std::string_view> scan_string();
  [[nodiscard]] JsonResult<void> skip_string();
  [[nodiscard]] bool skip_plain_value();
  [[nodiscard]] bool skip_plain_string();
  [[nodiscard]] bool skip_plain_number();
  [[nodiscard]] JsonResult<void> skip_value_checked();
  [[nodiscard]] JsonResult<JsonNumber> convert_number(std::size_t start, bool negative, bool integral);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  std::size_t depth_limit_ = max_depth;
  // Set as each level opens, so left unset before (no fill per reader).
  std::array<bool, depth_capacity> first_;
  crypto::SecretText scratch_;
  std::string* kept_ = nullptr;
};

// Reads a JSON text that holds exactly one value of any shape, with only
// white space around it.
[[nodiscard]] JsonResult<nlohmann::json> parse_json_text(std::string_view text);

// The reader's description of a value in "invalid type" messages:
// "null", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"x\"", "sequence" or "map".
[[nodiscard]] std::string describe_json_value(const nlohmann::json& value);
[[nodiscard]] std::string describe_json_number(const JsonNumber& number);
// A double in its shortest round-trip form, with ".0" added to integral values.
[[nodiscard]] std::string format_json_double(double value);

}  // namespace tessary::store
