/*
 * Converts encrypted values between their text form and the variant held by EncString. Parsing
 * trims the text, splits off the numeric type, cuts the body at its bars and hands the pieces to
 * the parser for that type, which decodes them in order and returns the first error. Formatting
 * goes the other way, choosing prefix and parts from the active alternative. The intermediate
 * string views point into the caller's text; the decoded bytes are owned by the result.
 */
#include "crypto/enc_string.h"

#include <algorithm>
#include <initializer_list>

#include "crypto/base64.h"
#include "crypto/unicode.h"

namespace tessary::crypto {

namespace {

struct Prefix {
  unsigned type = 0;
  std::string_view body;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "2.xyz" -> {2, "xyz"}; anything without a 1-2 digit prefix is a type-0 body.
Prefix split_prefix(std::string_view text) {
  // With no dot, find gives npos, which is neither 1 nor 2, so the text falls through to type 0.
  // So do ".x" and "123.x", with the dot left in the body.
  const std::size_t dot = text.find('.');
  if (dot == 1 || dot == 2) {
    const std::string_view digits = text.substr(0, dot);
    if (std::all_of(digits.begin(), digits.end(), is_digit)) {
      unsigned type = 0;
      // "02" goes 0, then 0 * 10 + 2 = 2. Two digits reach 99 at most, so the later cast to
      // uint8_t loses nothing.
      for (char c : digits) type = type * 10 + static_cast<unsigned>(c - '0');
      return {type, text.substr(dot + 1)};
    }
  }
  return {0, text};
}

// Keeps empty pieces, so "a||b" gives three parts and the callers' count checks see the middle
// one. The result has at least one element, even for an empty body.
std::vector<std::string_view> split_parts(std::string_view body) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = body.find('|', start);
    // A final bar leaves start equal to body.size(), which substr accepts, so "a|" yields "a" and
    // "".
    parts.push_back(body.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) return parts;
    start = bar + 1;
  }
}

template <std::size_t N>
std::expected<std::array<std::uint8_t, N>, CryptoError> decode_fixed(std::string_view part) {
  auto bytes = base64_decode(part);
  if (!bytes) return std::unexpected(bytes.error());
  // The size must match exactly before the copy, since out has room for N bytes and no more.
  if (bytes->size() != N) return std::unexpected(CryptoError::not_enc_string());
  std::array<std::uint8_t, N> out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

std::expected<std::vector<std::uint8_t>, CryptoError> decode_data(std::string_view part, bool block_aligned) {
  auto bytes = base64_decode(part);
  if (!bytes) return bytes;
  // Emptiness needs its own test because 0 % 16 is 0 and would pass as aligned.
  if (bytes->empty() || (block_aligned && bytes->size() % 16 != 0)) {
    return std::unexpected(CryptoError::not_enc_string());
  }
  return bytes;
}

std::expected<EncString, CryptoError> parse_type0(const std::vector<std::string_view>& parts) {
  if (parts.size() != 2) return std::unexpected(CryptoError::not_enc_string());
  auto iv = decode_fixed<kIvSize>(parts[0]);
  if (!iv) return std::unexpected(iv.error());
  auto data = decode_data(parts[1], true);
  if (!data) return std::unexpected(data.error());
  return EncString(AesCbc256{*iv, std::move(*data)});
}

std::expected<EncString, CryptoError> parse_type2(const std::vector<std::string_view>& parts) {
  if (parts.size() != 3) return std::unexpected(CryptoError::not_enc_string());
  auto iv = decode_fixed<kIvSize>(parts[0]);
  if (!iv) return std::unexpected(iv.error());
  auto data = decode_data(parts[1], false);
  if (!data) return std::unexpected(data.error());
  auto mac = decode_fixed<kMacSize>(parts[2]);
  if (!mac) return std::unexpected(mac.error());
  return EncString(AesCbc256HmacSha256{*iv, std::move(*data), *mac});
}

std::expected<EncString, CryptoError> parse_type4(const std::vector<std::string_view>& parts) {
  // Index 0 exists because split_parts returns at least one part. Later parts are dropped, so fmt
  // does not write them back.
  auto data = decode_data(parts[0], false);
  if (!data) return std::unexpected(data.error());
  return EncString(RsaOaepSha1{std::move(*data)});
}

}  // namespace

std::expected<EncString, CryptoError> EncString::parse(std::string_view text) {
  text = trim_white_space(text);
  if (text.empty()) return std::unexpected(CryptoError::not_enc_string());
  const Prefix prefix = split_prefix(text);
  switch (prefix.type) {
    case 0: return parse_type0(split_parts(prefix.body));
    case 2: return parse_type2(split_parts(prefix.body));
    case 4: return parse_type4(split_parts(prefix.body));
    default: return std::unexpected(CryptoError::unsupported_type(static_cast<std::uint8_t>(prefix.type)));
  }
}

std::string EncString::fmt() const {
  struct Writer {
    std::string operator()(const AesCbc256& v) const { return join("0.", {v.iv, v.data}); }
    std::string operator()(const AesCbc256HmacSha256& v) const { return join("2.", {v.iv, v.data, v.mac}); }
    std::string operator()(const RsaOaepSha1& v) const { return join("4.", {v.data}); }

    // "<prefix>" B64(part) "|" B64(part) ..., built in one allocation.
    static std::string join(std::string_view prefix, std::initializer_list<std::span<const std::uint8_t>> parts) {
      // One bar fewer than parts, plus four characters per started group of three bytes. Type 2
      // with 16 data bytes: 2 + 2 + 24 + 24 + 44 = 96.
      std::size_t size = prefix.size() + parts.size() - 1;
      for (auto p : parts) size += (p.size() + 2) / 3 * 4;
      std::string out;
      out.reserve(size);
      out.append(prefix);
      bool first = true;
      for (auto p : parts) {
        if (!first) out.push_back('|');
        out.append(base64_encode(p));
        first = false;
      }
      return out;
    }
  };
  return std::visit(Writer{}, form_);
}

std::uint8_t EncString::type() const noexcept {
  // Indexed by the variant's position, so the order must follow the alternatives of Form; index 1
  // is type 2.
  static constexpr std::uint8_t kTypes[] = {0, 2, 4};
  return kTypes[form_.index()];
}

}  // namespace tessary::crypto
