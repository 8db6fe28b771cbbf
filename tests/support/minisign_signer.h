/*
 * Produces minisign texts with a key pair and a random key id made in the constructor. The public
 * key text and the signature line both carry that id, which ties a signature to its key. Signing
 * happens twice with the same key: over the data or its digest, and then over that signature
 * joined with the trusted comment.
 */
#pragma once
// A minisign signer for tests: a fresh Ed25519 key pair made at run time
// (no private key is ever kept in the repository) that writes public keys
// and signatures in the minisign text format.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "crypto/base64.h"

namespace tessary::test {

struct MinisignSignOptions {
  bool prehashed = false;  // "ED": sign the BLAKE2b-512 digest
  // Covered by the second signature, so changing it in the finished text breaks that signature.
  std::string trusted_comment = "timestamp:1765800000\tfile:tessary.deb";
  std::array<std::uint8_t, 8> key_id_override{};
  // Puts the other id in the signature line while the real key still signs, which gives a valid
  // signature under an id that doesn't match the public key text.
  bool override_key_id = false;
};

class MinisignSigner {
 public:
  using Options = MinisignSignOptions;

 public:
  // Throws when OpenSSL can't make or export the key, so a constructed signer has a usable key.
  MinisignSigner() {
    EVP_PKEY* raw = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                    &EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) {
      throw std::runtime_error("Ed25519 key generation failed");
    }
    // Takes ownership of the new key at once, so a throw further down still frees it.
    key_.reset(raw);
    // Goes in as the room available and comes back as the length written, 32 for Ed25519.
    std::size_t size = public_key_.size();
    if (EVP_PKEY_get_raw_public_key(key_.get(), public_key_.data(), &size) != 1 ||
        RAND_bytes(key_id_.data(), static_cast<int>(key_id_.size())) != 1) {
      throw std::runtime_error("Ed25519 key export failed");
    }
  }

  [[nodiscard]] const std::array<std::uint8_t, 8>& key_id() const { return key_id_; }

  // The two-line public key file.
  [[nodiscard]] std::string public_key_text() const {
    // Two letters, the 8-byte id and the 32-byte key make 42 bytes, or 56 base64 characters.
    std::vector<std::uint8_t> bytes{'E', 'd'};
    bytes.insert(bytes.end(), key_id_.begin(), key_id_.end());
    bytes.insert(bytes.end(), public_key_.begin(), public_key_.end());
    return "untrusted comment: minisign public key\n" + crypto::base64_encode(bytes) + "\n";
  }

  // The four-line signature text of `data`.
  [[nodiscard]] std::string sign(std::span<const std::uint8_t> data, const Options& options) const {
    std::vector<std::uint8_t> message(data.begin(), data.end());
    if (options.prehashed) {
      // In prehashed form the 64-byte digest replaces the data as the message to sign.
      message.assign(64, 0);
      unsigned int size = 0;
      EVP_Digest(data.data(), data.size(), message.data(), &size, EVP_blake2b512(), nullptr);
    }
    const auto signature = raw_sign(message);
    // The second letter tells a verifier which form was signed: 'd' for the data itself, 'D' for
    // its digest. With the 8-byte id and the 64-byte signature the line holds 74 bytes.
    std::vector<std::uint8_t> line{'E', static_cast<std::uint8_t>(options.prehashed ? 'D' : 'd')};
    const auto& id = options.override_key_id ? options.key_id_override : key_id_;
    line.insert(line.end(), id.begin(), id.end());
    line.insert(line.end(), signature.begin(), signature.end());
    // The signature's 64 bytes come first and the comment's text follows, without its "trusted
    // comment: " label or the line end.
    std::vector<std::uint8_t> global_message(signature.begin(), signature.end());
    global_message.insert(global_message.end(), options.trusted_comment.begin(), options.trusted_comment.end());
    const auto global = raw_sign(global_message);
    return "untrusted comment: signature from tests\n" + crypto::base64_encode(line) +
           "\ntrusted comment: " + options.trusted_comment + "\n" + crypto::base64_encode(global) + "\n";
  }
  [[nodiscard]] std::string sign(std::span<const std::uint8_t> data) const { return sign(data, Options{}); }
  [[nodiscard]] std::string sign(std::string_view data, const Options& options = {}) const {
    return sign(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), options);
  }

 private:
  [[nodiscard]] std::vector<std::uint8_t> raw_sign(std::span<const std::uint8_t> message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::vector<std::uint8_t> signature(64);
    std::size_t size = signature.size();
    // The digest argument is null because Ed25519 does its own hashing and OpenSSL rejects a
    // separate digest; it also has to sign the message in a single call.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature.data(), &size, message.data(), message.size()) != 1) {
      throw std::runtime_error("Ed25519 signing failed");
    }
    return signature;
  }

  // The deleter is a function pointer, so it has to be given here even while there is no key.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, &EVP_PKEY_free};
  std::array<std::uint8_t, 32> public_key_{};
  std::array<std::uint8_t, 8> key_id_{};
};

}  // namespace tessary::test
