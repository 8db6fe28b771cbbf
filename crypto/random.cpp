#include "crypto/random.h"

#include <array>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <climits>

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace tessary::crypto {

namespace {

std::expected<void, CryptoError> rand_bytes(std::span<std::uint8_t> out) {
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

// Bumped in a forked child so no process reuses bytes its parent drew.
std::atomic<unsigned> fork_generation{0};
void on_fork_child() { fork_generation.fetch_add(1, std::memory_order_relaxed); }
const bool fork_handler_installed = pthread_atfork(nullptr, nullptr, on_fork_child) == 0;

// Small requests (IVs, seeds) are served from a per-thread block drawn in
// one RAND_bytes call: each call into the generator costs as much as
// drawing hundreds of bytes. Served bytes are wiped at once, so the block
// never holds bytes that were handed out.
class Pool {
 public:
  static constexpr std::size_t kSize = 512;
  static constexpr std::size_t kMaxRequest = 64;

  ~Pool() { OPENSSL_cleanse(bytes_, sizeof bytes_); }

  std::expected<void, CryptoError> take(std::span<std::uint8_t> out) {
    const unsigned generation = fork_generation.load(std::memory_order_relaxed);
    if (generation != generation_ || !fork_handler_installed) discard(generation);
    if (kSize - used_ < out.size()) {
      if (auto ok = rand_bytes(bytes_); !ok) {
        discard(generation);
        return ok;
      }
      used_ = 0;
    }
    std::copy_n(bytes_ + used_, out.size(), out.data());
    OPENSSL_cleanse(bytes_ + used_, out.size());
    used_ += out.size();
    return {};
  }

 private:
  void discard(unsigned generation) {
    OPENSSL_cleanse(bytes_, sizeof bytes_);
    used_ = kSize;
    generation_ = generation;
  }

  std::uint8_t bytes_[kSize] = {};
  std::size_t used_ = kSize;
  unsigned generation_ = 0;
};

class OpenSslRandom final : public RandomSource {
 public:
  std::expected<void, CryptoError> fill(std::span<std::uint8_t> out) override {
    if (out.size() > Pool::kMaxRequest) return rand_bytes(out);
    thread_local Pool pool;
    return pool.take(out);
  }
};

}  // namespace

RandomSource& system_random() {
  static OpenSslRandom source;
  return source;
}

std::expected<std::string, CryptoError> random_uuid_v4(RandomSource& random) {
  std::array<std::uint8_t, 16> bytes{};
  if (auto filled = random.fill(bytes); !filled) return std::unexpected(filled.error());
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace tessary::crypto
