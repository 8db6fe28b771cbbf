// TOTP seed texts (otpauth addresses and bare Base32 keys). A seed that reads
// has its digits, period and algorithm within their bounds and gives a code of
// that many digits; Base32 written and read again gives the same bytes.
//
// Input: one byte choosing the options of a bare key, eight bytes of time,
// then the seed text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "vault/totp.h"

using tessary::fuzz::check;
namespace vault = tessary::vault;

namespace {

void check_base32(std::string_view text) {
  const auto* raw = reinterpret_cast<const std::uint8_t*>(text.data());
  if (!text.empty()) {
    const auto decoded = vault::base32_decode(vault::base32_encode({raw, text.size()}));
    check(decoded && decoded->view() == text);
  }
  if (const auto decoded = vault::base32_decode(text)) {
    const auto again = vault::base32_decode(vault::base32_encode({decoded->data(), decoded->size()}));
    check(again && again->view() == decoded->view());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 9) return 0;
  const std::uint8_t options = bytes[0];
  std::uint64_t time = 0;
  std::memcpy(&time, bytes + 1, sizeof time);
  const std::string_view text(reinterpret_cast<const char*>(bytes) + 9, size - 9);

  static constexpr std::array<std::string_view, 4> kNames = {"SHA256", " sha512 ", "SHA1", "MD5"};
  std::optional<std::string_view> algorithm;
  std::optional<std::uint32_t> digits;
  std::optional<std::uint64_t> period;
  if (options & 0x01) algorithm = kNames[(options >> 1) & 0x03];
  if (options & 0x08) digits = (options >> 4) + 1u;  // 1..16 crosses both digit bounds
  if (options & 0x80) period = (time >> 55);         // 0..511 crosses both period bounds

  if (auto params = vault::parse_totp(text, algorithm, digits, period)) {
    check(params->digits >= 6 && params->digits <= 10);
    check(params->period >= 1 && params->period <= 300);
    check(params->algorithm == vault::TotpAlgorithm::Sha1 || params->algorithm == vault::TotpAlgorithm::Sha256 ||
          params->algorithm == vault::TotpAlgorithm::Sha512);
    check(!params->secret.empty());
    const vault::TotpCode code = vault::totp_code(*params, time);
    check(code.code.size() == params->digits);
    check(code.code.find_first_not_of("0123456789") == std::string::npos);
    check(code.period == params->period && code.remaining >= 1 && code.remaining <= code.period);
  }
  check_base32(text);
  return 0;
}
