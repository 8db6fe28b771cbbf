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

// The rule of well-formed UTF-8 (RFC 3629: no overlong form, no surrogate,
// nothing above U+10FFFF), inline for the readers that test it byte by byte.
namespace utf8 {
// The width of the sequence a lead byte opens; 0 for a byte that opens none.
constexpr std::size_t sequence_width(std::uint8_t lead) noexcept {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return lead < 0xF5 ? 4 : 0;
}
// Whether `b` may follow `lead`: narrower than 80..BF where that rules out
// overlong forms, surrogates and values past U+10FFFF.
constexpr bool second_byte_fits(std::uint8_t lead, std::uint8_t b) noexcept {
  switch (lead) {
    case 0xE0: return b >= 0xA0 && b <= 0xBF;
    case 0xED: return b >= 0x80 && b <= 0x9F;
    case 0xF0: return b >= 0x90 && b <= 0xBF;
    case 0xF4: return b >= 0x80 && b <= 0x8F;
    default: return b >= 0x80 && b <= 0xBF;
  }
}
constexpr bool is_continuation(std::uint8_t b) noexcept { return (b & 0xC0) == 0x80; }
}  // namespace utf8

// The length (1 to 4) of the well-formed sequence that starts `s`; 0 when
// none does (a bad or cut sequence, or an empty `s`).
constexpr std::size_t utf8_sequence_length(std::string_view s) noexcept {
  if (s.empty()) return 0;
  const auto lead = static_cast<std::uint8_t>(s[0]);
  const std::size_t width = utf8::sequence_width(lead);
  if (width <= 1) return width;
  if (s.size() < width || !utf8::second_byte_fits(lead, static_cast<std::uint8_t>(s[1]))) return 0;
  for (std::size_t k = 2; k < width; ++k) {
    if (!utf8::is_continuation(static_cast<std::uint8_t>(s[k]))) return 0;
  }
  return width;
}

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
