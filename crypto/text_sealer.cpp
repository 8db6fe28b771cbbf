#include "crypto/text_sealer.h"

#include <array>

#include "crypto/aes_hmac.h"
#include "crypto/base64.h"
#include "crypto/symmetric.h"

namespace tessary::crypto {

namespace {
constexpr std::size_t kLongestFastText = 1 << 30;
}  // namespace

TextSealer::TextSealer(RandomSource& rng) : rng_(rng), keyed_(detail::KeyedContexts::Direction::encrypt) {}

// The contexts wipe their key schedules when freed; the key copy wipes itself.
TextSealer::~TextSealer() = default;

std::expected<std::string, CryptoError> TextSealer::seal(std::string_view text, const SymmetricKey& key) {
  // A library that cannot give the contexts still seals, one set-up a text;
  // so does a text too long for one update call.
  if (text.size() > kLongestFastText || !keyed_.use(key)) return encrypt_text(text, key, rng_);
  std::array<std::uint8_t, kIvSize> iv{};
  if (auto filled = rng_.fill(iv); !filled) return std::unexpected(filled.error());
  data_.resize(padded_size(text.size()));
  const auto* plain = reinterpret_cast<const unsigned char*>(text.data());
  EVP_CIPHER_CTX* cipher = keyed_.cipher();
  int written = 0, last = 0;
  std::array<std::uint8_t, kMacSize> mac{};
  // Null cipher and key: a new IV over the key schedule already set.
  if (EVP_EncryptInit_ex2(cipher, nullptr, nullptr, iv.data(), nullptr) != 1 ||
      EVP_EncryptUpdate(cipher, data_.data(), &written, plain, static_cast<int>(text.size())) != 1 ||
      EVP_EncryptFinal_ex(cipher, data_.data() + written, &last) != 1 ||
      static_cast<std::size_t>(written + last) != data_.size()) {
    keyed_.forget();
    return std::unexpected(CryptoError::internal(detail::openssl_error_text("AES-256-CBC falhou")));
  }
  keyed_.mac(iv, data_, mac);
  const std::string iv_text = base64_encode(iv), data_text = base64_encode(data_), mac_text = base64_encode(mac);
  std::string out;
  out.reserve(2 + iv_text.size() + data_text.size() + mac_text.size() + 2);
  out.append("2.").append(iv_text).push_back('|');
  out.append(data_text).push_back('|');
  out.append(mac_text);
  return out;
}

}  // namespace tessary::crypto
