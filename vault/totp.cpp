/*
 * Turns seed text into checked TOTP parameters and computes codes from them. parse_totp sends an
 * otpauth address through parse_address, which splits off the label and hands each query piece to
 * read_query_piece, while other text is decoded directly as a Base32 key. Both ways meet at one
 * range check, and totp_code relies on it having passed.
 */
#include "vault/totp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unicode/utf8.h>

#include <array>
#include <charconv>

#include "crypto/unicode.h"
#include "crypto/wipe.h"

namespace tessary::vault {
namespace {

constexpr std::string_view kAddressPrefix = "otpauth://totp/";
constexpr std::string_view kAddressPrefixUpperType = "otpauth://TOTP/";
constexpr std::string_view kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::uint32_t kMinDigits = 6;
constexpr std::uint32_t kMaxDigits = 10;
constexpr std::uint64_t kMaxPeriod = 300;

VaultError bad_secret() { return VaultError::invalid_input("Segredo TOTP inválido"); }
VaultError bad_params() { return VaultError::invalid_input("Parâmetros TOTP inválidos"); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes to UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string utf8_with_replacement(std::string_view bytes) {
  std::string out;
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    // U8_NEXT moves i past the sequence it read and sets c negative when that is ill-formed. The
    // bytes C3 28 give U+FFFD and then "(", as the 28 is not consumed with the broken lead byte.
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return out;
}

// Escapes are gathered as bytes before the UTF-8 check, as one character may span several:
// "%C3%A9" becomes C3 A9, the letter é. A "%" without two hex digits after it stays as it is, and
// "+" is not turned into a space.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return utf8_with_replacement(bytes);
}

// An optional '+' then at least one decimal digit, no overflow.
template <typename T>
std::optional<T> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // The digit check rejects a second sign, so "+6" gives 6 and "++6" nothing. from_chars then
  // catches overflow, such as 4294967296 for a 32-bit type.
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The label is decoded before the colon is looked for, so "Bank%3Aana" splits into issuer "Bank"
// and account "ana" just as "Bank:ana" does. Without a colon the text is the account name,
// untrimmed, and an empty label sets neither.
void read_label(std::string_view label, TotpParams& params) {
  const std::string decoded = percent_decode(label);
  const auto colon = decoded.find(':');
  if (colon != std::string::npos) {
    params.issuer = std::string(crypto::trim_white_space(std::string_view(decoded).substr(0, colon)));
    params.account_name = std::string(crypto::trim_white_space(std::string_view(decoded).substr(colon + 1)));
  } else if (!decoded.empty()) {
    params.account_name = decoded;
  }
}

// Unknown keys and empty pieces are skipped, and a repeated key takes its last value. A piece
// without "=" is all key with an empty value, which fails for "secret", "digits" and "period".
std::expected<void, VaultError> read_query_piece(std::string_view piece, TotpParams& params, bool& has_secret) {
  const auto eq = piece.find('=');
  const std::string key = ascii_lower(piece.substr(0, eq));
  const std::string value = eq == std::string_view::npos ? std::string() : percent_decode(piece.substr(eq + 1));
  if (key == "secret") {
    auto secret = base32_decode(value);
    if (!secret) return std::unexpected(bad_secret());
    params.secret = std::move(*secret);
    has_secret = true;
  } else if (key == "digits") {
    const auto digits = parse_unsigned<std::uint32_t>(value);
    if (!digits) return std::unexpected(bad_secret());
    params.digits = *digits;
  } else if (key == "period") {
    const auto period = parse_unsigned<std::uint64_t>(value);
    if (!period) return std::unexpected(bad_secret());
    params.period = *period;
  } else if (key == "issuer") {
    // Replaces an issuer taken from the label, because parse_address reads the label first.
    params.issuer = value;
  } else if (key == "algorithm") {
    params.algorithm = totp_algorithm_from_name(value);
  }
  return {};
}

std::expected<TotpParams, VaultError> parse_address(std::string_view rest) {
  const auto question = rest.find('?');
  const std::string_view label = rest.substr(0, question);
  const std::string_view query = question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
  TotpParams params;
  read_label(label, params);
  bool has_secret = false;
  std::size_t start = 0;
  // With "<=" the empty piece after a final "&" is read like the others; start never passes
  // query.size(), beyond which substr would throw.
  while (start <= query.size()) {
    const auto amp = query.find('&', start);
    const std::string_view piece =
        query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    if (auto read = read_query_piece(piece, params, has_secret); !read) return std::unexpected(read.error());
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  if (!has_secret) return std::unexpected(bad_secret());
  return params;
}

const EVP_MD* digest_of(TotpAlgorithm algorithm) {
  switch (algorithm) {
    case TotpAlgorithm::Sha256: return EVP_sha256();
    case TotpAlgorithm::Sha512: return EVP_sha512();
    case TotpAlgorithm::Sha1: break;
  }
  return EVP_sha1();
}

}  // namespace

std::expected<TotpParams, VaultError> parse_totp(std::string_view text, std::optional<std::string_view> algorithm,
                                                 std::optional<std::uint32_t> digits,
                                                 std::optional<std::uint64_t> period) {
  const std::string_view trimmed = crypto::trim_white_space(text);
  std::expected<TotpParams, VaultError> parsed;
  if (trimmed.starts_with(kAddressPrefix) || trimmed.starts_with(kAddressPrefixUpperType)) {
    // Both prefixes have the same length, so one size cuts off either.
    parsed = parse_address(trimmed.substr(kAddressPrefix.size()));
  } else {
    auto secret = base32_decode(trimmed);
    if (!secret) return std::unexpected(bad_secret());
    TotpParams params;
    params.secret = std::move(*secret);
    params.algorithm = algorithm ? totp_algorithm_from_name(*algorithm) : TotpAlgorithm::Sha1;
    params.digits = digits.value_or(kTotpDefaultDigits);
    params.period = period.value_or(kTotpDefaultPeriod);
    parsed = std::move(params);
  }
  if (!parsed) return parsed;
  // Applies to addresses and bare keys alike; a period of 0 would have totp_code divide by zero.
  if (parsed->digits < kMinDigits || parsed->digits > kMaxDigits || parsed->period < 1 || parsed->period > kMaxPeriod) {
    return std::unexpected(bad_params());
  }
  return parsed;
}

std::optional<crypto::SecureBuffer> base32_decode(std::string_view text) {
  crypto::SecureBuffer out;
  std::uint32_t bits = 0;
  int held = 0;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c == '=' || c == '-' || (c >= 0 && crypto::is_white_space(static_cast<char32_t>(c)))) continue;
    if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
    // The bound on c comes before the cast to char, which could otherwise fold U+0141 to 0x41, the
    // letter A.
    const auto value = c >= 0 && c < 0x80 ? kBase32Alphabet.find(static_cast<char>(c)) : std::string_view::npos;
    if (value == std::string_view::npos) return std::nullopt;
    // At most 7 bits wait here and 5 join them, so 12 are enough and the mask drops bits already
    // written out. "MY" is 12 and 24: 12 * 32 + 24 = 408 with 10 bits held, 408 >> 2 = 0x66, and 2
    // bits remain.
    bits = ((bits << 5) | static_cast<std::uint32_t>(value)) & 0xFFFu;
    held += 5;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<std::uint8_t>((bits >> held) & 0xFFu));
    }
  }
  bits = 0;
  if (out.empty()) return std::nullopt;
  return out;
}

