/*
 * Fetches each algorithm on first use into a function-local static, which C++ initialises once
 * even when threads race. A failed fetch stays null for the life of the process, with no second
 * try.
 */
#include "crypto/detail/openssl.h"

#include <openssl/core_names.h>
#include <openssl/err.h>

namespace tessary::crypto::detail {

const EVP_CIPHER* aes_256_cbc() {
  static const EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
  return cipher;
}

const EVP_CIPHER* aes_256_ecb() {
  static const EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
  return cipher;
}

EVP_MAC* hmac() {
  static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  return mac;
}

const EVP_MAC_CTX* hmac_sha256_template() {
  static const MacCtx ctx = [] {
    MacCtx c(EVP_MAC_CTX_new(hmac()));
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    // Without its digest the context can't serve as a template, so it becomes null.
    if (c && EVP_MAC_CTX_set_params(c.get(), params) != 1) c.reset();
    return c;
  }();
  return ctx.get();
}

EVP_KDF* hkdf() {
  static EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  return kdf;
}

std::string openssl_error_text(std::string_view fallback) {
  std::string text;
  // Each call removes the oldest entry, so a later failure on this thread doesn't report these
  // errors again.
  while (const unsigned long code = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    if (!text.empty()) text += "; ";
    text += buf;
  }
  return text.empty() ? std::string(fallback) : text;
}

}  // namespace tessary::crypto::detail
