#pragma once
// The floor under the vault listing: the strings its rows show (name, user
// name and first address of every login), verified and decrypted with bare
// OpenSSL calls on bytes decoded beforehand, one MAC and one cipher context
// keyed once for each key (the user's, each organization's). Nothing of the
// listing's own work (reading rows, decoding JSON, writing the answer) is in it.
// With every field instead, the floor under the export.

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/base64.h"
#include "crypto/symmetric_key.h"
#include "store/store.h"
#include "vault/item_crypto.h"

namespace tessary::bench {

// HMAC-SHA256 and AES-256-CBC fetched and a context made for each, with bare
// OpenSSL calls and freed when dropped: what every floor keys and loops on.
class RawContexts {
 public:
  // Seal: the cipher encrypts; open: it decrypts and leaves the padding in.
  enum class Way { seal, open };

  RawContexts() = default;
  RawContexts(const RawContexts&) = delete;
  RawContexts& operator=(const RawContexts&) = delete;
  ~RawContexts() {
    EVP_CIPHER_CTX_free(cipher_);
    EVP_CIPHER_free(aes_);
    EVP_MAC_CTX_free(mac_ctx_);
    EVP_MAC_free(mac_);
  }

  // Both contexts keyed for `key`; false where the library refused.
  [[nodiscard]] bool set_key(const crypto::SymmetricKey& key, Way way) {
    if (EVP_MAC_init(mac_ctx_, key.mac_key().data(), key.mac_key().size(), params_) != 1) return false;
    if (way == Way::seal) return EVP_EncryptInit_ex2(cipher_, aes_, key.enc_key().data(), nullptr, nullptr) == 1;
    return EVP_DecryptInit_ex2(cipher_, aes_, key.enc_key().data(), nullptr, nullptr) == 1 &&
           EVP_CIPHER_CTX_set_padding(cipher_, 0) == 1;
  }

  [[nodiscard]] EVP_MAC_CTX* mac() const { return mac_ctx_; }
  [[nodiscard]] EVP_CIPHER_CTX* cipher() const { return cipher_; }

 private:
  EVP_MAC* mac_ = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* mac_ctx_ = EVP_MAC_CTX_new(mac_);
  EVP_CIPHER* aes_ = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
  EVP_CIPHER_CTX* cipher_ = EVP_CIPHER_CTX_new();
  char digest_[7] = "SHA256";
  OSSL_PARAM params_[2] = {OSSL_PARAM_construct_utf8_string("digest", digest_, 0), OSSL_PARAM_construct_end()};
};

struct SealedBytes {
  std::vector<std::uint8_t> iv, data, mac;
};

class ListingFloor {
 public:
  enum class Fields { listed, all };

  // The listed strings (or every sealed text) of every row of the profile,
  // decoded from Base64.
  ListingFloor(const store::Store& store, const std::string& profile_id, Fields fields = Fields::listed) {
    const auto rows = store.list_ciphers(profile_id).value();
    for (const auto& row : rows) {
      auto& sealed = sealed_[row.organization_id];
      if (fields == Fields::all) {
        // The item walk visits every sealed text, as the export opens them.
        (void)vault::open_item(row.data,
                               [&](std::string_view text) -> std::expected<crypto::SecretText, vault::VaultError> {
                                 add(sealed, std::string(text));
                                 return crypto::SecretText();
                               });
        continue;
      }
      add(sealed, row.data.name);
      if (!row.data.login) continue;
      if (row.data.login->username) add(sealed, *row.data.login->username);
      if (!row.data.login->uris.empty() && row.data.login->uris.front().uri) {
        add(sealed, *row.data.login->uris.front().uri);
      }
    }
  }

  [[nodiscard]] std::size_t strings() const {
    std::size_t count = 0;
    for (const auto& [owner, sealed] : sealed_) count += sealed.size();
    return count;
  }

  // The key of the strings of an owner: none for the user's own, else the organization's id.
  using KeyOf = std::function<crypto::SymmetricKey(const std::optional<std::string>&)>;

  // Seconds to verify and decrypt every string once, each under its owner's key.
  double run(const KeyOf& key_of) const {
    std::vector<std::pair<crypto::SymmetricKey, const std::vector<SealedBytes>*>> owners;
    for (const auto& [owner, sealed] : sealed_) owners.emplace_back(key_of(owner), &sealed);
    RawContexts raw;
    EVP_MAC_CTX* mctx = raw.mac();
    EVP_CIPHER_CTX* cctx = raw.cipher();
    std::vector<std::uint8_t> plain(longest_);
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    for (const auto& [key, sealed] : owners) {
      ok = ok && raw.set_key(key, RawContexts::Way::open);
      for (const auto& s : *sealed) {
        std::array<std::uint8_t, 32> tag{};
        std::size_t len = 0;
        int n = 0;
        ok = ok && EVP_MAC_init(mctx, nullptr, 0, nullptr) == 1 &&
             EVP_MAC_update(mctx, s.iv.data(), s.iv.size()) == 1 &&
             EVP_MAC_update(mctx, s.data.data(), s.data.size()) == 1 &&
             EVP_MAC_final(mctx, tag.data(), &len, tag.size()) == 1 &&
             std::equal(tag.begin(), tag.end(), s.mac.begin()) &&
             EVP_DecryptInit_ex2(cctx, nullptr, nullptr, s.iv.data(), nullptr) == 1 &&
             EVP_DecryptUpdate(cctx, plain.data(), &n, s.data.data(), static_cast<int>(s.data.size())) == 1;
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) throw std::runtime_error("the floor's strings did not open");
    return seconds;
  }

 private:
  void add(std::vector<SealedBytes>& sealed, const std::string& text) {
    if (!text.starts_with("2.")) return;
    const auto body = std::string_view(text).substr(2);
    const auto a = body.find('|');
    const auto b = body.find('|', a + 1);
    sealed.push_back({crypto::base64_decode(body.substr(0, a)).value(),
                      crypto::base64_decode(body.substr(a + 1, b - a - 1)).value(),
                      crypto::base64_decode(body.substr(b + 1)).value()});
    longest_ = std::max(longest_, sealed.back().data.size());
  }

  std::map<std::optional<std::string>, std::vector<SealedBytes>> sealed_;  // by owner
  std::size_t longest_ = 0;
};

}  // namespace tessary::bench
