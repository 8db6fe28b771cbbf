#pragma once
// TextSealer: seals many texts in a row (the thousands of fields of an
// import) with one cipher and one MAC context, keyed once per key, instead of
// a context set-up for every text. Each text still gets its own fresh IV.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/crypto_error.h"
#include "crypto/detail/keyed_contexts.h"
#include "crypto/random.h"
#include "crypto/symmetric_key.h"

namespace tessary::crypto {

class TextSealer {
 public:
  explicit TextSealer(RandomSource& rng = system_random());
  TextSealer(const TextSealer&) = delete;
  TextSealer& operator=(const TextSealer&) = delete;
  ~TextSealer();

  // What encrypt_text gives for the same text, key and IV: the type-2 text
  // of the UTF-8 bytes of `text` under a fresh IV from the random source.
  [[nodiscard]] std::expected<std::string, CryptoError> seal(std::string_view text, const SymmetricKey& key);

 private:
  RandomSource& rng_;
  detail::KeyedContexts keyed_;
  std::vector<std::uint8_t> data_;  // the ciphertext: nothing secret
};

}  // namespace tessary::crypto
