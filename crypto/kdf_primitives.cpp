#include "crypto/kdf_primitives.h"

#include <algorithm>
#include <cstring>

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

// Nettle's hash functions leave the last block's words in their own frames;
// they are overwritten by a frame at least as deep, placed where those were,
// before the derived key's caller goes on.
[[gnu::noinline]] void burn_stack() {
  std::uint8_t scratch[2048];
  OPENSSL_cleanse(scratch, sizeof scratch);
}

constexpr std::size_t kBlock = SHA256_BLOCK_SIZE;
constexpr std::size_t kDigest = SHA256_DIGEST_SIZE;

// HMAC-SHA256 (RFC 2104) keyed once: the hash states after the key's inner
// and outer pads, which every MAC starts from a copy of (Nettle's contexts
// may be copied). Nettle's own HMAC does the same through its generic hash
// table, one indirect call and one state copy more per MAC, which at two
// compressions per PBKDF2 round is a tenth of the derivation.
class KeyedSha256 {
 public:
  explicit KeyedSha256(Bytes key) {
    std::uint8_t pad[kBlock] = {};
    if (key.size() > kBlock) {
      sha256_ctx hashed;
      sha256_init(&hashed);
      sha256_update(&hashed, key.size(), key.data());
      sha256_digest(&hashed, kDigest, pad);
      OPENSSL_cleanse(&hashed, sizeof hashed);
    } else if (!key.empty()) {
      std::memcpy(pad, key.data(), key.size());
    }
    for (auto& b : pad) b ^= 0x36;
    sha256_init(&inner_);
    sha256_update(&inner_, kBlock, pad);
    for (auto& b : pad) b ^= 0x36 ^ 0x5c;
    sha256_init(&outer_);
    sha256_update(&outer_, kBlock, pad);
    OPENSSL_cleanse(pad, sizeof pad);
  }
  KeyedSha256(const KeyedSha256&) = delete;
  KeyedSha256& operator=(const KeyedSha256&) = delete;
  ~KeyedSha256() {
    OPENSSL_cleanse(&inner_, sizeof inner_);
    OPENSSL_cleanse(&outer_, sizeof outer_);
  }

  // Starts a MAC in `state`.
  void start(sha256_ctx& state) const { state = inner_; }
  // Ends the MAC begun in `state` into `mac` (kDigest bytes).
  void finish(sha256_ctx& state, std::uint8_t* mac) const {
    sha256_digest(&state, kDigest, mac);
    state = outer_;
    sha256_update(&state, kDigest, mac);
    sha256_digest(&state, kDigest, mac);
  }

 private:
  sha256_ctx inner_, outer_;
};

void xor_into(std::uint8_t* t, const std::uint8_t* u) {
  for (std::size_t i = 0; i < kDigest; i += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, t + i, 8);
    std::memcpy(&b, u + i, 8);
    a ^= b;
    std::memcpy(t + i, &a, 8);
  }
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
  // The block index is four bytes: at most 2^32 - 1 blocks (RFC 8018 §5.2).
  if ((out.size() - 1) / kDigest >= 0xFFFFFFFFu) {
    return std::unexpected(CryptoError::internal("parâmetros de PBKDF2 fora do alcance"));
  }
  const KeyedSha256 mac(password);
  sha256_ctx state;
  std::uint8_t u[kDigest], t[kDigest];
  std::uint32_t index = 1;
  for (std::size_t done = 0; done < out.size(); done += kDigest, ++index) {
    const std::uint8_t index_be[4] = {static_cast<std::uint8_t>(index >> 24), static_cast<std::uint8_t>(index >> 16),
                                      static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index)};
    mac.start(state);
    sha256_update(&state, salt.size(), octets(salt));
    sha256_update(&state, sizeof index_be, index_be);
    mac.finish(state, u);
    std::memcpy(t, u, kDigest);
    for (std::uint32_t round = 1; round < iterations; ++round) {
      mac.start(state);
      sha256_update(&state, kDigest, u);
      mac.finish(state, u);
      xor_into(t, u);
    }
    std::memcpy(out.data() + done, t, std::min(kDigest, out.size() - done));
  }
  OPENSSL_cleanse(&state, sizeof state);
  OPENSSL_cleanse(u, sizeof u);
  OPENSSL_cleanse(t, sizeof t);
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
