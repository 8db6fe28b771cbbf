#pragma once
// Unicode text helpers (ICU) shared by every layer that trims, case-maps or
// counts text: e-mail salts, user ids, JSON keys, item fields.
//
// Input is UTF-8. Ill-formed bytes are never dropped or replaced: they count
// as non-white-space characters, pass through case mapping unchanged and
// count as one scalar each, so a bad input cannot be "cleaned" into another.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessary::crypto {

// Where a byte string stops being well-formed UTF-8: the valid prefix, and
// the length (1 to 3) of the bad sequence after it, or none when the bytes
// end inside a sequence that could still have been completed.
struct Utf8Fault {
  std::size_t valid_up_to = 0;
  std::optional<std::size_t> error_length;

  // "invalid utf-8 sequence of 1 bytes from index 3" or
  // "incomplete utf-8 byte sequence from index 3".
  [[nodiscard]] std::string message() const;
  bool operator==(const Utf8Fault&) const = default;
};

// The first fault of the bytes, or none when they are well-formed UTF-8.
std::optional<Utf8Fault> find_utf8_fault(std::span<const std::uint8_t> bytes) noexcept;

// True when the bytes are well-formed UTF-8 (no surrogates, no overlongs,
// nothing above U+10FFFF).
bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept;
bool is_valid_utf8(std::string_view text) noexcept;

// True for a character with the Unicode White_Space property.
bool is_white_space(char32_t c) noexcept;

// The text without leading and trailing Unicode White_Space characters
// (a view into `text`).
std::string_view trim_white_space(std::string_view text) noexcept;

// Full Unicode lower-case mapping, locale independent ("İ" -> "i̇").
std::string to_lower(std::string_view text);
// The same appended to `out`, for many texts lower-cased into one buffer.
void append_lower(std::string& out, std::string_view text);

// Full Unicode upper-case mapping, locale independent ("ß" -> "SS").
std::string to_upper(std::string_view text);

// The text with its first character upper-cased (full mapping) when it has a
// different upper-case form; the rest unchanged. "type" -> "Type".
std::string upper_first(std::string_view text);

// Number of Unicode scalar values (an ill-formed byte counts as one).
std::size_t utf8_scalar_count(std::string_view text) noexcept;

// Appends the UTF-8 bytes of a scalar value (below 0x110000) to any text
// that takes push_back: a std::string, or a crypto::SecretText for a secret.
template <class Text>
void append_utf8(Text& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace tessary::crypto
