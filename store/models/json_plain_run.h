#pragma once
// How many bytes of a JSON string's content need no care, taken eight at a
// time: the reader and the writer both walk long Base64 texts byte by byte
// otherwise. Internal to the JSON reader and writer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tessary::store::detail {

// The length of the run from `at` of whole eight-byte words without a
// control byte, '"' or '\\' (and, when `ascii_only`, without a byte from
// 0x80); the bytes after it are for the caller's byte loop.
template <bool ascii_only>
[[nodiscard]] inline std::size_t json_plain_run(std::string_view text, std::size_t at) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  // Exact for "some byte is below n" once bytes from 0x80 are set aside.
  const auto has_below = [](std::uint64_t x, std::uint64_t n) { return (x - n * ones) & ~x & highs; };
  std::size_t run = 0;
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
