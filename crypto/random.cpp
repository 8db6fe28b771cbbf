#include "crypto/random.h"

#include <climits>

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace tessary::crypto {

namespace {

class OpenSslRandom final : public RandomSource {
 public:
  std::expected<void, CryptoError> fill(std::span<std::uint8_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      const std::size_t chunk = std::min<std::size_t>(out.size() - done, INT_MAX);
      if (RAND_bytes(out.data() + done, static_cast<int>(chunk)) != 1) {
        OPENSSL_cleanse(out.data(), out.size());
        return std::unexpected(CryptoError::internal("gerador aleatório do sistema falhou"));
      }
      done += chunk;
    }
    return {};
  }
};

}  // namespace

RandomSource& system_random() {
  static OpenSslRandom source;
  return source;
}

}  // namespace tessary::crypto
