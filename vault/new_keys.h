#pragma once
// The keys of a new vault or account: the master key derived from the
// password, a fresh user key and an RSA-2048 pair. The derivation and the
// pair's generation are the two slow parts and need nothing of each other,
// so they run side by side.

#include <expected>
#include <functional>
#include <string_view>

#include "crypto/crypto_error.h"
#include "crypto/kdf_config.h"
#include "crypto/master_key.h"
#include "crypto/rsa_keys.h"
#include "crypto/symmetric_key.h"

namespace tessary::vault {

struct NewKeys {
  crypto::MasterKey master_key;
  crypto::SymmetricKey user_key;
  crypto::RsaKeyPair key_pair;
};

// Hands one job to another thread (the blocking pool); it may also drop it.
using Offload = std::function<void(std::function<void()>)>;

// Derives the master key on the calling thread while the pair is made in a
// job given to `offload`. A job that has not started when the derivation is
// done is run here instead, so a pool whose every thread is in such a call
// (or one that drops the job) cannot hold it up. The first failure in the
// order derivation, user key, pair is returned; a pair still being made
// then is discarded, wiped, when its job ends.
[[nodiscard]] std::expected<NewKeys, crypto::CryptoError> make_new_keys(std::string_view password,
                                                                        std::string_view email,
                                                                        const crypto::KdfConfig& kdf,
                                                                        const Offload& offload);

}  // namespace tessary::vault
