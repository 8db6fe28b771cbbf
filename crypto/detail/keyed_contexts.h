#pragma once
// HMAC-SHA256 and AES-256 contexts keyed for a SymmetricKey and kept keyed
// while the same key comes again: what the loops that seal or open many
// texts in a row share. Internal to crypto/.

#include <cstdint>
#include <memory>
#include <span>

#include <nettle/hmac.h>

#include "crypto/detail/openssl.h"
#include "crypto/secure_buffer.h"
#include "crypto/symmetric_key.h"

namespace tessary::crypto::detail {

class KeyedContexts {
 public:
  // Encrypt keys AES-256-CBC with its padding, for cipher(); decrypt keys
  // the block cipher alone, for decrypt().
  enum class Direction { encrypt, decrypt };

  explicit KeyedContexts(Direction direction);

  // True when the contexts hold `key`, keyed now or already; false when the
  // library could not make them or keying failed, and then they hold no key.
  [[nodiscard]] bool use(const SymmetricKey& key);
  // After a failed call on the contexts: the next use keys them afresh.
  void forget() noexcept { key_.clear(); }

  // Encrypt only: the CBC context, keyed, its IV still to be set.
  [[nodiscard]] EVP_CIPHER_CTX* cipher() const noexcept { return cipher_.get(); }

  // HMAC-SHA256 (RFC 2104) of `iv` then `data` under the held MAC key, into
  // `out`. The key's inner and outer blocks are hashed once, when keyed, and
  // each MAC starts from copies of those states: Nettle's HMAC keeps them in
  // plain memory, where OpenSSL's copies allocate and look up the digest on
  // every call (most of the MAC's time over short texts). Cannot fail.
  void mac(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> data, std::span<std::uint8_t, 32> out);

  // Decrypt only: AES-256-CBC decryption of `data` (whole 16-byte blocks)
  // under `iv` (16 bytes) into `out` (as long as `data`, not overlapping it),
  // the padding left in. Each block is deciphered on its own and then xored
  // with the block before it, so no IV is ever set in the library's context.
  [[nodiscard]] bool decrypt(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> data,
                             std::span<std::uint8_t> out);

 private:
  // Wipes the key's states before the memory goes back.
  struct WipeHmac {
    void operator()(hmac_sha256_ctx* ctx) const noexcept;
  };

  Direction direction_;
  CipherCtx cipher_;
  // The states after the key's inner and outer blocks, and the one each MAC runs in.
  std::unique_ptr<hmac_sha256_ctx, WipeHmac> hmac_;
  SecureBuffer key_;  // the key the contexts hold, empty before the first
};

}  // namespace tessary::crypto::detail
