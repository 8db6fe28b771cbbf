#include "crypto/kdf_primitives.h"

#include <nettle/hmac.h>
#include <nettle/pbkdf2.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include "crypto/detail/openssl.h"

namespace tessary::crypto {

namespace {

CryptoError kdf_fault(std::string_view what) { return CryptoError::internal(detail::openssl_error_text(what)); }

// OpenSSL treats a null octet string as absent; an empty salt or info must
// still be present (an empty salt means HashLen zero bytes, RFC 5869 §2.2).
std::uint8_t* octets(Bytes b) {
  static std::uint8_t empty = 0;
  return b.empty() ? &empty : const_cast<std::uint8_t*>(b.data());
}

// Nettle's PBKDF2 keeps the last block's U and T values in its own frame and
// leaves them there; they are overwritten by a frame at least as deep, placed
// where that one was, before the derived key's caller goes on.
[[gnu::noinline]] void burn_stack() {
  std::uint8_t scratch[2048];
  OPENSSL_cleanse(scratch, sizeof scratch);
}

// Nettle's PBKDF2 calls its MAC through these signatures (nettle_hash_update_func
// and nettle_hash_digest_func).
void hmac_update(void* ctx, std::size_t length, const std::uint8_t* data) {
  hmac_sha256_update(static_cast<hmac_sha256_ctx*>(ctx), length, data);
}
void hmac_digest(void* ctx, std::size_t length, std::uint8_t* digest) {
  hmac_sha256_digest(static_cast<hmac_sha256_ctx*>(ctx), length, digest);
}

// Runs HKDF in `mode` with the given inputs (null spans are left out).
std::expected<void, CryptoError> run_hkdf(int mode, Bytes salt, Bytes key, Bytes info, std::span<std::uint8_t> out) {
  detail::KdfCtx ctx(EVP_KDF_CTX_new(detail::hkdf()));
  if (!ctx) return std::unexpected(kdf_fault("HKDF indisponível"));
  char digest[] = "SHA256";
  OSSL_PARAM params[6];
  OSSL_PARAM* p = params;
  *p++ = OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode);
  *p++ = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, octets(key), key.size());
  if (mode != EVP_KDF_HKDF_MODE_EXPAND_ONLY) {
    *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, octets(salt), salt.size());
  }
  if (mode != EVP_KDF_HKDF_MODE_EXTRACT_ONLY) {
    *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, octets(info), info.size());
  }
  *p = OSSL_PARAM_construct_end();
  if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1) return std::unexpected(kdf_fault("HKDF falhou"));
  return {};
}

}  // namespace

std::expected<void, CryptoError> pbkdf2_sha256(Bytes password, Bytes salt, std::uint32_t iterations,
                                               std::span<std::uint8_t> out) {
  if (iterations == 0) return std::unexpected(CryptoError::internal("parâmetros de PBKDF2 fora do alcance"));
  if (out.empty()) return {};
  // Nettle's documented PBKDF2 over its HMAC: the key's inner and outer pads
  // are hashed once and every round starts from those two states, where
  // OpenSSL sets the HMAC up again (twice the time at 600,000 rounds).
  // pbkdf2_hmac_sha256 would key a context of its own that nothing wipes;
  // this one holds the password's pads and is wiped after use.
  hmac_sha256_ctx ctx;
  hmac_sha256_set_key(&ctx, password.size(), octets(password));
  pbkdf2(&ctx, hmac_update, hmac_digest, SHA256_DIGEST_SIZE, iterations, salt.size(), octets(salt), out.size(),
         out.data());
  OPENSSL_cleanse(&ctx, sizeof ctx);
  burn_stack();
  return {};
}

std::expected<void, CryptoError> hkdf_extract(Bytes salt, Bytes ikm, std::span<std::uint8_t, 32> prk) {
  return run_hkdf(EVP_KDF_HKDF_MODE_EXTRACT_ONLY, salt, ikm, {}, prk);
}

std::expected<void, CryptoError> hkdf_expand(Bytes prk, Bytes info, std::span<std::uint8_t> out) {
  return run_hkdf(EVP_KDF_HKDF_MODE_EXPAND_ONLY, {}, prk, info, out);
}

std::expected<void, CryptoError> hkdf_sha256(Bytes salt, Bytes ikm, Bytes info, std::span<std::uint8_t> out) {
  return run_hkdf(EVP_KDF_HKDF_MODE_EXTRACT_AND_EXPAND, salt, ikm, info, out);
}

}  // namespace tessary::crypto
