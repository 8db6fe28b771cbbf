#pragma once
// How many bytes of a JSON string's content need no care, taken sixteen (or
// eight) at a time: the reader and the writer both walk long Base64 texts
// byte by byte otherwise. Internal to the JSON reader and writer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessary::store::detail {

// The length of a run from `at` of bytes that are not a control byte, '"'
// or '\\' (nor, when `ascii_only`, a byte from 0x80): whole blocks of
// sixteen bytes, then of eight, and where a block holds a byte that needs
// care, the bytes before it. What follows the run is for the caller's byte
// loop.
template <bool ascii_only>
[[nodiscard]] inline std::size_t json_plain_run(std::string_view text, std::size_t at) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  // Exact for "some byte is below n" once bytes from 0x80 are set aside.
  const auto has_below = [](std::uint64_t x, std::uint64_t n) { return (x - n * ones) & ~x & highs; };
  std::size_t run = 0;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i last_control = _mm_set1_epi8(0x1F);
  while (at + run + 16 <= text.size()) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at + run));
    __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash));
    if constexpr (ascii_only) {
      // Signed bytes: below 0x20 are the controls and every byte from 0x80.
      stop = _mm_or_si128(stop, _mm_cmplt_epi8(x, _mm_set1_epi8(0x20)));
    } else {
      // Unsigned bytes up to 0x1F: the controls alone.
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(_mm_min_epu8(x, last_control), x));
    }
    if (const int mask = _mm_movemask_epi8(stop); mask != 0) {
      return run + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
    run += 16;
  }
#endif
  while (at + run + 8 <= text.size()) {
    std::uint64_t x = 0;
    std::memcpy(&x, text.data() + at + run, 8);
    std::uint64_t stop = has_below(x ^ ('"' * ones), 1) | has_below(x ^ ('\\' * ones), 1);
    if constexpr (ascii_only) {
      stop |= (x & highs) | has_below(x, 0x20);
    } else {
      // A byte from 0x80 is plain here, so the control test looks at the low seven bits alone.
      stop |= has_below(x & ~highs, 0x20) & ~(x & highs);
    }
    if (stop != 0) break;
    run += 8;
  }
  return run;
}

}  // namespace tessary::store::detail
