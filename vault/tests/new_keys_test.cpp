#include "vault/new_keys.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "crypto/rsa_keys.h"

namespace tessary::vault {
namespace {

const crypto::KdfConfig kPbkdf2 = crypto::KdfConfig::from_params(0, 100'000, std::nullopt, std::nullopt).value();

// The pair is a whole one (its public part is the private key's) and the
// master key is the one a derivation alone gives.
void expect_sound(const NewKeys& keys) {
  const auto public_der = crypto::public_key_der_from_b64(keys.key_pair.public_key);
  ASSERT_TRUE(public_der) << public_der.error().debug();
  const auto from_private = crypto::public_key_der_from_private_der(keys.key_pair.private_key.span());
  ASSERT_TRUE(from_private) << from_private.error().debug();
  EXPECT_EQ(*public_der, *from_private);
  EXPECT_EQ(keys.master_key,
            crypto::derive_master_key("uma senha mestra longa", "Pessoa@Exemplo.com", kPbkdf2).value());
  EXPECT_EQ(keys.user_key.raw().size(), 64u);
}

// However the pool treats the pair's job (runs it at once, on another
// thread, never, or only after the call is over), the call gives whole keys
// and the job is handed over exactly once.
TEST(MakeNewKeys, GivesWholeKeysWhateverThePoolDoes) {
  enum class Pool { runs_at_once, runs_on_a_thread, drops, runs_later };
  for (const Pool pool : {Pool::runs_at_once, Pool::runs_on_a_thread, Pool::drops, Pool::runs_later}) {
    std::vector<std::function<void()>> held;
    std::vector<std::thread> threads;
    int handed = 0;
    const Offload offload = [&](std::function<void()> job) {
      ++handed;
      switch (pool) {
        case Pool::runs_at_once: job(); break;
        case Pool::runs_on_a_thread: threads.emplace_back(std::move(job)); break;
        case Pool::drops: break;
        case Pool::runs_later: held.push_back(std::move(job)); break;
      }
    };
    auto keys = make_new_keys("uma senha mestra longa", "Pessoa@Exemplo.com", kPbkdf2, offload);
    for (auto& thread : threads) thread.join();
    // A job run after the call finds the pair made and does nothing.
    for (auto& job : held) job();
    ASSERT_TRUE(keys) << static_cast<int>(pool) << ": " << keys.error().debug();
    EXPECT_EQ(handed, 1);
    expect_sound(*keys);
  }
}

// A derivation that fails is the answer, without waiting for the pair; the
// job, run afterwards, makes none.
TEST(MakeNewKeys, DerivationFailureComesFirst) {
  const auto argon = crypto::KdfConfig::from_params(1, 3, 65536, 4).value();
  std::function<void()> held;
  const auto keys = make_new_keys("uma senha mestra longa", "Pessoa@Exemplo.com", argon,
                                  [&](std::function<void()> job) { held = std::move(job); });
  ASSERT_FALSE(keys);
  EXPECT_EQ(keys.error(), crypto::CryptoError::unsupported_kdf("Argon2id"));
  ASSERT_TRUE(held);
  held();
}

}  // namespace
}  // namespace tessary::vault
