#include "crypto/detail/keyed_contexts.h"

#include <openssl/crypto.h>

#include <cstring>

namespace tessary::crypto::detail {

namespace {

constexpr std::size_t kAesBlock = 16;

}  // namespace

void KeyedContexts::WipeHmac::operator()(hmac_sha256_ctx* ctx) const noexcept {
  OPENSSL_cleanse(ctx, sizeof *ctx);
  delete ctx;
}

KeyedContexts::KeyedContexts(Direction direction)
    : direction_(direction), cipher_(EVP_CIPHER_CTX_new()), hmac_(new hmac_sha256_ctx) {}

bool KeyedContexts::use(const SymmetricKey& key) {
  const auto raw = key.raw();
  if (!key_.empty() && constant_time_equal(key_.span(), raw)) return true;
  key_.clear();
  if (!cipher_) return false;
  const auto mac_key = key.mac_key();
  hmac_sha256_set_key(hmac_.get(), mac_key.size(), mac_key.data());
  const auto enc_key = key.enc_key();
  if (direction_ == Direction::encrypt) {
    if (EVP_EncryptInit_ex2(cipher_.get(), aes_256_cbc(), enc_key.data(), nullptr, nullptr) != 1) return false;
  } else if (EVP_DecryptInit_ex2(cipher_.get(), aes_256_ecb(), enc_key.data(), nullptr, nullptr) != 1 ||
             EVP_CIPHER_CTX_set_padding(cipher_.get(), 0) != 1) {
    return false;
  }
  key_ = SecureBuffer::copy_of(raw);
  return true;
}

void KeyedContexts::mac(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> data,
                        std::span<std::uint8_t, 32> out) {
  hmac_sha256_update(hmac_.get(), iv.size(), iv.data());
  hmac_sha256_update(hmac_.get(), data.size(), data.data());
  // Leaves the running state at the key's inner state again, for the next MAC.
  hmac_sha256_digest(hmac_.get(), out.size(), out.data());
}

bool KeyedContexts::decrypt(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> data,
                            std::span<std::uint8_t> out) {
  if (direction_ != Direction::decrypt || iv.size() != kAesBlock || data.size() % kAesBlock != 0 ||
      out.size() != data.size() || data.size() > static_cast<std::size_t>(INT32_MAX)) {
    return false;
  }
  int written = 0;
  // Without padding the context holds nothing back, so no state passes from one text to the next.
  if (EVP_DecryptUpdate(cipher_.get(), out.data(), &written, data.data(), static_cast<int>(data.size())) != 1 ||
      static_cast<std::size_t>(written) != data.size()) {
    return false;
  }
  // The chaining a block at a time, in two words (the byte loop was most
  // of the time of a short text): each deciphered block xored with the
  // ciphertext block before it, the first with the IV.
  const std::uint8_t* before = iv.data();
  for (std::size_t at = 0; at < out.size(); at += kAesBlock) {
    std::uint64_t block[2], chain[2];
    std::memcpy(block, out.data() + at, kAesBlock);
    std::memcpy(chain, before, kAesBlock);
    block[0] ^= chain[0];
    block[1] ^= chain[1];
    std::memcpy(out.data() + at, block, kAesBlock);
    before = data.data() + at;
  }
  return true;
}

}  // namespace tessary::crypto::detail
