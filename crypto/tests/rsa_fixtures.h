/*
 * Supplies cached key pairs, keys made directly with OpenSSL, and small functions that nest to
 * build DER by hand. The builders do not check what they are given, so tests can compose
 * well-formed and malformed keys from the same parts.
 */
#pragma once
// Key pairs and hand-built DER for the RSA and organization-key tests.
// Generating RSA keys is slow, so each kind is made once per process.

#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "crypto/base64.h"
#include "crypto/detail/openssl.h"
#include "crypto/rsa_keys.h"

namespace tessary::crypto::testing {

inline const RsaKeyPair& member_pair() {
  // Made on first use, with initialization that is safe across threads; the reference stays valid
  // until the process ends.
  static const RsaKeyPair pair = std::move(*generate_rsa_key_pair());
  return pair;
}

inline const RsaKeyPair& other_pair() {
  static const RsaKeyPair pair = std::move(*generate_rsa_key_pair());
  return pair;
}

inline std::vector<std::uint8_t> spki_of(EVP_PKEY* key) {
  // The first call only measures. The second writes and advances its pointer, so it gets a copy of
  // the address and not the vector's own.
  const int len = i2d_PUBKEY(key, nullptr);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(len));
  unsigned char* p = out.data();
  i2d_PUBKEY(key, &p);
  return out;
}

inline std::vector<std::uint8_t> pkcs8_of(EVP_PKEY* key) {
  PKCS8_PRIV_KEY_INFO* p8 = EVP_PKEY2PKCS8(key);
  const int len = i2d_PKCS8_PRIV_KEY_INFO(p8, nullptr);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(len));
  unsigned char* p = out.data();
  i2d_PKCS8_PRIV_KEY_INFO(p8, &p);
  // EVP_PKEY2PKCS8 returns a new object that the caller must free.
  PKCS8_PRIV_KEY_INFO_free(p8);
  return out;
}

// An RSA key of `bits` with `primes` primes, made directly with OpenSSL.
inline detail::Pkey openssl_rsa(unsigned bits, int primes = 2) {
  detail::PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_keygen_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(bits)) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_primes(ctx.get(), primes) != 1 || EVP_PKEY_keygen(ctx.get(), &key) != 1) {
    // The context is released by its wrapper on this path as well; callers get a null key.
    return nullptr;
  }
  return detail::Pkey(key);
}

inline detail::Pkey openssl_ec_p256() { return detail::Pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")); }

// DER building blocks.
inline std::vector<std::uint8_t> tlv(std::uint8_t tag, const std::vector<std::uint8_t>& content) {
  std::vector<std::uint8_t> out{tag};
  const std::size_t n = content.size();
  // DER wants the shortest length form: 5 is 05, 200 is 81 c8, and 290 is 82 01 22. Content must
  // stay below 65536 bytes, as only two length bytes are written.
  if (n < 0x80) {
    out.push_back(static_cast<std::uint8_t>(n));
  } else if (n < 0x100) {
    out.insert(out.end(), {0x81, static_cast<std::uint8_t>(n)});
  } else {
    out.insert(out.end(), {0x82, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

inline std::vector<std::uint8_t> cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// An unsigned big-endian magnitude as a DER INTEGER.
inline std::vector<std::uint8_t> der_uint(std::vector<std::uint8_t> magnitude) {
  // A set top bit would make the INTEGER negative, so c3 ... is written as 00 c3 ....
  if (!magnitude.empty() && (magnitude[0] & 0x80)) magnitude.insert(magnitude.begin(), 0);
  return tlv(0x02, magnitude);
}

inline const std::vector<std::uint8_t> kRsaOid = tlv(0x06, {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01});
inline const std::vector<std::uint8_t> kNull = {0x05, 0x00};

inline std::vector<std::uint8_t> spki(const std::vector<std::uint8_t>& alg_id_content,
                                      const std::vector<std::uint8_t>& rsa_public_key) {
  // The 0x00 at the start of the BIT STRING is its count of unused bits.
  return tlv(0x30, cat({tlv(0x30, alg_id_content), tlv(0x03, cat({{0x00}, rsa_public_key}))}));
}

inline std::vector<std::uint8_t> rsa_public_key(std::vector<std::uint8_t> n, std::vector<std::uint8_t> e) {
  return tlv(0x30, cat({der_uint(std::move(n)), der_uint(std::move(e))}));
}

// An odd modulus-shaped magnitude of exactly `bits` bits.
inline std::vector<std::uint8_t> odd_modulus(std::size_t bits) {
  // The top bit of 0xC3 is set, so the bit length is exact; `bits` must be a nonzero multiple of
  // 8.
  std::vector<std::uint8_t> n(bits / 8, 0xC3);
  n[0] = 0xC3;
  n.back() |= 1;
  return n;
}

}  // namespace tessary::crypto::testing
