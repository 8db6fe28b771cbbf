/*
 * Hashes the given bytes with OpenSSL and returns the digest as a quoted, Base64-encoded source
 * expression of the kind a Content-Security-Policy uses.
 */
#pragma once

#include <string>
#include <string_view>

#include <openssl/evp.h>

namespace tessary::app::testing {

// "'sha256-<Base64 digest>'", computed independently of the build tool.
inline std::string sha256_source(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  // A 32-byte digest encodes to 44 characters plus a closing NUL, which fits in 64; the resize
  // then cuts the string to the 44 that count.
  std::string b64(64, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest, static_cast<int>(len));
  b64.resize(static_cast<std::size_t>(n));
  return "'sha256-" + b64 + "'";
}

}  // namespace tessary::app::testing
