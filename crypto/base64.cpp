#include "crypto/base64.h"

#include <openssl/crypto.h>

#include <array>
#include <cstring>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "crypto/detail/base64_into.h"
#include "crypto/unicode.h"

namespace tessary::crypto {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::uint8_t kInvalid = 0xFF;

using Table = std::array<std::uint8_t, 256>;

constexpr Table make_table(const char* alphabet) {
  Table table{};
  for (auto& v : table) v = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
  return table;
}
constexpr Table kTable = make_table(kAlphabet);
constexpr Table kUrlTable = make_table(kUrlAlphabet);

// A group of four symbols as one word: each symbol's six bits already at its
// place among the group's 24, a refused symbol marked by the top bit. Four
// lookups and three ors decode a group.
struct GroupTables {
  static constexpr std::uint32_t kRefused = 0x80000000u;
  std::array<std::array<std::uint32_t, 256>, 4> at{};
  constexpr explicit GroupTables(const Table& table) {
    for (std::size_t c = 0; c < 256; ++c) {
      for (std::size_t k = 0; k < 4; ++k) {
        at[k][c] = table[c] == kInvalid ? kRefused : std::uint32_t{table[c]} << (18 - 6 * k);
      }
    }
  }
};
constexpr GroupTables kGroups(kTable);
constexpr GroupTables kUrlGroups(kUrlTable);

constexpr std::size_t encoded_size(std::size_t n) { return (n + 2) / 3 * 4; }
// Unpadded: a last group of 1 or 2 bytes takes 2 or 3 symbols.
constexpr std::size_t url_encoded_size(std::size_t n) { return n / 3 * 4 + (n % 3 == 0 ? 0 : n % 3 + 1); }

// Writes the encoding of `in` to `out` (encoded_size(in.size()) bytes when
// padded, fewer without padding).
template <class Char>
void encode_into(std::span<const std::uint8_t> in, Char* out, const char* alphabet = kAlphabet, bool pad = true) {
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    *out++ = static_cast<Char>(alphabet[(v >> 18) & 63]);
    *out++ = static_cast<Char>(alphabet[(v >> 12) & 63]);
    *out++ = static_cast<Char>(alphabet[(v >> 6) & 63]);
    *out++ = static_cast<Char>(alphabet[v & 63]);
  }
  const std::size_t rest = in.size() - i;
  if (rest == 0) return;
  const std::uint32_t v = (in[i] << 16) | (rest == 2 ? in[i + 1] << 8 : 0);
  *out++ = static_cast<Char>(alphabet[(v >> 18) & 63]);
  *out++ = static_cast<Char>(alphabet[(v >> 12) & 63]);
  if (rest == 2) *out++ = static_cast<Char>(alphabet[(v >> 6) & 63]);
  if (!pad) return;
  if (rest == 1) *out++ = static_cast<Char>('=');
  *out++ = static_cast<Char>('=');
}

// Splits the trimmed text into symbols and padding and checks the shape;
// returns the number of symbols, or -1 when the text is refused. The symbols
// themselves are checked as they are decoded.
long count_symbols(std::string_view text) {
  std::size_t symbols = text.size();
  while (symbols > 0 && text[symbols - 1] == '=') --symbols;
  const std::size_t padding = text.size() - symbols;
  const std::size_t tail = symbols % 4;
  if (tail == 1) return -1;
  if (padding > 0 && (tail == 0 || tail + padding > 4)) return -1;
  return static_cast<long>(symbols);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Sixteen symbols of the standard alphabet at a time into twelve bytes, with
// SSSE3's byte shuffles as sixteen table lookups (the nibble classes of
// W. Mula and D. Lemire's "Faster Base64 Encoding and Decoding using AVX2
// Instructions", 2018). Stops before the first block that holds a refused
// symbol, which the caller's loop then finds; gives the symbols decoded.
__attribute__((target("ssse3"))) std::size_t decode_blocks_ssse3(const unsigned char* in, std::size_t count,
                                                                 std::uint8_t* out, std::size_t out_size) {
  // A symbol's low nibble and high nibble each select a set of classes; a
  // symbol is refused when the two sets meet.
  const __m128i lo_classes =
      _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m128i hi_classes =
      _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  // What each range adds to a symbol to give its value, by high nibble ('/' at 1).
  const __m128i shifts = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i pack_pairs = _mm_set1_epi32(0x01400140);
  const __m128i pack_quads = _mm_set1_epi32(0x00011000);
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16, out += 12) {
    const __m128i symbols = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i hi = _mm_and_si128(_mm_srli_epi32(symbols, 4), nibble);
    const __m128i lo = _mm_and_si128(symbols, nibble);
    const __m128i clash = _mm_and_si128(_mm_shuffle_epi8(lo_classes, lo), _mm_shuffle_epi8(hi_classes, hi));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(clash, _mm_setzero_si128())) != 0xFFFF) break;
    const __m128i shift = _mm_shuffle_epi8(shifts, _mm_add_epi8(_mm_cmpeq_epi8(symbols, slash), hi));
    const __m128i values = _mm_add_epi8(symbols, shift);
    // Six bits a symbol: pairs into twelve, pairs of those into 24, in order.
    const __m128i words = _mm_madd_epi16(_mm_maddubs_epi16(values, pack_pairs), pack_quads);
    const __m128i bytes = _mm_shuffle_epi8(words, order);
    if (12 * (i / 16) + 16 <= out_size) {
      // The four bytes past the twelve are written over by what follows.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    } else {
      // The last block goes through a copy on the stack, wiped: the bytes
      // may be key material.
      alignas(16) std::uint8_t last[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(last), bytes);
      std::memcpy(out, last, 12);
      OPENSSL_cleanse(last, sizeof last);
    }
  }
  return i;
}

