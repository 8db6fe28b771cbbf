#pragma once
// One HMAC-SHA256 and one AES-256-CBC context keyed for a SymmetricKey and
// kept keyed while the same key comes again: what the loops that seal or open
// many texts in a row share. Internal to crypto/.

#include "crypto/detail/openssl.h"
#include "crypto/secure_buffer.h"
#include "crypto/symmetric_key.h"

namespace tessary::crypto::detail {

class KeyedContexts {
 public:
  // Encrypt keeps the cipher's padding; decrypt turns it off, for the caller
  // checks the padding itself.
  enum class Direction { encrypt, decrypt };

  explicit KeyedContexts(Direction direction);

  // True when both contexts hold `key`, keyed now or already; false when the
  // library could not make them or keying failed, and then they hold no key.
  [[nodiscard]] bool use(const SymmetricKey& key);
  // After a failed call on the contexts: the next use keys them afresh.
  void forget() noexcept { key_.clear(); }

  [[nodiscard]] EVP_CIPHER_CTX* cipher() const noexcept { return cipher_.get(); }
  [[nodiscard]] EVP_MAC_CTX* mac() const noexcept { return mac_.get(); }

 private:
  Direction direction_;
  CipherCtx cipher_;
  MacCtx mac_;
  SecureBuffer key_;  // the key both contexts hold, empty before the first
};

}  // namespace tessary::crypto::detail
