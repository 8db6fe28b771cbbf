#pragma once
// The one way to overwrite plaintext held outside the secure buffer types:
// a std::string some library hands over, or a fixed scratch area.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <openssl/crypto.h>

namespace tessary::crypto {

// Overwrites the bytes in place; the compiler cannot drop it as a dead store.
inline void wipe(std::span<std::uint8_t> bytes) noexcept {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

// Overwrites the whole buffer of `text` (its capacity, so bytes of an earlier,
// longer text past size() go too) and leaves it empty.
inline void wipe(std::string& text) noexcept {
  OPENSSL_cleanse(text.data(), text.capacity());
  text.clear();
}

}  // namespace tessary::crypto