bool has_ssse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

// Decodes the first `n` symbols of `text` into `out`, sized to the exact
// byte count first; false when one of them is not in `table`. Whole groups
// of four symbols go to three bytes at once (the standard alphabet's sixteen
// at once where the processor can).
template <class Out>
bool decode_symbols(std::string_view text, long n, const Table& table, const GroupTables& groups, Out& out) {
  const auto count = static_cast<std::size_t>(n);
  out.resize(count * 6 / 8);
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::uint32_t refused = 0;  // every group or'ed: a refused symbol sets the top bit
  std::size_t i = 0;
  std::size_t pos = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (&table == &kTable && count >= 16 && has_ssse3()) {
    i = decode_blocks_ssse3(in, count, out.data(), out.size());
    pos = i / 4 * 3;
  }
#endif
  for (; i + 4 <= count; i += 4, pos += 3) {
    const std::uint32_t v =
        groups.at[0][in[i]] | groups.at[1][in[i + 1]] | groups.at[2][in[i + 2]] | groups.at[3][in[i + 3]];
    refused |= v;
    out[pos] = static_cast<std::uint8_t>(v >> 16);
    out[pos + 1] = static_cast<std::uint8_t>(v >> 8);
    out[pos + 2] = static_cast<std::uint8_t>(v);
  }
  if (const std::size_t rest = count - i; rest == 2 || rest == 3) {
    // The last two or three symbols through the same tables, into one or
    // two bytes. The bits of the last symbol past them must be zero: only
    // the canonical spelling of the final bytes is accepted.
    std::uint32_t v = groups.at[0][in[i]] | groups.at[1][in[i + 1]];
    if (rest == 3) v |= groups.at[2][in[i + 2]];
    out[pos] = static_cast<std::uint8_t>(v >> 16);
    if (rest == 3) out[pos + 1] = static_cast<std::uint8_t>(v >> 8);
    const std::uint32_t past = rest == 2 ? 0xFFFFu : 0xFFu;
    return ((refused | v) & GroupTables::kRefused) == 0 && (v & past) == 0;
  }
  std::uint8_t seen = 0;  // the last symbols' values or'ed: a refused one sets the top bits
  std::uint32_t acc = 0;
  int bits = 0;
  for (; i < count; ++i) {
    const std::uint8_t symbol = table[in[i]];
    seen |= symbol;
    acc = (acc << 6) | (symbol & 63u);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[pos++] = static_cast<std::uint8_t>(acc >> bits);
      acc &= (1u << bits) - 1;
    }
  }
  // Leftover bits of the last symbol must be zero: only the canonical
  // spelling of the final bytes is accepted.
  return (refused & GroupTables::kRefused) == 0 && (seen & 0xC0) == 0 && acc == 0;
}

template <class Out>
bool decode_into(std::string_view text, Out& out) {
  text = trim_white_space(text);
  const long n = count_symbols(text);
  return n >= 0 && decode_symbols(text, n, kTable, kGroups, out);
}

// Unpadded URL-safe symbols only, nothing trimmed.
bool url_symbols_valid(std::string_view text) {
  if (text.size() % 4 == 1) return false;
  for (char c : text) {
    if (kUrlTable[static_cast<unsigned char>(c)] == kInvalid) return false;
  }
  return true;
}

using Fault = Base64Fault::Kind;

std::unexpected<Base64Fault> fault(Fault kind, std::size_t offset = 0, char symbol = 0) {
  return std::unexpected(Base64Fault{kind, offset, static_cast<std::uint8_t>(symbol)});
}

bool is_symbol(char c) { return kTable[static_cast<unsigned char>(c)] != kInvalid; }

