#pragma once
// RAII holders for OpenSSL objects and the algorithms the core fetches once.
// Internal to crypto/.

#include <memory>
#include <string>
#include <string_view>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

namespace tessary::crypto::detail {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const noexcept { Free(p); }
};

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
using MacCtx = std::unique_ptr<EVP_MAC_CTX, Deleter<EVP_MAC_CTX, EVP_MAC_CTX_free>>;
using KdfCtx = std::unique_ptr<EVP_KDF_CTX, Deleter<EVP_KDF_CTX, EVP_KDF_CTX_free>>;
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
// Wipes the number's memory when released.
using SecretBignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_clear_free>>;

// Fetched once, shared read-only by every thread.
const EVP_CIPHER* aes_256_cbc();
const EVP_CIPHER* aes_256_ecb();
EVP_MAC* hmac();
EVP_KDF* hkdf();
// A keyless HMAC-SHA256 context with its digest already chosen, only ever
// copied (EVP_MAC_CTX_dup): a copy skips the digest lookup that setting the
// parameters costs. Null when the library cannot make it.
const EVP_MAC_CTX* hmac_sha256_template();

// The OpenSSL error queue as text (drained), or `fallback` when it is empty.
std::string openssl_error_text(std::string_view fallback);

}  // namespace tessary::crypto::detail
