#include "crypto/detail/keyed_contexts.h"

#include <openssl/crypto.h>

namespace tessary::crypto::detail {

KeyedContexts::KeyedContexts(Direction direction) : direction_(direction) {
  const EVP_MAC_CTX* tmpl = hmac_sha256_template();
  mac_.reset(tmpl ? EVP_MAC_CTX_dup(tmpl) : nullptr);
  cipher_.reset(EVP_CIPHER_CTX_new());
}

bool KeyedContexts::use(const SymmetricKey& key) {
  const auto raw = key.raw();
  if (key_.size() == raw.size() && CRYPTO_memcmp(key_.data(), raw.data(), raw.size()) == 0) return true;
  key_.clear();
  if (!mac_ || !cipher_) return false;
  const auto mac_key = key.mac_key();
  const auto enc_key = key.enc_key();
  if (EVP_MAC_init(mac_.get(), mac_key.data(), mac_key.size(), nullptr) != 1) return false;
  if (direction_ == Direction::encrypt) {
    if (EVP_EncryptInit_ex2(cipher_.get(), aes_256_cbc(), enc_key.data(), nullptr, nullptr) != 1) return false;
  } else if (EVP_DecryptInit_ex2(cipher_.get(), aes_256_cbc(), enc_key.data(), nullptr, nullptr) != 1 ||
             EVP_CIPHER_CTX_set_padding(cipher_.get(), 0) != 1) {
    return false;
  }
  key_ = SecureBuffer::copy_of(raw);
  return true;
}

}  // namespace tessary::crypto::detail
