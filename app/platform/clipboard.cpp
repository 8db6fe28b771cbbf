/*
 * Hashes the text with one SHA-256 call that writes straight into the returned 32-byte array.
 */
#include "app/platform/clipboard.h"

#include <openssl/sha.h>

namespace tessary::app::platform {

ClipboardDigest clipboard_digest(std::string_view text) {
  ClipboardDigest digest{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return digest;
}

}  // namespace tessary::app::platform
