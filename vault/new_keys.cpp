#include "vault/new_keys.h"

#include <atomic>
#include <future>
#include <memory>
#include <utility>

namespace tessary::vault {
namespace {

// The pair's job, shared by the caller and the offloaded copy: whichever
// claims it first makes the pair.
struct PairJob {
  std::atomic<bool> claimed{false};
  std::promise<std::expected<crypto::RsaKeyPair, crypto::CryptoError>> made;

  bool claim() { return !claimed.exchange(true, std::memory_order_acq_rel); }
  void run() { made.set_value(crypto::generate_rsa_key_pair()); }
};

}  // namespace

std::expected<NewKeys, crypto::CryptoError> make_new_keys(std::string_view password, std::string_view email,
                                                          const crypto::KdfConfig& kdf, const Offload& offload) {
  auto job = std::make_shared<PairJob>();
  auto pair_future = job->made.get_future();
  offload([job] {
    if (job->claim()) job->run();
  });
  auto master_key = crypto::derive_master_key(password, email, kdf);
  if (!master_key) {
    (void)job->claim();  // a job not started yet has nothing to do
    return std::unexpected(master_key.error());
  }
  if (job->claim()) job->run();
  auto user_key = crypto::SymmetricKey::generate();
  if (!user_key) return std::unexpected(user_key.error());
  auto pair = pair_future.get();
  if (!pair) return std::unexpected(pair.error());
  return NewKeys{std::move(*master_key), std::move(*user_key), std::move(*pair)};
}

}  // namespace tessary::vault
