/*
 * Runs HMAC-SHA256 and AES-256-CBC through OpenSSL's EVP interface and reports failures as
 * CryptoError. MACs share one context per thread, while each cipher call creates its own. Both
 * cipher directions feed their input through chunked_update. Decryption does not check a MAC, so a
 * caller that needs authenticity has to run verify_mac first.
 */
#include "crypto/aes_hmac.h"

#include <climits>

#include <openssl/crypto.h>

#include "crypto/detail/openssl.h"

namespace tessary::crypto {

namespace {

CryptoError library_fault(std::string_view what) { return CryptoError::internal(detail::openssl_error_text(what)); }

bool chunked_update(EVP_CIPHER_CTX* ctx, std::uint8_t* out, Bytes in, std::size_t& written) {
  std::size_t done = 0;
  while (done < in.size()) {
    // EVP takes int lengths; staying 32 below INT_MAX leaves room for the output count, which can
    // exceed the chunk by part of a block.
    const int chunk = static_cast<int>(std::min<std::size_t>(in.size() - done, INT_MAX - 32));
    int n = 0;
    if (EVP_CipherUpdate(ctx, out + written, &n, in.data() + done, chunk) != 1) return false;
    done += static_cast<std::size_t>(chunk);
    // Tracked apart from done because the cipher may hold back an unfinished block, so output can
    // lag behind input.
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// One HMAC context per thread, re-keyed for each MAC and re-keyed with a
// zero key afterwards, so it never keeps state derived from a real key.
class ThreadHmac {
 public:
  ThreadHmac() {
    const EVP_MAC_CTX* tmpl = detail::hmac_sha256_template();
    ctx_.reset(tmpl ? EVP_MAC_CTX_dup(tmpl) : nullptr);
  }
  std::expected<Mac, CryptoError> run(Bytes key, std::initializer_list<Bytes> parts) {
    if (!ctx_ || EVP_MAC_init(ctx_.get(), key.data(), key.size(), nullptr) != 1) {
      return std::unexpected(library_fault("HMAC indisponível"));
    }
    bool ok = true;
    for (Bytes part : parts) ok = ok && EVP_MAC_update(ctx_.get(), part.data(), part.size()) == 1;
    Mac out{};
    std::size_t len = 0;
    ok = ok && EVP_MAC_final(ctx_.get(), out.data(), &len, out.size()) == 1 && len == out.size();
    static constexpr std::uint8_t kZeroKey[32] = {};
    // Runs even when the MAC failed, which is why ok is tested only afterwards. If this re-keying
    // fails, the context is freed and later calls on this thread return the Internal error above.
    if (EVP_MAC_init(ctx_.get(), kZeroKey, sizeof kZeroKey, nullptr) != 1) ctx_.reset();
    if (!ok) return std::unexpected(library_fault("HMAC falhou"));
    return out;
  }

 private:
  detail::MacCtx ctx_;
};

}  // namespace

std::expected<Mac, CryptoError> hmac_sha256(Bytes key, std::initializer_list<Bytes> parts) {
  thread_local ThreadHmac hmac;
  return hmac.run(key, parts);
}

std::expected<void, CryptoError> verify_mac(Bytes mac_key, Bytes iv, Bytes data, Bytes mac) {
  // The length has to be settled first, since the comparison below reads 32 bytes from mac.
  if (mac.size() != 32) return std::unexpected(CryptoError::invalid_mac());
  const auto expected = hmac_sha256(mac_key, {iv, data});
  if (!expected) return std::unexpected(expected.error());
  if (CRYPTO_memcmp(expected->data(), mac.data(), expected->size()) != 0) {
    return std::unexpected(CryptoError::invalid_mac());
  }
  return {};
}

std::expected<void, CryptoError> aes_cbc_encrypt(Bytes enc_key, Bytes iv, Bytes plaintext,
                                                 std::span<std::uint8_t> out) {
  // Padding always adds bytes, so 15 bytes of plaintext need 16 of output and 16 bytes need 32.
  if (enc_key.size() != 32 || iv.size() != 16 || out.size() < padded_size(plaintext.size())) {
    return std::unexpected(CryptoError::internal("tamanhos inválidos para AES-256-CBC"));
  }
  detail::CipherCtx ctx(EVP_CIPHER_CTX_new());
  std::size_t written = 0;
  int n = 0;
  // The final call writes the padded last block right after what the updates wrote: for 20 bytes,
  // 16 come from the update and 16 from the final call.
  if (!ctx || EVP_EncryptInit_ex2(ctx.get(), detail::aes_256_cbc(), enc_key.data(), iv.data(), nullptr) != 1 ||
      !chunked_update(ctx.get(), out.data(), plaintext, written) ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &n) != 1) {
    return std::unexpected(library_fault("AES-256-CBC falhou"));
  }
  return {};
}

std::expected<SecureBuffer, CryptoError> aes_cbc_decrypt(Bytes enc_key, Bytes iv, Bytes ciphertext) {
  if (ciphertext.empty() || ciphertext.size() % 16 != 0 || enc_key.size() != 32 || iv.size() != 16) {
    return std::unexpected(CryptoError::decryption_failed());
  }
  SecureBuffer plain(ciphertext.size());
  detail::CipherCtx ctx(EVP_CIPHER_CTX_new());
  std::size_t written = 0;
  // With OpenSSL's own padding off, the updates release every block, so written must equal the
  // input size and no final call is needed.
  if (!ctx || EVP_DecryptInit_ex2(ctx.get(), detail::aes_256_cbc(), enc_key.data(), iv.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 || !chunked_update(ctx.get(), plain.data(), ciphertext, written) ||
      written != ciphertext.size()) {
    return std::unexpected(CryptoError::decryption_failed());
  }
  const std::uint8_t pad = plain[plain.size() - 1];
  // The range check keeps the loop inside the buffer, which holds at least 16 bytes. An ending of
  // 03 03 03 passes, while 02 03 03 fails.
  bool ok = pad >= 1 && pad <= 16;
  for (std::size_t i = 0; ok && i < pad; ++i) ok = plain[plain.size() - 1 - i] == pad;
  if (!ok) return std::unexpected(CryptoError::decryption_failed());  // `plain` is wiped on release
  // A last block of sixteen 0x10 bytes is removed whole, so a single such block decrypts to an
  // empty buffer, not an error.
  plain.resize(plain.size() - pad);
  return plain;
}

}  // namespace tessary::crypto
