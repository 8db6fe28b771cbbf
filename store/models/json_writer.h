#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "crypto/secret_text.h"

namespace tessary::store {

// Appends `text` as a JSON string: quotation mark and reverse solidus
// escaped with a reverse solidus, \b \t \n \f \r for those controls, \u00xx
// (lower-case hex) for the other characters below U+0020, every other byte
// (the solidus, U+007F and all UTF-8 included) copied unchanged.
// `Out` is std::string, or crypto::SecretText for opened texts.
template <class Out>
void append_json_string(Out& out, std::string_view text);

// How a writer lays its text out: compact (no white space), or indented as
// the export files are (each member and element on its own line, two spaces
// a level, ": " after a key, an empty object or array as {} or []).
enum class JsonLayout { compact, indented };

// A streaming JSON writer into a text, commas placed by the writer. Keys and
// values must alternate inside objects; the caller keeps the nesting
// well-formed. The text is a std::string, or a crypto::SecretText where what
// is written holds opened texts (its old blocks are wiped as it grows).
template <class Out>
class BasicJsonWriter {
 public:
  explicit BasicJsonWriter(Out& out, JsonLayout layout = JsonLayout::compact)
      : out_(out), indented_(layout == JsonLayout::indented) {}

  void begin_object();
  // Takes up an object whose "{" and first members the text already holds
  // (text written by another writer or copied in whole): what follows is
  // written as its next members, and end_object() closes it.
  void continue_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);
  // A key written as it stands, unescaped: only for the names a table of the
  // code holds (letters, digits, underscores), never for a key read from data.
  void plain_key(std::string_view name);

  void null();
  void boolean(bool value);
  void i64(std::int64_t value);
  void u64(std::uint64_t value);
  void string(std::string_view value);
  // Any text type that reads as a std::string_view (std::string, SecretText).
  template <class Text>
  void opt_string(const std::optional<Text>& value) {
    if (value) string(std::string_view(*value));
    else null();
  }
  void opt_i64(const std::optional<std::int64_t>& value);
  // A parsed value of any depth written with the same rules (object keys in
  // the value's own order; floats in shortest form, NaN and infinities as
  // null).
  void value(const nlohmann::json& value);

  [[nodiscard]] Out& output() { return out_; }

 private:
  void separate();
  void close(char bracket);
  void new_line(std::size_t depth);
  void scalar(const nlohmann::json& value);

  Out& out_;
  // Whether the open object or array at each depth has no member yet. Bytes,
  // not std::vector<bool>: its back() is bit arithmetic at every separator.
  std::vector<std::uint8_t> first_;
  bool after_key_ = false;
  bool indented_ = false;
};

extern template class BasicJsonWriter<std::string>;
extern template class BasicJsonWriter<crypto::SecretText>;
extern template void append_json_string(std::string& out, std::string_view text);
extern template void append_json_string(crypto::SecretText& out, std::string_view text);

using JsonWriter = BasicJsonWriter<std::string>;
// The writer of texts that hold opened secrets.
using SecretJsonWriter = BasicJsonWriter<crypto::SecretText>;

// A parsed value as compact JSON text with the writer's escaping.
[[nodiscard]] std::string to_compact_json(const nlohmann::json& value);

}  // namespace tessary::store
