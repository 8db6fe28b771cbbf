#pragma once
// TextOpener: opens many type-2 texts in a row (the thousands of short
// strings of a listing) with one cipher and one MAC context, keyed once per
// key, and one plaintext buffer that is reused and wiped, instead of a
// context set-up and an allocation for every text.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "crypto/crypto_error.h"
#include "crypto/detail/keyed_contexts.h"
#include "crypto/secure_buffer.h"
#include "crypto/symmetric_key.h"

namespace tessary::crypto {

class TextOpener {
 public:
  TextOpener();
  TextOpener(const TextOpener&) = delete;
  TextOpener& operator=(const TextOpener&) = delete;
  ~TextOpener();

  // What decrypt_to_text gives for the same text and key (the empty text
  // opens to the empty text), as a view of the opener's buffer that is valid
  // until the next call.
  [[nodiscard]] std::expected<std::string_view, CryptoError> open(std::string_view text, const SymmetricKey& key);

  // How many texts were opened through decrypt_to_text instead: those of
  // another form, and those that fail.
  [[nodiscard]] std::size_t slow_opens() const noexcept { return slow_opens_; }

 private:
  [[nodiscard]] bool open_fast(std::string_view text, const SymmetricKey& key);
  [[nodiscard]] std::expected<std::string_view, CryptoError> open_slow(std::string_view text, const SymmetricKey& key);

  detail::KeyedContexts keyed_;
  std::vector<std::uint8_t> iv_, data_, tag_;
  SecureBuffer plain_;
  std::size_t slow_opens_ = 0;
};

}  // namespace tessary::crypto
