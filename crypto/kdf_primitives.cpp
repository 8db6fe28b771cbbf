#include "crypto/kdf_primitives.h"

#include <bit>
#include <cstring>

#include <nettle/hmac.h>
#include <nettle/sha2.h>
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

// Nettle's HMAC keeps the first round's values in its own frames and leaves
// them there; they are overwritten by a frame at least as deep, placed where
// that one was, before the derived key's caller goes on.
[[gnu::noinline]] void burn_stack() {
  std::uint8_t scratch[2048];
  OPENSSL_cleanse(scratch, sizeof scratch);
}

// A byte swap and one 32-bit store each way: put together byte by byte, the
// words went through vector registers (SSE2 has no byte shuffle), a third of
// the derivation's time.
std::uint32_t swapped(std::uint32_t word) {
  return std::endian::native == std::endian::little ? __builtin_bswap32(word) : word;
}
void store_be32(std::uint8_t* out, std::uint32_t word) {
  const std::uint32_t big = swapped(word);
  std::memcpy(out, &big, sizeof big);
}
std::uint32_t load_be32(const std::uint8_t* in) {
  std::uint32_t big;
  std::memcpy(&big, in, sizeof big);
  return swapped(big);
}

// One block of PBKDF2-HMAC-SHA256 (RFC 8018 §5.2) for the keyed `mac`.
// After the first round every HMAC input is the previous 32-byte digest, so
// both its inner and its outer hash take exactly one more padded block behind
// the key's: the round copies the keyed state and compresses that block in
// place, with no padding, buffering or output conversion of its own.
void pbkdf2_block(hmac_sha256_ctx& mac, Bytes salt, std::uint32_t index, std::uint32_t iterations,
                  std::span<std::uint8_t, SHA256_DIGEST_SIZE> out) {
  std::uint8_t be_index[4];
  store_be32(be_index, index);
  hmac_sha256_update(&mac, salt.size(), octets(salt));
  hmac_sha256_update(&mac, sizeof be_index, be_index);
  // The digest, then its padding to one block after the 64-byte key block:
  // 0x80, zeros and the message's length in bits, (64 + 32) * 8.
  std::uint8_t block[SHA256_BLOCK_SIZE] = {};
  hmac_sha256_digest(&mac, SHA256_DIGEST_SIZE, block);
  block[SHA256_DIGEST_SIZE] = 0x80;
  block[SHA256_BLOCK_SIZE - 2] = 0x03;
  std::uint32_t sum[_SHA256_DIGEST_LENGTH];
  for (std::size_t w = 0; w < _SHA256_DIGEST_LENGTH; ++w) sum[w] = load_be32(block + 4 * w);
  // A whole block given at a block boundary is compressed straight into the
  // state, which then holds the hash before its output conversion.
  sha256_ctx hash = mac.inner;
  for (std::uint32_t round = 1; round < iterations; ++round) {
    for (const sha256_ctx* keyed : {&mac.inner, &mac.outer}) {
      std::memcpy(hash.state, keyed->state, sizeof hash.state);
      hash.index = 0;
      sha256_update(&hash, SHA256_BLOCK_SIZE, block);
      for (std::size_t w = 0; w < _SHA256_DIGEST_LENGTH; ++w) store_be32(block + 4 * w, hash.state[w]);
    }
    for (std::size_t w = 0; w < _SHA256_DIGEST_LENGTH; ++w) sum[w] ^= hash.state[w];
  }
  for (std::size_t w = 0; w < _SHA256_DIGEST_LENGTH; ++w) store_be32(out.data() + 4 * w, sum[w]);
  OPENSSL_cleanse(block, sizeof block);
  OPENSSL_cleanse(sum, sizeof sum);
  OPENSSL_cleanse(&hash, sizeof hash);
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
  // The key's inner and outer pads are hashed once; every round starts from
  // those two states. The context holds the password's pads: wiped after use.
  hmac_sha256_ctx ctx;
  hmac_sha256_set_key(&ctx, password.size(), octets(password));
  std::uint8_t last[SHA256_DIGEST_SIZE];
  for (std::size_t done = 0, index = 1; done < out.size(); done += SHA256_DIGEST_SIZE, ++index) {
    const bool whole = out.size() - done >= SHA256_DIGEST_SIZE;
    const std::span<std::uint8_t, SHA256_DIGEST_SIZE> block(whole ? out.data() + done : last, SHA256_DIGEST_SIZE);
    pbkdf2_block(ctx, salt, static_cast<std::uint32_t>(index), iterations, block);
    if (!whole) std::memcpy(out.data() + done, last, out.size() - done);
  }
  OPENSSL_cleanse(last, sizeof last);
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
