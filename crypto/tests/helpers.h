/*
 * Supplies the tests with readable byte data and with randomness they can observe. Hex conversion
 * and counting runs build inputs and expected values, test_key builds a fixed key from such a run,
 * and the two RandomSource types record how the code under test draws from them.
 */
#pragma once
// Small helpers shared by the crypto tests.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/random.h"
#include "crypto/symmetric_key.h"

namespace tessary::crypto::testing {

// Takes digits of either case, since c | 0x20 folds "F" to "f". Spaces may stand only between byte
// pairs, and other characters are not checked; an odd last digit is dropped.
inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    if (hex[i] == ' ') {
      // Stepping back one before the loop adds two moves past a single space. At i = 0 the
      // unsigned index wraps round and the addition brings it to 1.
      --i;
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  }
  return out;
}

inline std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Values wrap after 255: counting(4, 254) gives 254, 255, 0, 1.
inline std::vector<std::uint8_t> counting(std::size_t n, std::uint8_t start = 0) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(start + i);
  return out;
}

// The key whose 64 raw bytes are `start`, `start`+1, ...
inline SymmetricKey test_key(std::uint8_t start = 0) { return *SymmetricKey::from_bytes(counting(64, start)); }

// A random source that always fails, and one that counts what is drawn.
struct FailingRandom final : RandomSource {
  int calls = 0;
  [[nodiscard]] std::expected<void, CryptoError> fill(std::span<std::uint8_t> out) override {
    ++calls;
    // The buffer is cleared even though the call fails, so its contents are the same on each run.
    for (auto& b : out) b = 0;
    return std::unexpected(CryptoError::internal("gerador aleatório do sistema falhou"));
  }
};

struct CountingRandom final : RandomSource {
  std::size_t bytes = 0;
  [[nodiscard]] std::expected<void, CryptoError> fill(std::span<std::uint8_t> out) override {
    bytes += out.size();
    return system_random().fill(out);
  }
};

}  // namespace tessary::crypto::testing
