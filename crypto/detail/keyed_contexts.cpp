#include "crypto/detail/keyed_contexts.h"

#include <array>

#include <openssl/crypto.h>

namespace tessary::crypto::detail {

namespace {

constexpr std::size_t kShaBlock = 64;
constexpr std::size_t kAesBlock = 16;

// `state` restarted and fed the key xored with `pad`, padded with zeros to one block.
bool hash_key_block(EVP_MD_CTX* state, std::span<const std::uint8_t> key, std::uint8_t pad) {
  std::array<std::uint8_t, kShaBlock> block{};
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = (i < key.size() ? key[i] : 0) ^ pad;
  const bool ok =
      EVP_DigestInit_ex2(state, sha256(), nullptr) == 1 && EVP_DigestUpdate(state, block.data(), block.size()) == 1;
  OPENSSL_cleanse(block.data(), block.size());
  return ok;
}

}  // namespace

KeyedContexts::KeyedContexts(Direction direction)
    : direction_(direction),
      cipher_(EVP_CIPHER_CTX_new()),
      inner_(EVP_MD_CTX_new()),
      outer_(EVP_MD_CTX_new()),
      work_(EVP_MD_CTX_new()) {}

bool KeyedContexts::key_mac(std::span<const std::uint8_t> mac_key) {
  // Keys longer than a block would be hashed first; a SymmetricKey's never are.
  return mac_key.size() <= kShaBlock && hash_key_block(inner_.get(), mac_key, 0x36) &&
         hash_key_block(outer_.get(), mac_key, 0x5c);
}

bool KeyedContexts::use(const SymmetricKey& key) {
  const auto raw = key.raw();
  if (key_.size() == raw.size() && CRYPTO_memcmp(key_.data(), raw.data(), raw.size()) == 0) return true;
  key_.clear();
  if (!cipher_ || !inner_ || !outer_ || !work_ || !sha256() || !key_mac(key.mac_key())) return false;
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

bool KeyedContexts::mac(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> data,
                        std::span<std::uint8_t, 32> out) {
  std::array<std::uint8_t, 32> inner{};
  unsigned int inner_len = 0, outer_len = 0;
  const bool ok = EVP_MD_CTX_copy_ex(work_.get(), inner_.get()) == 1 &&
                  EVP_DigestUpdate(work_.get(), iv.data(), iv.size()) == 1 &&
                  EVP_DigestUpdate(work_.get(), data.data(), data.size()) == 1 &&
                  EVP_DigestFinal_ex(work_.get(), inner.data(), &inner_len) == 1 && inner_len == inner.size() &&
                  EVP_MD_CTX_copy_ex(work_.get(), outer_.get()) == 1 &&
                  EVP_DigestUpdate(work_.get(), inner.data(), inner.size()) == 1 &&
                  EVP_DigestFinal_ex(work_.get(), out.data(), &outer_len) == 1 && outer_len == out.size();
  OPENSSL_cleanse(inner.data(), inner.size());
  return ok;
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
  for (std::size_t i = 0; i < kAesBlock && i < out.size(); ++i) out[i] ^= iv[i];
  for (std::size_t i = kAesBlock; i < out.size(); ++i) out[i] ^= data[i - kAesBlock];
  return true;
}

}  // namespace tessary::crypto::detail