std::string base32_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() * 8 + 4) / 5);
  std::uint32_t bits = 0;
  int held = 0;
  for (const std::uint8_t b : bytes) {
    bits = ((bits << 8) | b) & 0xFFFFu;
    held += 8;
    while (held >= 5) {
      held -= 5;
      out += kBase32Alphabet[(bits >> held) & 0x1Fu];
    }
  }
  // Fills the last group with zero bits on the right: the byte 0x66 gives 102 >> 3 = 12, "M", then
  // its low bits 110 become 11000 = 24, "Y".
  if (held > 0) out += kBase32Alphabet[(bits << (5 - held)) & 0x1Fu];
  return out;
}

TotpAlgorithm totp_algorithm_from_name(std::string_view name) {
  std::string upper(crypto::trim_white_space(name));
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == "SHA256") return TotpAlgorithm::Sha256;
  if (upper == "SHA512") return TotpAlgorithm::Sha512;
  return TotpAlgorithm::Sha1;
}

std::string_view totp_algorithm_name(TotpAlgorithm algorithm) {
  switch (algorithm) {
    case TotpAlgorithm::Sha256: return "SHA256";
    case TotpAlgorithm::Sha512: return "SHA512";
    case TotpAlgorithm::Sha1: break;
  }
  return "SHA1";
}

TotpCode totp_code(const TotpParams& params, std::uint64_t t) {
  std::array<std::uint8_t, 8> counter{};
  // The counter is the number of whole periods since the epoch, stored high byte first: at t = 59
  // with a period of 30 it is 1, so only the last byte is set.
  std::uint64_t steps = t / params.period;
  for (int i = 7; i >= 0; --i) {
    counter[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(steps & 0xFFu);
    steps >>= 8;
  }
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> mac{};
  unsigned int mac_length = 0;
  HMAC(digest_of(params.algorithm), params.secret.data(), static_cast<int>(params.secret.size()), counter.data(),
       counter.size(), mac.data(), &mac_length);
  // The low 4 bits of the MAC's last byte choose where 4 bytes are read. The offset is at most 15,
  // so the read ends by byte 18, inside even the 20-byte SHA-1 MAC; 0x7F drops the top bit and
  // leaves a 31-bit number.
  const std::size_t offset = mac[mac_length - 1] & 0x0Fu;
  const std::uint32_t binary =
      (static_cast<std::uint32_t>(mac[offset] & 0x7Fu) << 24) | (static_cast<std::uint32_t>(mac[offset + 1]) << 16) |
      (static_cast<std::uint32_t>(mac[offset + 2]) << 8) | static_cast<std::uint32_t>(mac[offset + 3]);
  crypto::wipe(mac);
  // 64 bits wide because 10 digits need 10000000000, which does not fit in 32.
  std::uint64_t modulus = 1;
  for (std::uint32_t i = 0; i < params.digits; ++i) modulus *= 10;
  std::string digits = std::to_string(binary % modulus);
  // Restores leading zeros: 1000042 with 6 digits leaves 42, so the code is "000042".
  if (digits.size() < params.digits) digits.insert(0, params.digits - digits.size(), '0');
  // The remaining time runs from 1 to the period: with 30 seconds, t = 59 gives 1 and t = 60 gives
  // 30.
  return TotpCode{std::move(digits), params.period - t % params.period, params.period};
}

}  // namespace tessary::vault
