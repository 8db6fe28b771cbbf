// Strict Base64: whatever decodes re-encodes to the same symbols (padding
// aside), and encoding then decoding is the identity.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crypto/base64.h"
#include "crypto/unicode.h"

namespace {

std::string_view without_padding(std::string_view s) {
  while (!s.empty() && s.back() == '=') s.remove_suffix(1);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessary::crypto;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = base64_decode(text);
  if (decoded) {
    const std::string encoded = base64_encode(*decoded);
    if (without_padding(encoded) != without_padding(trim_white_space(text))) std::abort();
  }
  const std::span<const std::uint8_t> bytes(data, size);
  auto back = base64_decode(base64_encode(bytes));
  if (!back || !std::equal(back->begin(), back->end(), bytes.begin(), bytes.end())) std::abort();
  return 0;
}
