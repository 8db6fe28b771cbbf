/*
 * Draws an index by choosing the word size from n and giving draw_in_zone a reader that pulls
 * words from the random source. A source failure travels beside the draw: the reader stores the
 * error and returns false, the draw ends empty, and the stored error becomes the result.
 */
#include "vault/random_draw.h"

#include <array>

namespace tessary::vault {
namespace {

// Reads one big-endian word; remembers the source's error for the caller.
template <typename W>
bool read_word(crypto::RandomSource& random, std::optional<crypto::CryptoError>& failure, W& out) {
  std::array<std::uint8_t, sizeof(W)> bytes{};
  if (auto filled = random.fill(bytes); !filled) {
    failure = filled.error();
    return false;
  }
  W value = 0;
  for (const std::uint8_t b : bytes) value = static_cast<W>((value << 8) | b);
  out = value;
  return true;
}

}  // namespace

std::expected<std::uint64_t, crypto::CryptoError> draw_below(std::uint64_t n, crypto::RandomSource& random) {
  std::optional<crypto::CryptoError> failure;
  std::optional<std::uint64_t> drawn;
  if (n <= std::numeric_limits<std::uint32_t>::max()) {
    // For n = 6 the shift is 29 and the zone ends at 3221225471; a word whose low product half is
    // above that is drawn again.
    drawn = detail::draw_in_zone<std::uint32_t, std::uint64_t>(
        static_cast<std::uint32_t>(n), [&](std::uint32_t& v) { return read_word(random, failure, v); });
  } else {
    drawn = detail::draw_in_zone<std::uint64_t, unsigned __int128>(
        n, [&](std::uint64_t& v) { return read_word(random, failure, v); });
  }
  if (!drawn) return std::unexpected(failure.value_or(crypto::CryptoError::internal("sem aleatoriedade")));
  return *drawn;
}

}  // namespace tessary::vault
