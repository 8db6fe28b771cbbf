// EncString reading: never crashes, and whatever it accepts writes back to a
// canonical text that reads to the same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "crypto/enc_string.h"
#include "crypto/symmetric.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessary::crypto;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = EncString::parse(text);
  if (parsed) {
    const std::string canonical = parsed->fmt();
    auto again = EncString::parse(canonical);
    if (!again || !(*again == *parsed) || again->fmt() != canonical) std::abort();
  }
  // Opening with a fixed key must fail closed or succeed; never crash.
  static const SymmetricKey key = *SymmetricKey::from_bytes(std::vector<std::uint8_t>(64, 7));
  (void)decrypt_or_plain(text, key);
  (void)decrypt_to_text_lenient(text, key);
  return 0;
}
