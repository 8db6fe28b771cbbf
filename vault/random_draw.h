#pragma once
// Unbiased draws of an index below n, straight from a random byte source.

#include <bit>
#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>

#include "crypto/crypto_error.h"
#include "crypto/random.h"

namespace tessary::vault {

// An index in [0, n) for n >= 1, with no bias: rejection sampling on 32-bit
// words when n < 2^32, 64-bit words otherwise, each word read straight from
// the source. Fails only when the source fails.
[[nodiscard]] std::expected<std::uint64_t, crypto::CryptoError> draw_below(std::uint64_t n,
                                                                           crypto::RandomSource& random);

namespace detail {

// Multiply-and-reject draw on words of type W with a product of type Wide.
// The accepted zone is the largest multiple of n times a power of two that
// fits a word, so every result has exactly the same number of accepted words.
// next(word) reads one random word; false stops the draw.
template <std::unsigned_integral W, typename Wide, typename Next>
[[nodiscard]] std::optional<W> draw_in_zone(W n, Next&& next) {
  constexpr int kBits = std::numeric_limits<W>::digits;
  const int shift = std::countl_zero(n);
  const W zone = static_cast<W>(static_cast<W>(n << shift) - 1);
  for (;;) {
    W v = 0;
    if (!next(v)) return std::nullopt;
    const Wide product = static_cast<Wide>(static_cast<Wide>(v) * static_cast<Wide>(n));
    if (static_cast<W>(product) <= zone) return static_cast<W>(product >> kBits);
  }
}

}  // namespace detail
}  // namespace tessary::vault
