// Public keys from outside: the strict DER reader never crashes, and an
// accepted key re-encodes to a key that is accepted again unchanged.
#include <cstdint>
#include <cstdlib>

#include "crypto/base64.h"
#include "crypto/rsa_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessary::crypto;
  const std::string text = base64_encode(std::span(data, size));
  auto der = public_key_der_from_b64(text);
  if (der) {
    auto again = public_key_der_from_b64(base64_encode(*der));
    if (!again || *again != *der) std::abort();
  }
  (void)public_key_der_from_private_der(std::span(data, size));
  return 0;
}
