#include "crypto/unicode.h"

#include <cstring>
#include <memory>

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tessary::crypto {

namespace {

// One code point of `text` at byte offset `i` (advanced past it); a negative
// value for an ill-formed sequence, which then consumes at least one byte.
UChar32 next_code_point(std::string_view text, std::size_t& i) noexcept {
  UChar32 c = 0;
  int32_t pos = static_cast<int32_t>(i);
  const int32_t len = static_cast<int32_t>(text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  U8_NEXT(s, pos, len, c);
  i = static_cast<std::size_t>(pos);
  return c;
}

struct CaseMapCloser {
  void operator()(UCaseMap* m) const noexcept { ucasemap_close(m); }
};

using CaseMapper = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// Runs an ICU UTF-8 case mapping with the root locale, growing the output
// once if the first guess is too small.
std::string map_case(std::string_view text, CaseMapper mapper) {
  if (text.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
  if (U_FAILURE(status)) return std::string(text);
  std::string out(text.size() + 8, '\0');
  const auto in_len = static_cast<int32_t>(text.size());
  int32_t n = mapper(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(), in_len, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out.assign(static_cast<std::size_t>(n), '\0');
    n = mapper(map.get(), out.data(), n, text.data(), in_len, &status);
  }
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

std::string Utf8Fault::message() const {
  const std::string at = std::to_string(valid_up_to);
  if (error_length) return "invalid utf-8 sequence of " + std::to_string(*error_length) + " bytes from index " + at;
  return "incomplete utf-8 byte sequence from index " + at;
}

std::optional<Utf8Fault> find_utf8_fault(std::span<const std::uint8_t> bytes) noexcept {
  for (std::size_t i = 0; i < bytes.size();) {
    // Eight ASCII bytes at a time: most texts (every field of a listing) are
    // ASCII throughout, and a byte from 0x80 has its top bit set.
    for (std::uint64_t block = 0; i + 8 <= bytes.size(); i += 8) {
      std::memcpy(&block, bytes.data() + i, 8);
      if ((block & 0x8080808080808080ULL) != 0) break;
    }
    if (i == bytes.size()) break;
    const std::size_t width = utf8::sequence_width(bytes[i]);
    if (width == 0) return Utf8Fault{i, 1};
    // Each following byte is checked as it comes: a wrong one ends a bad
    // sequence of the bytes before it, a missing one an incomplete one.
    for (std::size_t k = 1; k < width; ++k) {
      if (i + k >= bytes.size()) return Utf8Fault{i, std::nullopt};
      const bool fits = k == 1 ? utf8::second_byte_fits(bytes[i], bytes[i + k]) : utf8::is_continuation(bytes[i + k]);
      if (!fits) return Utf8Fault{i, k};
    }
    i += width;
  }
  return std::nullopt;
}

bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept { return !find_utf8_fault(bytes); }

bool is_valid_utf8(std::string_view text) noexcept {
  return is_valid_utf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool is_white_space(char32_t c) noexcept {
  // The ASCII answers without a property lookup: only TAB..CR and the space
  // are White_Space below U+0080.
  if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
  return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

std::string_view trim_white_space(std::string_view text) noexcept {
  // Ends that are ASCII bytes other than white space leave nothing to trim
  // (the sealed texts of a listing, thousands of them, all read so).
  const auto plain_end = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 && !is_white_space(b);
  };
  if (text.empty() || (plain_end(text.front()) && plain_end(text.back()))) return text;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    const UChar32 c = next_code_point(text, next);
    if (c < 0 || !is_white_space(static_cast<char32_t>(c))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    int32_t pos = static_cast<int32_t>(end);
    UChar32 c = 0;
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(begin), pos, c);
    if (c < 0 || !is_white_space(static_cast<char32_t>(c))) break;
    end = static_cast<std::size_t>(pos);
  }
  return text.substr(begin, end - begin);
}

void append_lower(std::string& out, std::string_view text) {
  // ASCII text lower-cases to the same bytes as ICU gives, without opening a
  // case map (the vault list lower-cases every item name).
  const std::size_t start = out.size();
  out.append(text);
  for (std::size_t i = start; i < out.size(); ++i) {
    char& c = out[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      out.resize(start);
      out.append(map_case(text, &ucasemap_utf8ToLower));
      return;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

std::string to_lower(std::string_view text) {
  std::string out;
  append_lower(out, text);
  return out;
}

std::string to_upper(std::string_view text) { return map_case(text, &ucasemap_utf8ToUpper); }

std::string upper_first(std::string_view text) {
  std::size_t first_end = 0;
  if (text.empty() || next_code_point(text, first_end) < 0) return std::string(text);
  std::string out = to_upper(text.substr(0, first_end));
  out.append(text.substr(first_end));
  return out;
}

std::size_t utf8_scalar_count(std::string_view text) noexcept {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) next_code_point(text, i);
  return count;
}

}  // namespace tessary::crypto
