#include "crypto/text_opener.h"

#include "crypto/detail/base64_into.h"
#include "crypto/symmetric.h"
#include "crypto/unicode.h"

namespace tessary::crypto {

namespace {

constexpr std::size_t kIvBytes = 16;
constexpr std::size_t kMacBytes = 32;

// The three parts of "2.<iv>|<data>|<mac>", or false for another shape. A
// further "|" is left in the last part, whose Base64 refuses it.
bool split_type2(std::string_view text, std::string_view (&parts)[3]) {
  if (!text.starts_with("2.") || trim_white_space(text).size() != text.size()) return false;
  std::string_view body = text.substr(2);
  const std::size_t first = body.find('|');
  if (first == std::string_view::npos) return false;
  const std::size_t second = body.find('|', first + 1);
  if (second == std::string_view::npos) return false;
  parts[0] = body.substr(0, first);
  parts[1] = body.substr(first + 1, second - first - 1);
  parts[2] = body.substr(second + 1);
  return true;
}

}  // namespace

TextOpener::TextOpener() : keyed_(detail::KeyedContexts::Direction::decrypt) { plain_.reserve(256); }

// The contexts wipe their key schedules when freed; the buffers wipe themselves.
TextOpener::~TextOpener() = default;

std::expected<std::string_view, CryptoError> TextOpener::open(std::string_view text, const SymmetricKey& key) {
  if (text.empty()) return std::string_view{};
  if (open_fast(text, key)) return plain_.view();
  // Nothing of a text that failed here stays in the buffer.
  plain_.clear();
  return open_slow(text, key);
}

// Succeeds only where decrypt_to_text gives the same plaintext; everything
// else (another form, a fault of any kind) is left to it.
bool TextOpener::open_fast(std::string_view text, const SymmetricKey& key) {
  std::string_view parts[3];
  if (!split_type2(text, parts) || !detail::base64_decode_into(parts[0], iv_) || iv_.size() != kIvBytes ||
      !detail::base64_decode_into(parts[1], data_) || data_.empty() || data_.size() % 16 != 0 ||
      !detail::base64_decode_into(parts[2], tag_) || tag_.size() != kMacBytes || !keyed_.use(key)) {
    return false;
  }
  std::uint8_t expected[kMacBytes];
  keyed_.mac(iv_, data_, expected);
  // Compared a word at a time, still in constant time: the library's
  // comparison goes a byte at a time, through a call, for each of the thousands of texts.
  if (!constant_time_equal(std::span<const std::uint8_t>(expected), tag_)) return false;
  plain_.resize(data_.size());
  if (!keyed_.decrypt(iv_, data_, plain_.span())) return false;
  const std::uint8_t pad = plain_[plain_.size() - 1];
  bool ok = pad >= 1 && pad <= 16;
  for (std::size_t i = 0; ok && i < pad; ++i) ok = plain_[plain_.size() - 1 - i] == pad;
  if (!ok) return false;
  plain_.resize(plain_.size() - pad);
  return is_valid_utf8(plain_.span());
}

std::expected<std::string_view, CryptoError> TextOpener::open_slow(std::string_view text, const SymmetricKey& key) {
  ++slow_opens_;
  auto opened = decrypt_to_text(text, key);
  if (!opened) return std::unexpected(opened.error());
  plain_.clear();
  plain_.append(opened->span());
  return plain_.view();
}

}  // namespace tessary::crypto
