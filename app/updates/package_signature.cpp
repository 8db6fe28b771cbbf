/*
 * Decodes the Base64 key, parses the minisign key text inside it and checks the signature over the
 * package bytes, returning the reason of the first step that fails.
 */
#include "app/updates/package_signature.h"

#include "crypto/base64.h"
#include "crypto/minisign.h"

namespace tessary::app {

std::expected<void, std::string> verify_update_package(std::string_view public_key_base64,
                                                       std::span<const std::uint8_t> package,
                                                       std::string_view signature_text) {
  auto key_text = crypto::base64_decode(public_key_base64);
  if (!key_text) return std::unexpected("chave pública de atualização ilegível");
  // A view into `key_text`, not a copy, so that buffer must outlive the parse.
  auto key = crypto::parse_minisign_public_key(
      std::string_view(reinterpret_cast<const char*>(key_text->data()), key_text->size()));
  if (!key) return std::unexpected(std::move(key.error()));
  return crypto::verify_minisign(*key, package, signature_text);
}

}  // namespace tessary::app
