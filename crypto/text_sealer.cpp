#include "crypto/text_sealer.h"

#include <array>
#include <cstring>

#include "crypto/aes_hmac.h"
#include "crypto/base64.h"
#include "crypto/symmetric.h"

namespace tessary::crypto {

namespace {
constexpr std::size_t kLongestFastText = 1 << 30;
}  // namespace

TextSealer::TextSealer(RandomSource& rng) : rng_(rng) {
  const EVP_MAC_CTX* tmpl = detail::hmac_sha256_template();
  mac_.reset(tmpl ? EVP_MAC_CTX_dup(tmpl) : nullptr);
  cipher_.reset(EVP_CIPHER_CTX_new());
}

// The contexts wipe their key schedules when freed; the key copy wipes itself.
TextSealer::~TextSealer() = default;

bool TextSealer::use_key(const SymmetricKey& key) {
  const auto raw = key.raw();
  if (key_.size() == raw.size() && std::memcmp(key_.data(), raw.data(), raw.size()) == 0) return true;
  key_.clear();
  if (!mac_ || !cipher_) return false;
  const auto mac_key = key.mac_key();
  const auto enc_key = key.enc_key();
  if (EVP_MAC_init(mac_.get(), mac_key.data(), mac_key.size(), nullptr) != 1 ||
      EVP_EncryptInit_ex2(cipher_.get(), detail::aes_256_cbc(), enc_key.data(), nullptr, nullptr) != 1) {
    return false;
  }
  key_ = SecureBuffer::copy_of(raw);
  return true;
}

std::expected<std::string, CryptoError> TextSealer::seal(std::string_view text, const SymmetricKey& key) {
  // A library that cannot give the contexts still seals, one set-up a text;
  // so does a text too long for one update call.
  if (text.size() > kLongestFastText || !use_key(key)) return encrypt_text(text, key, rng_);
  std::array<std::uint8_t, kIvSize> iv{};
  if (auto filled = rng_.fill(iv); !filled) return std::unexpected(filled.error());
  data_.resize(padded_size(text.size()));
  const auto* plain = reinterpret_cast<const unsigned char*>(text.data());
  int written = 0, last = 0;
  std::array<std::uint8_t, kMacSize> mac{};
  std::size_t mac_len = 0;
  // Null cipher and key: a new IV over the key schedule already set; a null
  // MAC key restarts the MAC under the key it holds.
  if (EVP_EncryptInit_ex2(cipher_.get(), nullptr, nullptr, iv.data(), nullptr) != 1 ||
      EVP_EncryptUpdate(cipher_.get(), data_.data(), &written, plain, static_cast<int>(text.size())) != 1 ||
      EVP_EncryptFinal_ex(cipher_.get(), data_.data() + written, &last) != 1 ||
      static_cast<std::size_t>(written + last) != data_.size() || EVP_MAC_init(mac_.get(), nullptr, 0, nullptr) != 1 ||
      EVP_MAC_update(mac_.get(), iv.data(), iv.size()) != 1 ||
      EVP_MAC_update(mac_.get(), data_.data(), data_.size()) != 1 ||
      EVP_MAC_final(mac_.get(), mac.data(), &mac_len, mac.size()) != 1 || mac_len != kMacSize) {
    key_.clear();
    return std::unexpected(CryptoError::internal(detail::openssl_error_text("AES-256-CBC falhou")));
  }
  const std::string iv_text = base64_encode(iv), data_text = base64_encode(data_), mac_text = base64_encode(mac);
  std::string out;
  out.reserve(2 + iv_text.size() + data_text.size() + mac_text.size() + 2);
  out.append("2.").append(iv_text).push_back('|');
  out.append(data_text).push_back('|');
  out.append(mac_text);
  return out;
}

}  // namespace tessary::crypto
