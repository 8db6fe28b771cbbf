/*
 * Checks and scans short texts: UUID shape, ASCII case-insensitive equality, digit codes and
 * trimmed substring search. The functions keep no state between calls. parse_id rests on
 * is_canonical_uuid, while extract_digits trims its input and then walks it with next_code_point,
 * whose position argument carries the scan forward.
 */
#include "api/input_checks.h"

#include "crypto/unicode.h"

#include <unicode/utf8.h>

namespace tessary::api {
namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool is_canonical_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool dash_slot = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash_slot ? text[i] != '-' : !is_hex(text[i])) return false;
  }
  return true;
}

std::expected<std::string, ApiError> parse_id(std::string_view text) {
  if (!is_canonical_uuid(text)) return std::unexpected(invalid_id_error());
  return std::string(text);
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  // Folds by hand, so the locale has no influence and non-ASCII bytes must match exactly.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_control_character(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto length = static_cast<std::int32_t>(text.size());
  auto i = static_cast<std::int32_t>(pos);
  UChar32 c = 0;
  // U8_NEXT moves i past what it read and gives a negative c for a malformed sequence, so pos is
  // written only after that check.
  U8_NEXT(bytes, i, length, c);
  if (c < 0) return std::nullopt;
  pos = static_cast<std::size_t>(i);
  return static_cast<char32_t>(c);
}

std::optional<std::string> extract_digits(std::string_view text) {
  std::string_view trimmed = crypto::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  std::string digits;
  std::size_t pos = 0;
  while (pos < trimmed.size()) {
    auto c = next_code_point(trimmed, pos);
    if (!c) return std::nullopt;
    if (*c == U' ' || *c == U'-') continue;
    if (*c < U'0' || *c > U'9') return std::nullopt;
    // Only '0' to '9' get this far, so the narrowing loses nothing. "1234-5678" yields "12345678";
    // seven or nine digits are refused below.
    digits.push_back(static_cast<char>(*c));
  }
  if (digits.size() != 8) return std::nullopt;
  return digits;
}

bool contains_trimmed(std::string_view text, std::string_view part) {
  std::string_view trimmed = crypto::trim_white_space(part);
  return !trimmed.empty() && text.find(trimmed) != std::string_view::npos;
}

}  // namespace tessary::api