// Checks the last group (up to four bytes from `start`) and appends its bytes.
std::expected<void, Base64Fault> decode_last_group(std::string_view text, std::size_t start,
                                                   std::vector<std::uint8_t>& out) {
  std::uint32_t acc = 0;
  std::size_t symbols = 0, padding = 0, first_pad = 0;
  char last = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      // "=" may only follow at least two symbols of the group.
      if (i - start < 2) return fault(Fault::InvalidSymbol, i, c);
      if (padding++ == 0) first_pad = i;
      continue;
    }
    if (padding > 0) return fault(Fault::InvalidSymbol, first_pad, '=');
    if (!is_symbol(c)) return fault(Fault::InvalidSymbol, i, c);
    last = c;
    acc |= std::uint32_t{kTable[static_cast<unsigned char>(c)]} << (26 - 6 * symbols++);
  }
  if (!text.empty() && symbols < 2) return fault(Fault::InvalidLength, start + symbols);
  if ((symbols + padding) % 4 != 0) return fault(Fault::InvalidPadding);
  const std::size_t bytes = symbols * 6 / 8;
  if (bytes < 4 && (acc & (~std::uint32_t{0} >> (bytes * 8))) != 0) {
    return fault(Fault::InvalidLastSymbol, start + symbols - 1, last);
  }
  for (std::size_t b = 0; b < bytes; ++b) out.push_back(static_cast<std::uint8_t>(acc >> (24 - 8 * b)));
  return {};
}

}  // namespace

std::string Base64Fault::message() const {
  switch (kind) {
    case Fault::InvalidSymbol:
      return "Invalid symbol " + std::to_string(symbol) + ", offset " + std::to_string(offset) + ".";
    case Fault::InvalidLength: return "Invalid input length: " + std::to_string(offset);
    case Fault::InvalidLastSymbol:
      return "Invalid last symbol " + std::to_string(symbol) + ", offset " + std::to_string(offset) + ".";
    case Fault::InvalidPadding: break;
  }
  return "Invalid padding";
}

std::expected<std::vector<std::uint8_t>, Base64Fault> base64_decode_canonical(std::string_view text) {
  const std::size_t rest = text.size() % 4;
  // A stray final byte (a line break, say) is named before anything else.
  if (rest == 1 && text.back() != '=' && !is_symbol(text.back())) {
    return fault(Fault::InvalidSymbol, text.size() - 1, text.back());
  }
  // Every group but the last, which may hold padding, must be four symbols.
  const std::size_t body = text.size() < 4 ? 0 : text.size() - (rest == 0 ? 4 : rest);
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  for (std::size_t i = 0; i < body; i += 4) {
    std::uint32_t acc = 0;
    for (std::size_t j = i; j < i + 4; ++j) {
      if (!is_symbol(text[j])) return fault(Fault::InvalidSymbol, j, text[j]);
      acc = (acc << 6) | kTable[static_cast<unsigned char>(text[j])];
    }
    out.push_back(static_cast<std::uint8_t>(acc >> 16));
    out.push_back(static_cast<std::uint8_t>(acc >> 8));
    out.push_back(static_cast<std::uint8_t>(acc));
  }
  if (auto last = decode_last_group(text, body, out); !last) return std::unexpected(last.error());
  return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out(encoded_size(bytes.size()), '\0');
  encode_into(bytes, out.data());
  return out;
}

SecureBuffer base64_encode_secret(std::span<const std::uint8_t> bytes) {
  SecureBuffer out(encoded_size(bytes.size()));
  encode_into(bytes, out.data());
  return out;
}

std::expected<std::vector<std::uint8_t>, CryptoError> base64_decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  if (!decode_into(text, out)) return std::unexpected(CryptoError::invalid_base64());
  return out;
}

std::expected<SecureBuffer, CryptoError> base64_decode_secret(std::string_view text) {
  SecureBuffer out;
  if (!decode_into(text, out)) return std::unexpected(CryptoError::invalid_base64());
  return out;
}

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
  std::string out(url_encoded_size(bytes.size()), '\0');
  encode_into(bytes, out.data(), kUrlAlphabet, false);
  return out;
}

SecureBuffer base64url_encode_secret(std::span<const std::uint8_t> bytes) {
  SecureBuffer out(url_encoded_size(bytes.size()));
  encode_into(bytes, out.data(), kUrlAlphabet, false);
  return out;
}

std::expected<std::vector<std::uint8_t>, CryptoError> base64url_decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  if (!url_symbols_valid(text) || !decode_symbols(text, static_cast<long>(text.size()), kUrlTable, kUrlGroups, out)) {
    return std::unexpected(CryptoError::invalid_base64());
  }
  return out;
}

namespace detail {
bool base64_decode_into(std::string_view text, std::vector<std::uint8_t>& out) { return decode_into(text, out); }
}  // namespace detail

}  // namespace tessary::crypto
